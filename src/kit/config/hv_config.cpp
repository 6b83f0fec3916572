// Encoding, decoding and the token writers of the host configuration record.
#include "kit/config/hv_config.hpp"

#include <nlohmann/json.hpp>

#include "kit/config/json_form.hpp"
#include "kit/config/record_codec.hpp"

namespace kit::config {

const auto& FieldsOf(const HVConfigData*) {
  using D = HVConfigData;
  using codec::Field;
  static const auto table = codec::MakeTable("HVConfigData", std::make_tuple(
      Field("APIEndpoint", &D::APIEndpoint),
      Field("ConsoleEndpoint", &D::ConsoleEndpoint),
      Field("CloudType", &D::CloudType),
      Field("CloudName", &D::CloudName),
      Field("Region", &D::Region),
      Field("RegionID", &D::RegionID),
      Field("IAMEndpoint", &D::IAMEndpoint),
      Field("IAMToken", &D::IAMToken),
      Field("IAMRefreshToken", &D::IAMRefreshToken),
      Field("Account", &D::Account),
      Field("ResourceGroup", &D::ResourceGroup),
      Field("ZURMTargeted", &D::ZURMTargeted),
      Field("ZURMEnvID", &D::ZURMEnvID),
      Field("PluginRepos", &D::PluginRepos),
      Field("SSLDisabled", &D::SSLDisabled),
      Field("Locale", &D::Locale),
      Field("Trace", &D::Trace),
      Field("ColorEnabled", &D::ColorEnabled),
      Field("HTTPTimeout", &D::HTTPTimeout),
      Field("CLIInfoEndpoint", &D::CLIInfoEndpoint),
      Field("CheckCLIVersionDisabled", &D::CheckCLIVersionDisabled),
      Field("UsageStatsDisabled", &D::UsageStatsDisabled),
      Field("SDKVersion", &D::SDKVersion),
      Field("UpdateCheckInterval", &D::UpdateCheckInterval),
      Field("UpdateRetryCheckInterval", &D::UpdateRetryCheckInterval),
      Field("UpdateNotificationInterval", &D::UpdateNotificationInterval)));
  return table;
}

Result<std::string> HVConfigData::Marshal() const {
  return EncodeIndented(kit::codec::EncodeRecord<codec::FileDialect>(*this));
}

Status HVConfigData::Unmarshal(std::string_view bytes) {
  ASSIGN_OR_RETURN(const codec::OJson document, codec::ParseDocument(bytes));
  RETURN_IF_ERROR(kit::codec::DecodeRecord<codec::FileDialect>(document, *this));
  raw = codec::RawFrom(document);
  return {};
}

void HVConfigData::PrepareTypedWrite() {
  SDKVersion = std::string(kSDKVersion);
  raw = codec::RawFrom(kit::codec::EncodeRecord<codec::FileDialect>(*this));
}

Result<std::string> HVConfigData::MarshalRaw() const { return codec::EncodeRaw(raw); }

void HVConfigData::SetRawMember(const std::string& key, const std::string& value) {
  codec::SetRawText(raw, key, value);
}

void hvConfig::SetIAMToken(std::string_view token) {
  store_.WriteRaw([&](HVConfigData& data) { data.IAMToken = std::string(token); },
                  {{"IAMToken", std::string(token)}});
}

void hvConfig::SetIAMRefreshToken(std::string_view token) {
  store_.WriteRaw([&](HVConfigData& data) { data.IAMRefreshToken = std::string(token); },
                  {{"IAMRefreshToken", std::string(token)}});
}

void hvConfig::SetIAMTokens(std::string_view token, std::string_view refresh_token) {
  store_.WriteRaw(
      [&](HVConfigData& data) {
        data.IAMToken = std::string(token);
        data.IAMRefreshToken = std::string(refresh_token);
      },
      {{"IAMToken", std::string(token)}, {"IAMRefreshToken", std::string(refresh_token)}});
}

Result<std::string> hvConfig::RefreshIAMTokens(std::string_view rejected, std::chrono::milliseconds wait,
                                               const IAMTokenExchange& exchange) {
  auto adopt = [this](const IAMTokenPair& pair) {
    store_.Adopt(
        [&](HVConfigData& data) {
          data.IAMToken = pair.token;
          data.IAMRefreshToken = pair.refresh_token;
        },
        {{"IAMToken", pair.token}, {"IAMRefreshToken", pair.refresh_token}});
  };

  // Held until the new pair is stored, so that processes meeting the same expiry refresh one at a
  // time and each one after the first finds the pair the first one stored.
  ASSIGN_OR_RETURN(const FileLock lock, store_.LockFile(wait));

  ASSIGN_OR_RETURN(const HVConfigData disk, store_.ReadCurrent());
  if (disk.IAMToken != rejected) {
    // Another process refreshed, or the user logged in again: the file has a newer token.
    IAMTokenPair newer{disk.IAMToken, disk.IAMRefreshToken};
    adopt(newer);
    return newer.token;
  }

  const std::string sent = disk.IAMRefreshToken;
  ASSIGN_OR_RETURN(const IAMTokenPair fresh, exchange(sent));

  // The host CLI does not take the lock: only the two token members change in the file as it is
  // now, and a login stored during the exchange (a refresh token other than the one sent) wins.
  IAMTokenPair stored = fresh;
  RETURN_IF_ERROR(store_.UpdateRaw([&](HVConfigData& now) {
    if (now.IAMRefreshToken != sent) {
      stored = IAMTokenPair{now.IAMToken, now.IAMRefreshToken};
      return false;
    }
    stored = fresh;
    now.SetRawMember("IAMToken", stored.token);
    now.SetRawMember("IAMRefreshToken", stored.refresh_token);
    return true;
  }));
  adopt(stored);
  return stored.token;
}

}  // namespace kit::config
