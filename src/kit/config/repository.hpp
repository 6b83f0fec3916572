// The host configuration repository: readers and writers over the host and Cloud Foundry files.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/base/environment.hpp"
#include "kit/config/cf_config.hpp"
#include "kit/config/hv_config.hpp"
#include "kit/config/persistor.hpp"
#include "kit/config/records.hpp"
#include "kit/config/store.hpp"

namespace kit::config {

// Full read and write access to the host's configuration. Every reader loads its store on first
// use; load and save failures go to the repository's error handler, which may throw.
class ReadWriter {
 public:
  virtual ~ReadWriter() = default;
  virtual std::string APIEndpoint() = 0;
  virtual CFReadWriter& CFConfig() = 0;
  virtual std::string ZURMEnvID() = 0;
  virtual std::string CLIInfoEndpoint() = 0;
  virtual bool CheckCLIVersionDisabled() = 0;
  // Clear "IAMToken", "IAMRefreshToken", "Account" and "ResourceGroup", and the Cloud Foundry session.
  virtual void ClearSession() = 0;
  virtual std::string CloudName() = 0;
  virtual std::string CloudType() = 0;
  virtual std::string ColorEnabled() = 0;
  virtual std::string ConsoleEndpoint() = 0;
  virtual Account CurrentAccount() = 0;
  virtual Region CurrentRegion() = 0;
  virtual ResourceGroup CurrentResourceGroup() = 0;
  virtual std::int64_t HTTPTimeout() = 0;
  virtual bool HasAPIEndpoint() = 0;
  virtual bool HasTargetedAccount() = 0;
  virtual bool HasTargetedCF() = 0;
  virtual bool HasTargetedZURM() = 0;
  virtual bool HasTargetedPublicCF() = 0;
  virtual bool HasTargetedRegion() = 0;
  virtual bool HasTargetedResourceGroup() = 0;
  virtual std::string IAMEndpoint() = 0;
  virtual std::string IAMID() = 0;
  virtual std::string IAMRefreshToken() = 0;
  virtual std::string IAMToken() = 0;
  virtual std::string IMSAccountID() = 0;
  // True when "IAMToken" is non-empty, else when the Cloud Foundry "AccessToken" is non-empty.
  virtual bool IsLoggedIn() = 0;
  virtual bool IsLoggedInWithServiceID() = 0;
  virtual bool IsSSLDisabled() = 0;
  virtual std::string Locale() = 0;
  // Return the first repository whose name matches without regard to letter case.
  virtual std::optional<config::PluginRepo> PluginRepo(std::string_view name) = 0;
  virtual std::vector<config::PluginRepo> PluginRepos() = 0;
  virtual std::string SDKVersion() = 0;
  virtual void SetAPIEndpoint(std::string_view endpoint) = 0;
  virtual void SetAccount(const Account& account) = 0;
  virtual void SetZURMEnvID(std::string_view id) = 0;
  virtual void SetZURMTargeted(bool targeted) = 0;
  virtual void SetCLIInfoEndpoint(std::string_view endpoint) = 0;
  virtual void SetCheckCLIVersionDisabled(bool disabled) = 0;
  virtual void SetCloudName(std::string_view name) = 0;
  virtual void SetCloudType(std::string_view type) = 0;
  virtual void SetColorEnabled(std::string_view enabled) = 0;
  virtual void SetConsoleEndpoint(std::string_view endpoint) = 0;
  virtual void SetHTTPTimeout(std::int64_t seconds) = 0;
  virtual void SetIAMEndpoint(std::string_view endpoint) = 0;
  // The token writers keep every member of the host file (raw path) and leave "SDKVersion" alone.
  virtual void SetIAMRefreshToken(std::string_view token) = 0;
  virtual void SetIAMToken(std::string_view token) = 0;
  // Store both tokens with a single file write, so that no reader ever sees half a pair on disk.
  virtual void SetIAMTokens(std::string_view token, std::string_view refresh_token) = 0;
  // Replace the access token `rejected` that the service refused, with the host file's lock between
  // processes held throughout (waiting at most wait for it; LockTimeoutError after that):
  // - when the file's "IAMToken" now differs from rejected (another process refreshed, or the user
  //   logged in again), take the file's pair and return its token; nothing is sent;
  // - otherwise exchange the file's "IAMRefreshToken"; on failure return the error, storing nothing;
  // - then set "IAMToken" and "IAMRefreshToken" in the file as it is at that moment, keeping every
  //   other member, unless its refresh token is no longer the one sent (a new login meanwhile):
  //   that pair is kept and taken instead.
  // The pair returned is also this repository's in-memory pair. Read, write and lock failures other
  // than the time-out go to the error handler.
  virtual Result<std::string> RefreshIAMTokens(std::string_view rejected, std::chrono::milliseconds wait,
                                               const IAMTokenExchange& exchange) = 0;
  virtual void SetLocale(std::string_view locale) = 0;
  virtual void SetPluginRepo(const config::PluginRepo& repo) = 0;
  virtual void SetRegion(std::string_view id, std::string_view name) = 0;
  virtual void SetResourceGroup(const ResourceGroup& group) = 0;
  virtual void SetSSLDisabled(bool disabled) = 0;
  virtual void SetTrace(std::string_view trace) = 0;
  virtual void SetUpdateCheckInterval(std::chrono::nanoseconds interval) = 0;
  virtual void SetUpdateNotificationInterval(std::chrono::nanoseconds interval) = 0;
  virtual void SetUpdateRetryCheckInterval(std::chrono::nanoseconds interval) = 0;
  virtual void SetUsageStatsDisabled(bool disabled) = 0;
  virtual std::string Trace() = 0;
  // Clear the targeted API and everything that belongs to it, in both files.
  virtual void UnsetAPI() = 0;
  virtual void UnsetPluginRepo(std::string_view name) = 0;
  virtual std::chrono::nanoseconds UpdateCheckInterval() = 0;
  virtual std::chrono::nanoseconds UpdateNotificationInterval() = 0;
  virtual std::chrono::nanoseconds UpdateRetryCheckInterval() = 0;
  virtual bool UsageStatsDisabled() = 0;
  virtual std::string UserDisplayText() = 0;
  virtual std::string UserEmail() = 0;
};

// Return a repository over the files at ConfigFilePath(env) and CFConfigFilePath(env). The paths are
// fixed now; nothing is read yet.
std::unique_ptr<ReadWriter> NewCoreConfig(const Environment& env, ErrorHandler handler);

// Return a repository over the given persistors; nothing is read. The Cloud Foundry record starts
// with the kit's UAA client and, when its file does not exist yet, the community plug-in repository.
std::unique_ptr<ReadWriter> NewCoreConfigFromPersistor(std::unique_ptr<Persistor> cf_persistor,
                                                       std::unique_ptr<Persistor> hv_persistor,
                                                       ErrorHandler handler);

}  // namespace kit::config
