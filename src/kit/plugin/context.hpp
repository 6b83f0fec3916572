// The plug-in context: host configuration, host environment, plug-in directory and store in one view.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "kit/base/environment.hpp"
#include "kit/base/error.hpp"
#include "kit/config/cf_config.hpp"
#include "kit/config/plugin_config.hpp"
#include "kit/config/repository.hpp"
#include "kit/plugin/plugin_context.hpp"

namespace kit::plugin {

// Compare dotted version texts part by part as decimal integers (a part that is not one, or is
// missing, counts as 0). Return 1 when a is greater, -1 when b is, 0 when they are equal.
int compareVersion(std::string_view a, std::string_view b);  // NOLINT(readability-identifier-naming)

// The Cloud Foundry sub-context over the repository's Cloud Foundry store.
class cfContext : public CFContext {  // NOLINT(readability-identifier-naming)
 public:
  cfContext(config::CFReadWriter& store, UAATokenRefresher refresher)
      : store_(store), refresher_(std::move(refresher)) {}

  std::string APIEndpoint() override { return store_.APIEndpoint(); }
  std::string APIVersion() override { return store_.APIVersion(); }
  std::string CurrentOrganizationGUID() override { return store_.CurrentOrganization().GUID; }
  std::string CurrentOrganizationName() override { return store_.CurrentOrganization().Name; }
  std::string CurrentSpaceGUID() override { return store_.CurrentSpace().GUID; }
  std::string CurrentSpaceName() override { return store_.CurrentSpace().Name; }
  std::string DopplerEndpoint() override { return store_.DopplerEndpoint(); }
  bool HasAPIEndpoint() override { return store_.HasAPIEndpoint(); }
  bool HasTargetedOrganization() override { return store_.HasTargetedOrganization(); }
  bool HasTargetedSpace() override { return store_.HasTargetedSpace(); }
  bool IsLoggedIn() override { return store_.IsLoggedIn(); }
  // Return the error "token refresh is not available" when no refresher was supplied.
  Result<std::string> RefreshUAAToken() override;
  std::string UAAEndpoint() override { return store_.UAAEndpoint(); }
  std::string UAARefreshToken() override { return store_.UAARefreshToken(); }
  std::string UAAToken() override { return store_.UAAToken(); }
  std::string UserEmail() override { return store_.UserEmail(); }
  std::string UserGUID() override { return store_.UserGUID(); }
  std::string Username() override { return store_.Username(); }

  // The store behind the sub-context, for the refresher to write the new token pair.
  config::CFReadWriter& Store() { return store_; }

 private:
  config::CFReadWriter& store_;
  UAATokenRefresher refresher_;
};

class pluginContext : public PluginContext {  // NOLINT(readability-identifier-naming)
 public:
  // env must outlive the context.
  pluginContext(std::unique_ptr<config::ReadWriter> repository, std::unique_ptr<config::PluginConfig> plugin_config,
                std::string plugin_path, const Environment& env, TokenRefresher refresher,
                UAATokenRefresher uaa_refresher);

  std::string APIEndpoint() override;
  CFContext& CF() override { return cf_config_; }
  std::string ZURMEnvID() override { return read_writer_->ZURMEnvID(); }
  std::string CLIName() override;
  std::string CloudName() override { return read_writer_->CloudName(); }
  std::string CloudType() override { return read_writer_->CloudType(); }
  std::string ColorEnabled() override;
  std::string CommandNamespace() override;
  std::string ConsoleEndpoint() override { return read_writer_->ConsoleEndpoint(); }
  config::Account CurrentAccount() override { return read_writer_->CurrentAccount(); }
  config::Region CurrentRegion() override { return read_writer_->CurrentRegion(); }
  config::ResourceGroup CurrentResourceGroup() override { return read_writer_->CurrentResourceGroup(); }
  int64_t HTTPTimeout() override { return read_writer_->HTTPTimeout(); }
  bool HasAPIEndpoint() override { return !APIEndpoint().empty(); }
  bool HasTargetedAccount() override { return read_writer_->HasTargetedAccount(); }
  bool HasTargetedCF() override { return read_writer_->HasTargetedCF(); }
  bool HasTargetedZURM() override { return read_writer_->HasTargetedZURM(); }
  bool HasTargetedPublicCF() override { return read_writer_->HasTargetedPublicCF(); }
  bool HasTargetedRegion() override { return read_writer_->HasTargetedRegion(); }
  bool HasTargetedResourceGroup() override { return read_writer_->HasTargetedResourceGroup(); }
  std::string IAMEndpoint() override { return read_writer_->IAMEndpoint(); }
  std::string IAMRefreshToken() override { return read_writer_->IAMRefreshToken(); }
  std::string IAMToken() override { return read_writer_->IAMToken(); }
  std::string IMSAccountID() override { return read_writer_->IMSAccountID(); }
  bool IsLoggedIn() override { return read_writer_->IsLoggedIn(); }
  bool IsLoggedInWithServiceID() override { return read_writer_->IsLoggedInWithServiceID(); }
  bool IsSSLDisabled() override { return read_writer_->IsSSLDisabled(); }
  std::string Locale() override { return read_writer_->Locale(); }
  config::PluginConfig& PluginConfig() override { return *plugin_config_; }
  std::string PluginDirectory() override { return plugin_path_; }
  // Return the error "token refresh is not available" when no refresher was supplied.
  Result<std::string> RefreshIAMToken() override;
  std::string Trace() override;
  std::string UserEmail() override { return read_writer_->UserEmail(); }
  bool VersionCheckEnabled() override { return !read_writer_->CheckCLIVersionDisabled(); }

  // The repository behind the context, for the token refresh to store the new pair.
  config::ReadWriter& Repository() { return *read_writer_; }

 private:
  std::unique_ptr<config::ReadWriter> read_writer_;
  cfContext cf_config_;
  std::unique_ptr<config::PluginConfig> plugin_config_;
  std::string plugin_path_;
  const Environment& env_;
  TokenRefresher refresher_;
};

// Return the context of the named plug-in: a repository over the host files whose error handler
// raises kit::ConfigFault("configuration error: " + error text), and the plug-in directory
// PluginDir(env, plugin_name). Only paths are fixed here; nothing is read.
std::unique_ptr<pluginContext> InitPluginContext(std::string_view plugin_name, const Environment& env,
                                                 TokenRefresher refresher, UAATokenRefresher uaa_refresher = {});

// Return a context over the repository whose plug-in store is "<plugin_path>/config.json", empty
// until its first use.
std::unique_ptr<pluginContext> createPluginContext(  // NOLINT(readability-identifier-naming)
    std::string plugin_path, std::unique_ptr<config::ReadWriter> repository, const Environment& env,
    TokenRefresher refresher, UAATokenRefresher uaa_refresher = {});

}  // namespace kit::plugin
