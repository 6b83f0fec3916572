// Host configuration files and access tokens for tests (see host_config.hpp).
#include "support/host_config.hpp"

#include "support/temp_dir.hpp"

namespace wd::testing {

std::string Base64UrlEncode(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  const size_t rest = bytes.size() - i;
  if (rest > 0) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    if (rest == 2) out += kAlphabet[(v >> 6) & 63];
  }
  return out;
}

std::string MakeJwt(const nlohmann::json& claims) {
  const nlohmann::json header = {{"alg", "none"}, {"typ", "JWT"}};
  return Base64UrlEncode(header.dump()) + "." + Base64UrlEncode(claims.dump()) + "." +
         Base64UrlEncode("unsigned-" + std::to_string(claims.dump().size()));
}

std::string MakeAccessToken(const TokenIdentity& who, int serial) {
  // Fixed times keep tokens, and so every output that shows them, the same from run to run; the
  // plug-in never looks at the expiry.
  const nlohmann::json claims = {
      {"iam_id", "iam-" + who.ims_account_id},
      {"id", "iam-" + who.ims_account_id},
      {"realmid", "iam"},
      {"jti", "fake-" + std::to_string(serial)},
      {"identifier", who.ims_account_id},
      {"given_name", "Test"},
      {"family_name", "User"},
      {"name", "Test User"},
      {"email", who.email},
      {"sub", who.email},
      {"sub_type", "user"},
      {"account", {{"valid", true}, {"bss", who.account_guid}, {"ims", who.ims_account_id}}},
      {"iat", 1576664430},
      {"exp", 1576668030},
      {"iss", "https://iam.fake.example/identity"},
      {"grant_type", "refresh_token"},
      {"scope", "openid"},
  };
  return MakeJwt(claims);
}

nlohmann::json HostConfigJson(const HostLogin& login) {
  const std::string access = login.access_token.empty() ? MakeAccessToken(login.identity, 0) : login.access_token;
  nlohmann::json doc = nlohmann::json::object();
  doc["CloudType"] = "public";
  doc["IAMEndpoint"] = login.iam_endpoint;
  doc["IAMToken"] = "Bearer " + access;
  doc["IAMRefreshToken"] = login.refresh_token;
  doc["Account"] = {{"GUID", login.identity.account_guid}, {"Name", login.account_name}, {"Owner", login.account_owner}};
  doc["Locale"] = login.locale;
  return doc;
}

std::filesystem::path WriteHostConfig(const std::filesystem::path& config_dir, const nlohmann::json& document) {
  const std::filesystem::path file = config_dir / "config.json";
  WriteFile(file, document.dump(2));
  return file;
}

std::filesystem::path WriteHostConfig(const std::filesystem::path& config_dir, const HostLogin& login) {
  return WriteHostConfig(config_dir, HostConfigJson(login));
}

}  // namespace wd::testing
