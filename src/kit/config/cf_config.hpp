// The Cloud Foundry configuration record, its store and its read-write interface.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "kit/config/persistor.hpp"
#include "kit/config/records.hpp"
#include "kit/config/store.hpp"

namespace kit::config {

// The only Cloud Foundry file version that is read; every write stamps it.
inline constexpr std::int64_t kCFConfigVersion = 3;

struct CFQuotaDefinition {
  std::string GUID;  // "guid", left out when empty
  std::string Name;  // "name"
  std::int64_t MemoryLimit = 0;          // "memory_limit"
  std::int64_t InstanceMemoryLimit = 0;  // "instance_memory_limit"
  std::int64_t RoutesLimit = 0;          // "total_routes"
  std::int64_t ServicesLimit = 0;        // "total_services"
  bool NonBasicServicesAllowed = false;  // "non_basic_services_allowed"
  std::int64_t AppInstanceLimit = 0;     // "app_instance_limit"
  bool operator==(const CFQuotaDefinition&) const = default;
};

struct CFOrganizationFields {
  std::string GUID;
  std::string Name;
  CFQuotaDefinition QuotaDefinition;
  bool operator==(const CFOrganizationFields&) const = default;
};

struct CFSpaceFields {
  std::string GUID;
  std::string Name;
  bool AllowSSH = false;
  bool operator==(const CFSpaceFields&) const = default;
};

// The Cloud Foundry configuration file, fields in the order a typed write emits them.
struct CFConfigData : DataInterface {
  std::int64_t ConfigVersion = 0;
  std::string Target;
  std::string APIVersion;
  std::string AuthorizationEndpoint;
  std::string LoggregatorEndpoint;
  std::string DopplerEndpoint;
  std::string UaaEndpoint;
  std::string RoutingAPIEndpoint;
  std::string AccessToken;
  std::string RefreshToken;
  std::string UAAOAuthClient;
  std::string UAAOAuthClientSecret;
  std::string SSHOAuthClient;
  CFOrganizationFields OrganizationFields;
  CFSpaceFields SpaceFields;
  bool SSLDisabled = false;
  std::uint64_t AsyncTimeout = 0;
  std::string Trace;
  std::string ColorEnabled;
  std::string Locale;
  std::optional<std::vector<PluginRepo>> PluginRepos;  // absent is written as null
  std::string MinCLIVersion;
  std::string MinRecommendedCLIVersion;

  // Every member of the file as last read or written, as HVConfigData::raw.
  std::shared_ptr<const nlohmann::json> raw;

  // The typed fields as indented JSON, "ConfigVersion" always 3.
  Result<std::string> Marshal() const override;
  // Decode the typed fields; a file of another version than 3 reads as an entirely empty record.
  Status Unmarshal(std::string_view bytes) override;

  void PrepareTypedWrite();
  Result<std::string> MarshalRaw() const;
  void SetRawMember(const std::string& key, const std::string& value);
};

// Readers and writers over the Cloud Foundry file. Readers load the file on first use.
class CFReadWriter {
 public:
  virtual ~CFReadWriter() = default;
  virtual std::string APIEndpoint() = 0;  // "Target"
  virtual std::string APIVersion() = 0;
  virtual std::uint64_t AsyncTimeout() = 0;
  virtual std::string AuthenticationEndpoint() = 0;  // "AuthorizationEndpoint"
  virtual std::string ColorEnabled() = 0;
  virtual CFOrganizationFields CurrentOrganization() = 0;
  virtual CFSpaceFields CurrentSpace() = 0;
  virtual std::string DopplerEndpoint() = 0;
  virtual bool HasAPIEndpoint() = 0;  // "APIVersion" and "Target" non-empty
  virtual bool HasTargetedOrganization() = 0;
  virtual bool HasTargetedSpace() = 0;
  virtual bool IsLoggedIn() = 0;  // "AccessToken" non-empty
  virtual bool IsSSLDisabled() = 0;
  virtual std::string Locale() = 0;
  virtual std::string LoggregatorEndpoint() = 0;
  virtual std::string MinCFCLIVersion() = 0;
  virtual std::string MinRecommendedCFCLIVersion() = 0;
  virtual std::vector<PluginRepo> PluginRepos() = 0;
  virtual std::string RoutingAPIEndpoint() = 0;
  virtual std::string SSHOAuthClient() = 0;
  virtual std::string Trace() = 0;
  virtual std::string UAAEndpoint() = 0;  // "UaaEndpoint"
  virtual std::string UAAOAuthClient() = 0;
  virtual std::string UAAOAuthClientSecret() = 0;
  virtual std::string UAARefreshToken() = 0;  // "RefreshToken"
  virtual std::string UAAToken() = 0;         // "AccessToken"
  virtual std::string UserEmail() = 0;        // claim "email" of "AccessToken"
  virtual std::string UserGUID() = 0;         // claim "user_id"
  virtual std::string Username() = 0;         // claim "user_name"

  // Clear both tokens and the targeted organization and space.
  virtual void ClearSession() = 0;
  virtual void SetAPIEndpoint(std::string_view endpoint) = 0;
  virtual void SetAPIVersion(std::string_view version) = 0;
  virtual void SetAsyncTimeout(std::uint64_t timeout) = 0;
  virtual void SetAuthenticationEndpoint(std::string_view endpoint) = 0;
  virtual void SetColorEnabled(std::string_view enabled) = 0;
  virtual void SetDopplerEndpoint(std::string_view endpoint) = 0;
  virtual void SetLocale(std::string_view locale) = 0;
  virtual void SetLoggregatorEndpoint(std::string_view endpoint) = 0;
  virtual void SetMinCFCLIVersion(std::string_view version) = 0;
  virtual void SetMinRecommendedCFCLIVersion(std::string_view version) = 0;
  virtual void SetOrganization(const CFOrganizationFields& organization) = 0;
  virtual void SetPluginRepo(const PluginRepo& repo) = 0;
  virtual void SetRoutingAPIEndpoint(std::string_view endpoint) = 0;
  virtual void SetSSHOAuthClient(std::string_view client) = 0;
  virtual void SetSSLDisabled(bool disabled) = 0;
  virtual void SetSpace(const CFSpaceFields& space) = 0;
  virtual void SetTrace(std::string_view trace) = 0;
  virtual void SetUAAEndpoint(std::string_view endpoint) = 0;
  virtual void SetUAAOAuthClient(std::string_view client) = 0;
  virtual void SetUAAOAuthClientSecret(std::string_view secret) = 0;
  // The token writers keep every member of the file (raw path).
  virtual void SetUAARefreshToken(std::string_view token) = 0;
  virtual void SetUAAToken(std::string_view token) = 0;
  // Store both tokens with a single file write.
  virtual void SetUAATokens(std::string_view token, std::string_view refresh_token) = 0;
  // Clear the API target and every endpoint that belongs to it.
  virtual void UnsetAPI() = 0;
  virtual void UnsetPluginRepo(std::string_view name) = 0;
};

// The Cloud Foundry store.
class cfConfig : public CFReadWriter {  // NOLINT(readability-identifier-naming)
 public:
  // initial holds the defaults that a missing file is created with.
  cfConfig(std::unique_ptr<Persistor> persistor, CFConfigData initial, ErrorHandler on_error)
      : store_(std::move(persistor), std::move(initial), std::move(on_error)) {}

  std::string APIEndpoint() override;
  std::string APIVersion() override;
  std::uint64_t AsyncTimeout() override;
  std::string AuthenticationEndpoint() override;
  std::string ColorEnabled() override;
  CFOrganizationFields CurrentOrganization() override;
  CFSpaceFields CurrentSpace() override;
  std::string DopplerEndpoint() override;
  bool HasAPIEndpoint() override;
  bool HasTargetedOrganization() override;
  bool HasTargetedSpace() override;
  bool IsLoggedIn() override;
  bool IsSSLDisabled() override;
  std::string Locale() override;
  std::string LoggregatorEndpoint() override;
  std::string MinCFCLIVersion() override;
  std::string MinRecommendedCFCLIVersion() override;
  std::vector<PluginRepo> PluginRepos() override;
  std::string RoutingAPIEndpoint() override;
  std::string SSHOAuthClient() override;
  std::string Trace() override;
  std::string UAAEndpoint() override;
  std::string UAAOAuthClient() override;
  std::string UAAOAuthClientSecret() override;
  std::string UAARefreshToken() override;
  std::string UAAToken() override;
  std::string UserEmail() override;
  std::string UserGUID() override;
  std::string Username() override;

  void ClearSession() override;
  void SetAPIEndpoint(std::string_view endpoint) override;
  void SetAPIVersion(std::string_view version) override;
  void SetAsyncTimeout(std::uint64_t timeout) override;
  void SetAuthenticationEndpoint(std::string_view endpoint) override;
  void SetColorEnabled(std::string_view enabled) override;
  void SetDopplerEndpoint(std::string_view endpoint) override;
  void SetLocale(std::string_view locale) override;
  void SetLoggregatorEndpoint(std::string_view endpoint) override;
  void SetMinCFCLIVersion(std::string_view version) override;
  void SetMinRecommendedCFCLIVersion(std::string_view version) override;
  void SetOrganization(const CFOrganizationFields& organization) override;
  void SetPluginRepo(const PluginRepo& repo) override;
  void SetRoutingAPIEndpoint(std::string_view endpoint) override;
  void SetSSHOAuthClient(std::string_view client) override;
  void SetSSLDisabled(bool disabled) override;
  void SetSpace(const CFSpaceFields& space) override;
  void SetTrace(std::string_view trace) override;
  void SetUAAEndpoint(std::string_view endpoint) override;
  void SetUAAOAuthClient(std::string_view client) override;
  void SetUAAOAuthClientSecret(std::string_view secret) override;
  void SetUAARefreshToken(std::string_view token) override;
  void SetUAAToken(std::string_view token) override;
  void SetUAATokens(std::string_view token, std::string_view refresh_token) override;
  void UnsetAPI() override;
  void UnsetPluginRepo(std::string_view name) override;

 private:
  template <typename T>
  T Get(T CFConfigData::*member) {
    return store_.Read([member](const CFConfigData& data) { return data.*member; });
  }
  template <typename T, typename V>
  void Set(T CFConfigData::*member, V value) {
    store_.WriteTyped([&](CFConfigData& data) { data.*member = T(value); });
  }

  Store<CFConfigData> store_;
};

// Return the index of the first repository whose name equals name without regard to ASCII case.
std::optional<std::size_t> FindPluginRepo(const std::vector<PluginRepo>& repos, std::string_view name);

}  // namespace kit::config
