// The repository over the host and Cloud Foundry stores.
#include "kit/config/repository.hpp"

#include "kit/base/build_settings.hpp"
#include "kit/config/env.hpp"
#include "kit/config/token_info.hpp"

namespace kit::config {
namespace {

// Serves ReadWriter by sending host members through hv_ and Cloud Foundry members through cf_.
// Each plain getter copies one member out under hv_->Read, and each plain setter replaces it under
// hv_->WriteTyped. Color, locale, SSL and trace setters, UnsetAPI and ClearSession write the host
// store first and then the Cloud Foundry one.
class repository : public ReadWriter {  // NOLINT(readability-identifier-naming)
 public:
  // Takes ownership of both stores and reads neither; each store loads itself on its own first
  // use.
  repository(std::unique_ptr<hvConfig> hv, std::unique_ptr<cfConfig> cf) : hv_(std::move(hv)), cf_(std::move(cf)) {}

  std::string APIEndpoint() override { return Get(&HVConfigData::APIEndpoint); }
  // The reference points into cf_, so it is valid only while this repository lives.
  CFReadWriter& CFConfig() override { return *cf_; }
  std::string ZURMEnvID() override { return Get(&HVConfigData::ZURMEnvID); }
  std::string CLIInfoEndpoint() override { return Get(&HVConfigData::CLIInfoEndpoint); }
  bool CheckCLIVersionDisabled() override { return Get(&HVConfigData::CheckCLIVersionDisabled); }

  // Account and ResourceGroup are reset to value-initialised records, so their GUIDs become empty
  // and HasTargetedAccount and HasTargetedResourceGroup turn false. The four members change in one
  // typed write.
  void ClearSession() override {
    hv_->WriteTyped([](HVConfigData& d) {
      d.IAMToken.clear();
      d.IAMRefreshToken.clear();
      d.Account = {};
      d.ResourceGroup = {};
    });
    cf_->ClearSession();
  }

  std::string CloudName() override { return Get(&HVConfigData::CloudName); }
  std::string CloudType() override { return Get(&HVConfigData::CloudType); }
  std::string ColorEnabled() override { return Get(&HVConfigData::ColorEnabled); }
  std::string ConsoleEndpoint() override { return Get(&HVConfigData::ConsoleEndpoint); }
  Account CurrentAccount() override { return Get(&HVConfigData::Account); }
  Region CurrentRegion() override {
    // Both members come from the same Read. For example, RegionID "mccp-eu-de" and Region "eu-de"
    // give Region{"mccp-eu-de", "eu-de"}.
    return hv_->Read([](const HVConfigData& d) { return Region{d.RegionID, d.Region}; });
  }
  ResourceGroup CurrentResourceGroup() override { return Get(&HVConfigData::ResourceGroup); }
  std::int64_t HTTPTimeout() override { return Get(&HVConfigData::HTTPTimeout); }
  bool HasAPIEndpoint() override { return !APIEndpoint().empty(); }
  bool HasTargetedAccount() override { return !CurrentAccount().GUID.empty(); }
  bool HasTargetedCF() override { return cf_->HasAPIEndpoint(); }
  // This needs a Cloud Foundry endpoint as well as the flag. When that endpoint is set, exactly
  // one of this and HasTargetedPublicCF is true; without it, both are false whatever the flag
  // holds.
  bool HasTargetedZURM() override { return HasTargetedCF() && Get(&HVConfigData::ZURMTargeted); }
  bool HasTargetedPublicCF() override { return HasTargetedCF() && !Get(&HVConfigData::ZURMTargeted); }
  // Only the region name is checked; a RegionID on its own does not count.
  bool HasTargetedRegion() override { return !Get(&HVConfigData::Region).empty(); }
  bool HasTargetedResourceGroup() override {
    ResourceGroup group = CurrentResourceGroup();
    return !group.GUID.empty() && !group.Name.empty();
  }
  std::string IAMEndpoint() override { return Get(&HVConfigData::IAMEndpoint); }
  // The stored token is parsed again on each call; no claims are cached between calls.
  std::string IAMID() override { return NewIAMTokenInfo(IAMToken()).IAMID; }
  std::string IAMRefreshToken() override { return Get(&HVConfigData::IAMRefreshToken); }
  std::string IAMToken() override { return Get(&HVConfigData::IAMToken); }
  std::string IMSAccountID() override { return NewIAMTokenInfo(IAMToken()).Accounts.IMSAccountID; }

  bool IsLoggedIn() override {
    // A non-empty host token answers at once, so the Cloud Foundry store is not loaded on that
    // path.
    if (!IAMToken().empty()) return true;
    return cf_->IsLoggedIn();
  }
  bool IsLoggedInWithServiceID() override {
    std::string token = IAMToken();
    // The empty check skips parsing. The claim must equal "ServiceId" exactly, letter case
    // included.
    return !token.empty() && NewIAMTokenInfo(token).SubjectType == "ServiceId";
  }
  bool IsSSLDisabled() override { return Get(&HVConfigData::SSLDisabled); }
  std::string Locale() override { return Get(&HVConfigData::Locale); }

  std::optional<config::PluginRepo> PluginRepo(std::string_view name) override {
    // The lookup runs over a copy of the list, so the record returned is detached from the store.
    std::vector<config::PluginRepo> repos = PluginRepos();
    if (std::optional<std::size_t> index = FindPluginRepo(repos, name)) return repos[*index];
    return std::nullopt;
  }
  std::vector<config::PluginRepo> PluginRepos() override {
    return hv_->Read(
        [](const HVConfigData& d) { return d.PluginRepos.value_or(std::vector<config::PluginRepo>{}); });
  }
  std::string SDKVersion() override { return Get(&HVConfigData::SDKVersion); }

  void SetAPIEndpoint(std::string_view endpoint) override { Set(&HVConfigData::APIEndpoint, endpoint); }
  void SetAccount(const Account& account) override { Set(&HVConfigData::Account, account); }
  void SetZURMEnvID(std::string_view id) override { Set(&HVConfigData::ZURMEnvID, id); }
  void SetZURMTargeted(bool targeted) override { Set(&HVConfigData::ZURMTargeted, targeted); }
  void SetCLIInfoEndpoint(std::string_view endpoint) override { Set(&HVConfigData::CLIInfoEndpoint, endpoint); }
  void SetCheckCLIVersionDisabled(bool disabled) override {
    Set(&HVConfigData::CheckCLIVersionDisabled, disabled);
  }
  void SetCloudName(std::string_view name) override { Set(&HVConfigData::CloudName, name); }
  void SetCloudType(std::string_view type) override { Set(&HVConfigData::CloudType, type); }
  void SetColorEnabled(std::string_view enabled) override {
    Set(&HVConfigData::ColorEnabled, enabled);
    cf_->SetColorEnabled(enabled);
  }
  void SetConsoleEndpoint(std::string_view endpoint) override { Set(&HVConfigData::ConsoleEndpoint, endpoint); }
  void SetHTTPTimeout(std::int64_t seconds) override { Set(&HVConfigData::HTTPTimeout, seconds); }
  void SetIAMEndpoint(std::string_view endpoint) override { Set(&HVConfigData::IAMEndpoint, endpoint); }
  // The token setters bypass the typed Set and use hv_'s own writers. As the tests show, these
  // keep unknown members of the file and leave SDKVersion as it is, whereas a typed write rebuilds
  // the file.
  void SetIAMRefreshToken(std::string_view token) override { hv_->SetIAMRefreshToken(token); }
  void SetIAMToken(std::string_view token) override { hv_->SetIAMToken(token); }
  void SetIAMTokens(std::string_view token, std::string_view refresh_token) override {
    hv_->SetIAMTokens(token, refresh_token);
  }
  Result<std::string> RefreshIAMTokens(std::string_view rejected, std::chrono::milliseconds wait,
                                       const IAMTokenExchange& exchange) override {
    // The lock, the comparison with rejected and the exchange all happen inside hvConfig; this
    // only forwards the call.
    return hv_->RefreshIAMTokens(rejected, wait, exchange);
  }
  void SetLocale(std::string_view locale) override {
    Set(&HVConfigData::Locale, locale);
    cf_->SetLocale(locale);
  }
  void SetPluginRepo(const config::PluginRepo& repo) override {
    // A null list is created first. The repo is appended even when its name is already present,
    // and PluginRepo then returns the first match.
    hv_->WriteTyped([&](HVConfigData& d) {
      if (!d.PluginRepos) d.PluginRepos.emplace();
      d.PluginRepos->push_back(repo);
    });
  }
  void SetRegion(std::string_view id, std::string_view name) override {
    // Both members change in one write, so a reader never sees the ID of one region with the name
    // of another.
    hv_->WriteTyped([&](HVConfigData& d) {
      d.RegionID = std::string(id);
      d.Region = std::string(name);
    });
  }
  void SetResourceGroup(const ResourceGroup& group) override { Set(&HVConfigData::ResourceGroup, group); }
  void SetSSLDisabled(bool disabled) override {
    Set(&HVConfigData::SSLDisabled, disabled);
    cf_->SetSSLDisabled(disabled);
  }
  void SetTrace(std::string_view trace) override {
    Set(&HVConfigData::Trace, trace);
    cf_->SetTrace(trace);
  }
  void SetUpdateCheckInterval(std::chrono::nanoseconds interval) override {
    // Intervals are stored as signed nanosecond counts; one hour is stored as 3600000000000.
    Set(&HVConfigData::UpdateCheckInterval, static_cast<std::int64_t>(interval.count()));
  }
  void SetUpdateNotificationInterval(std::chrono::nanoseconds interval) override {
    Set(&HVConfigData::UpdateNotificationInterval, static_cast<std::int64_t>(interval.count()));
  }
  void SetUpdateRetryCheckInterval(std::chrono::nanoseconds interval) override {
    Set(&HVConfigData::UpdateRetryCheckInterval, static_cast<std::int64_t>(interval.count()));
  }
  void SetUsageStatsDisabled(bool disabled) override { Set(&HVConfigData::UsageStatsDisabled, disabled); }
  std::string Trace() override { return Get(&HVConfigData::Trace); }

  // Clears what belongs to the targeted API but keeps the tokens, account, resource group and
  // locale; ClearSession removes the session members.
  void UnsetAPI() override {
    hv_->WriteTyped([](HVConfigData& d) {
      d.APIEndpoint.clear();
      d.Region.clear();
      d.RegionID.clear();
      d.ConsoleEndpoint.clear();
      d.IAMEndpoint.clear();
      d.CloudName.clear();
      d.CloudType.clear();
      d.ZURMEnvID.clear();
      d.ZURMTargeted = false;
    });
    cf_->UnsetAPI();
  }
  void UnsetPluginRepo(std::string_view name) override {
    // Nothing changes when there is no list or no name matches. Otherwise only the first
    // case-insensitive match is removed.
    hv_->WriteTyped([&](HVConfigData& d) {
      if (!d.PluginRepos) return;
      if (std::optional<std::size_t> index = FindPluginRepo(*d.PluginRepos, name)) {
        // The size_t index is converted to the iterator's signed difference type for the offset.
        d.PluginRepos->erase(d.PluginRepos->begin() + static_cast<std::ptrdiff_t>(*index));
      }
    });
  }
  std::chrono::nanoseconds UpdateCheckInterval() override {
    return std::chrono::nanoseconds(Get(&HVConfigData::UpdateCheckInterval));
  }
  std::chrono::nanoseconds UpdateNotificationInterval() override {
    return std::chrono::nanoseconds(Get(&HVConfigData::UpdateNotificationInterval));
  }
  std::chrono::nanoseconds UpdateRetryCheckInterval() override {
    return std::chrono::nanoseconds(Get(&HVConfigData::UpdateRetryCheckInterval));
  }
  bool UsageStatsDisabled() override { return Get(&HVConfigData::UsageStatsDisabled); }

  std::string UserDisplayText() override {
    IAMTokenInfo info = NewIAMTokenInfo(IAMToken());
    // Uses the e-mail claim, else the subject claim. When both are empty, the result is empty.
    return info.UserEmail.empty() ? info.Subject : info.UserEmail;
  }
  std::string UserEmail() override {
    std::string email = NewIAMTokenInfo(IAMToken()).UserEmail;
    // Only when the IAM token yields no e-mail is the Cloud Foundry store consulted, which loads
    // it on first use.
    if (email.empty()) email = cf_->UserEmail();
    return email;
  }

 private:
  // A pointer to member lets one template read any field, with T taken from the member's type. For
  // example, &HVConfigData::HTTPTimeout yields std::int64_t. The value is copied out while Read
  // runs.
  template <typename T>
  T Get(T HVConfigData::*member) {
    return hv_->Read([member](const HVConfigData& data) { return data.*member; });
  }
  // Builds T from value inside the write, so a std::string_view becomes a std::string. The lambda
  // captures by reference, which works because WriteTyped runs it before Set returns.
  template <typename T, typename V>
  void Set(T HVConfigData::*member, V value) {
    hv_->WriteTyped([&](HVConfigData& data) { data.*member = T(value); });
  }

  // Owns the host store; every host getter and setter goes through it.
  std::unique_ptr<hvConfig> hv_;
  // Owns the Cloud Foundry store; it is touched only by calls that need Cloud Foundry state.
  std::unique_ptr<cfConfig> cf_;
};

}  // namespace

// Each path is resolved from env once, here. The Cloud Foundry persistor is passed first, matching
// the parameter order.
std::unique_ptr<ReadWriter> NewCoreConfig(const Environment& env, ErrorHandler handler) {
  return NewCoreConfigFromPersistor(std::make_unique<DiskPersistor>(CFConfigFilePath(env)),
                                    std::make_unique<DiskPersistor>(ConfigFilePath(env)), std::move(handler));
}

std::unique_ptr<ReadWriter> NewCoreConfigFromPersistor(std::unique_ptr<Persistor> cf_persistor,
                                                       std::unique_ptr<Persistor> hv_persistor,
                                                       ErrorHandler handler) {
  CFConfigData cf_defaults;
  // The kit's UAA client is the starting value, so a file that lacks this member still reads it
  // back.
  cf_defaults.UAAOAuthClient = build::kCFUAAClientID;
  cf_defaults.UAAOAuthClientSecret = "";
  // Existence is checked once at construction. The community repository becomes a default only
  // when the file is missing then, and an existing file keeps whatever list it has, even none.
  if (!cf_persistor->Exists()) {
    cf_defaults.PluginRepos = std::vector<PluginRepo>{{"CF-Community", build::kCFPluginRepoURL}};
  }
  // handler is copied here and only moved afterwards into cf, so both stores get the same handler;
  // swapping these two lines would leave hv with a moved-from one.
  auto hv = std::make_unique<hvConfig>(std::move(hv_persistor), handler);
  auto cf = std::make_unique<cfConfig>(std::move(cf_persistor), std::move(cf_defaults), std::move(handler));
  return std::make_unique<repository>(std::move(hv), std::move(cf));
}

}  // namespace kit::config
