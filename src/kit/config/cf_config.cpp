// Encoding, decoding, readers and writers of the Cloud Foundry configuration record.
#include "kit/config/cf_config.hpp"

#include <nlohmann/json.hpp>

#include "kit/config/json_form.hpp"
#include "kit/config/record_codec.hpp"
#include "kit/config/token_info.hpp"

namespace kit::config {

// The overload is picked by the pointer's type; the pointer itself is never read. Each table is
// built once, on the first call, and then returned by reference.
const auto& FieldsOf(const CFQuotaDefinition*) {
  using Q = CFQuotaDefinition;
  using codec::Field;
  // These strings are the member names as they appear in the file. The quota record uses
  // lower-case names while the other records use capitalised ones, and changing any of them
  // changes what is read and written.
  static const auto table = codec::MakeTable("CFQuotaDefinition", std::make_tuple(
      Field("guid", &Q::GUID, codec::Emit::kOmitEmpty),
      Field("name", &Q::Name),
      Field("memory_limit", &Q::MemoryLimit),
      Field("instance_memory_limit", &Q::InstanceMemoryLimit),
      Field("total_routes", &Q::RoutesLimit),
      Field("total_services", &Q::ServicesLimit),
      Field("non_basic_services_allowed", &Q::NonBasicServicesAllowed),
      Field("app_instance_limit", &Q::AppInstanceLimit)));
  return table;
}

const auto& FieldsOf(const CFOrganizationFields*) {
  using O = CFOrganizationFields;
  using codec::Field;
  static const auto table = codec::MakeTable("CFOrganizationFields", std::make_tuple(
      Field("GUID", &O::GUID),
      Field("Name", &O::Name),
      Field("QuotaDefinition", &O::QuotaDefinition)));
  return table;
}

const auto& FieldsOf(const CFSpaceFields*) {
  using S = CFSpaceFields;
  using codec::Field;
  static const auto table = codec::MakeTable("CFSpaceFields", std::make_tuple(
      Field("GUID", &S::GUID),
      Field("Name", &S::Name),
      Field("AllowSSH", &S::AllowSSH)));
  return table;
}

const auto& FieldsOf(const CFConfigData*) {
  using D = CFConfigData;
  using codec::Field;
  // ConfigVersion is decoded like any field, then checked by Unmarshal and overwritten by Marshal.
  static const auto table = codec::MakeTable("CFConfigData", std::make_tuple(
      Field("ConfigVersion", &D::ConfigVersion),
      Field("Target", &D::Target),
      Field("APIVersion", &D::APIVersion),
      Field("AuthorizationEndpoint", &D::AuthorizationEndpoint),
      Field("LoggregatorEndpoint", &D::LoggregatorEndpoint),
      Field("DopplerEndpoint", &D::DopplerEndpoint),
      Field("UaaEndpoint", &D::UaaEndpoint),
      Field("RoutingAPIEndpoint", &D::RoutingAPIEndpoint),
      Field("AccessToken", &D::AccessToken),
      Field("RefreshToken", &D::RefreshToken),
      Field("UAAOAuthClient", &D::UAAOAuthClient),
      Field("UAAOAuthClientSecret", &D::UAAOAuthClientSecret),
      Field("SSHOAuthClient", &D::SSHOAuthClient),
      Field("OrganizationFields", &D::OrganizationFields),
      Field("SpaceFields", &D::SpaceFields),
      Field("SSLDisabled", &D::SSLDisabled),
      Field("AsyncTimeout", &D::AsyncTimeout),
      Field("Trace", &D::Trace),
      Field("ColorEnabled", &D::ColorEnabled),
      Field("Locale", &D::Locale),
      Field("PluginRepos", &D::PluginRepos),
      Field("MinCLIVersion", &D::MinCLIVersion),
      Field("MinRecommendedCLIVersion", &D::MinRecommendedCLIVersion)));
  return table;
}

Result<std::string> CFConfigData::Marshal() const {
  codec::OJson object = kit::codec::EncodeRecord<codec::FileDialect>(*this);
  // The version is stamped after encoding, so the file always carries kCFConfigVersion whatever
  // the in-memory record holds.
  object["ConfigVersion"] = kCFConfigVersion;
  return EncodeIndented(object);
}

Status CFConfigData::Unmarshal(std::string_view bytes) {
  ASSIGN_OR_RETURN(const codec::OJson document, codec::ParseDocument(bytes));
  RETURN_IF_ERROR(kit::codec::DecodeRecord<codec::FileDialect>(document, *this));
  // A file of another version still succeeds, but every decoded field is dropped in favour of a
  // default record.
  if (ConfigVersion != kCFConfigVersion) {
    // Files of other versions are laid out differently; they read as no configuration at all.
    *this = CFConfigData{};
    return {};
  }
  // raw is filled from the parsed document only once the version has been accepted.
  raw = codec::RawFrom(document);
  return {};
}

// The version is set before encoding so the rebuilt raw carries it, and raw then matches the typed
// fields for a later MarshalRaw.
void CFConfigData::PrepareTypedWrite() {
  ConfigVersion = kCFConfigVersion;
  raw = codec::RawFrom(kit::codec::EncodeRecord<codec::FileDialect>(*this));
}

Result<std::string> CFConfigData::MarshalRaw() const {
  // Even a raw write of a file created empty must stay readable, so the version is always stamped.
  return codec::EncodeRaw(raw, "ConfigVersion", kCFConfigVersion);
}

void CFConfigData::SetRawMember(const std::string& key, const std::string& value) {
  // Only raw changes here; the typed fields are left as they are.
  codec::SetRawText(raw, key, value);
}

// Returns the index of the first repo whose Name EqualFoldASCII accepts, or nullopt for an empty
// list or no match.
std::optional<std::size_t> FindPluginRepo(const std::vector<PluginRepo>& repos, std::string_view name) {
  for (std::size_t i = 0; i < repos.size(); ++i) {
    if (codec::EqualFoldASCII(repos[i].Name, name)) return i;
  }
  return std::nullopt;
}

// Each getter reads the single member named by its pointer through Get.
std::string cfConfig::APIEndpoint() { return Get(&CFConfigData::Target); }
std::string cfConfig::APIVersion() { return Get(&CFConfigData::APIVersion); }
std::uint64_t cfConfig::AsyncTimeout() { return Get(&CFConfigData::AsyncTimeout); }
std::string cfConfig::AuthenticationEndpoint() { return Get(&CFConfigData::AuthorizationEndpoint); }
std::string cfConfig::ColorEnabled() { return Get(&CFConfigData::ColorEnabled); }
CFOrganizationFields cfConfig::CurrentOrganization() { return Get(&CFConfigData::OrganizationFields); }
CFSpaceFields cfConfig::CurrentSpace() { return Get(&CFConfigData::SpaceFields); }
std::string cfConfig::DopplerEndpoint() { return Get(&CFConfigData::DopplerEndpoint); }

// Both the API version and the target must be set; a target with no version counts as no endpoint.
bool cfConfig::HasAPIEndpoint() {
  return store_.Read([](const CFConfigData& d) { return !d.APIVersion.empty() && !d.Target.empty(); });
}
// An organization counts as targeted only with both a GUID and a name; HasTargetedSpace applies
// the same rule to the space.
bool cfConfig::HasTargetedOrganization() {
  return store_.Read([](const CFConfigData& d) {
    return !d.OrganizationFields.GUID.empty() && !d.OrganizationFields.Name.empty();
  });
}
bool cfConfig::HasTargetedSpace() {
  return store_.Read(
      [](const CFConfigData& d) { return !d.SpaceFields.GUID.empty() && !d.SpaceFields.Name.empty(); });
}
bool cfConfig::IsLoggedIn() {
  // Only the presence of an access token is checked, not its content.
  return store_.Read([](const CFConfigData& d) { return !d.AccessToken.empty(); });
}

bool cfConfig::IsSSLDisabled() { return Get(&CFConfigData::SSLDisabled); }
std::string cfConfig::Locale() { return Get(&CFConfigData::Locale); }
std::string cfConfig::LoggregatorEndpoint() { return Get(&CFConfigData::LoggregatorEndpoint); }
std::string cfConfig::MinCFCLIVersion() { return Get(&CFConfigData::MinCLIVersion); }
std::string cfConfig::MinRecommendedCFCLIVersion() { return Get(&CFConfigData::MinRecommendedCLIVersion); }
std::vector<PluginRepo> cfConfig::PluginRepos() {
  // A list that is absent reads as an empty vector, so callers cannot tell the two apart.
  return store_.Read([](const CFConfigData& d) { return d.PluginRepos.value_or(std::vector<PluginRepo>{}); });
}
std::string cfConfig::RoutingAPIEndpoint() { return Get(&CFConfigData::RoutingAPIEndpoint); }
std::string cfConfig::SSHOAuthClient() { return Get(&CFConfigData::SSHOAuthClient); }
std::string cfConfig::Trace() { return Get(&CFConfigData::Trace); }
std::string cfConfig::UAAEndpoint() { return Get(&CFConfigData::UaaEndpoint); }
std::string cfConfig::UAAOAuthClient() { return Get(&CFConfigData::UAAOAuthClient); }
std::string cfConfig::UAAOAuthClientSecret() { return Get(&CFConfigData::UAAOAuthClientSecret); }
std::string cfConfig::UAARefreshToken() { return Get(&CFConfigData::RefreshToken); }
std::string cfConfig::UAAToken() { return Get(&CFConfigData::AccessToken); }
// User details are not stored: each call decodes them from the current access token with
// NewUAATokenInfo.
std::string cfConfig::UserEmail() { return NewUAATokenInfo(UAAToken()).Email; }
std::string cfConfig::UserGUID() { return NewUAATokenInfo(UAAToken()).UserGUID; }
std::string cfConfig::Username() { return NewUAATokenInfo(UAAToken()).Username; }

// Tokens and the targeted organization and space are cleared in one typed write; the API endpoints
// and other settings stay.
void cfConfig::ClearSession() {
  store_.WriteTyped([](CFConfigData& d) {
    d.AccessToken.clear();
    d.RefreshToken.clear();
    d.OrganizationFields = {};
    d.SpaceFields = {};
  });
}

void cfConfig::SetAPIEndpoint(std::string_view endpoint) { Set(&CFConfigData::Target, endpoint); }
void cfConfig::SetAPIVersion(std::string_view version) { Set(&CFConfigData::APIVersion, version); }
void cfConfig::SetAsyncTimeout(std::uint64_t timeout) { Set(&CFConfigData::AsyncTimeout, timeout); }
void cfConfig::SetAuthenticationEndpoint(std::string_view endpoint) {
  Set(&CFConfigData::AuthorizationEndpoint, endpoint);
}
void cfConfig::SetColorEnabled(std::string_view enabled) { Set(&CFConfigData::ColorEnabled, enabled); }
void cfConfig::SetDopplerEndpoint(std::string_view endpoint) { Set(&CFConfigData::DopplerEndpoint, endpoint); }
void cfConfig::SetLocale(std::string_view locale) { Set(&CFConfigData::Locale, locale); }
void cfConfig::SetLoggregatorEndpoint(std::string_view endpoint) {
  Set(&CFConfigData::LoggregatorEndpoint, endpoint);
}
void cfConfig::SetMinCFCLIVersion(std::string_view version) { Set(&CFConfigData::MinCLIVersion, version); }
void cfConfig::SetMinRecommendedCFCLIVersion(std::string_view version) {
  Set(&CFConfigData::MinRecommendedCLIVersion, version);
}
void cfConfig::SetOrganization(const CFOrganizationFields& organization) {
  Set(&CFConfigData::OrganizationFields, organization);
}
void cfConfig::SetPluginRepo(const PluginRepo& repo) {
  // The list is created when absent. A repo whose name is already present is appended again, and
  // FindPluginRepo then returns the earlier one.
  store_.WriteTyped([&](CFConfigData& d) {
    if (!d.PluginRepos) d.PluginRepos.emplace();
    d.PluginRepos->push_back(repo);
  });
}
void cfConfig::SetRoutingAPIEndpoint(std::string_view endpoint) {
  Set(&CFConfigData::RoutingAPIEndpoint, endpoint);
}
void cfConfig::SetSSHOAuthClient(std::string_view client) { Set(&CFConfigData::SSHOAuthClient, client); }
void cfConfig::SetSSLDisabled(bool disabled) { Set(&CFConfigData::SSLDisabled, disabled); }
void cfConfig::SetSpace(const CFSpaceFields& space) { Set(&CFConfigData::SpaceFields, space); }
void cfConfig::SetTrace(std::string_view trace) { Set(&CFConfigData::Trace, trace); }
void cfConfig::SetUAAEndpoint(std::string_view endpoint) { Set(&CFConfigData::UaaEndpoint, endpoint); }
void cfConfig::SetUAAOAuthClient(std::string_view client) { Set(&CFConfigData::UAAOAuthClient, client); }
void cfConfig::SetUAAOAuthClientSecret(std::string_view secret) {
  Set(&CFConfigData::UAAOAuthClientSecret, secret);
}

// Unlike the other setters, the token setters go through WriteRaw, passing both a typed change and
// the same value as raw members keyed by their file names.
void cfConfig::SetUAARefreshToken(std::string_view token) {
  store_.WriteRaw([&](CFConfigData& d) { d.RefreshToken = std::string(token); },
                  {{"RefreshToken", std::string(token)}});
}
void cfConfig::SetUAAToken(std::string_view token) {
  store_.WriteRaw([&](CFConfigData& d) { d.AccessToken = std::string(token); },
                  {{"AccessToken", std::string(token)}});
}
// Both tokens change in a single write.
void cfConfig::SetUAATokens(std::string_view token, std::string_view refresh_token) {
  store_.WriteRaw(
      [&](CFConfigData& d) {
        d.AccessToken = std::string(token);
        d.RefreshToken = std::string(refresh_token);
      },
      {{"AccessToken", std::string(token)}, {"RefreshToken", std::string(refresh_token)}});
}

// Clears the API version, the target and every endpoint; tokens, organization and space are left
// as they are.
void cfConfig::UnsetAPI() {
  store_.WriteTyped([](CFConfigData& d) {
    d.APIVersion.clear();
    d.Target.clear();
    d.AuthorizationEndpoint.clear();
    d.UaaEndpoint.clear();
    d.LoggregatorEndpoint.clear();
    d.DopplerEndpoint.clear();
    d.RoutingAPIEndpoint.clear();
  });
}

void cfConfig::UnsetPluginRepo(std::string_view name) {
  store_.WriteTyped([&](CFConfigData& d) {
    // With no list there is nothing to remove. Otherwise only the first match is erased, so a
    // duplicate name stays, and the list remains present even when emptied.
    if (!d.PluginRepos) return;
    if (std::optional<std::size_t> index = FindPluginRepo(*d.PluginRepos, name)) {
      d.PluginRepos->erase(d.PluginRepos->begin() + static_cast<std::ptrdiff_t>(*index));
    }
  });
}

}  // namespace kit::config
