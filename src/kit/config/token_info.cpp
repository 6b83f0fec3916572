// Decoding of token claims: split, pad, base64url, JSON.
#include "kit/config/token_info.hpp"

#include <cstdint>
#include <vector>

#include "kit/config/record_codec.hpp"

namespace kit::config {

using codec::Field;
using codec::MakeField;
using codec::OJson;


const std::vector<Field<AccountsInfo>>& FieldsOf(const AccountsInfo*) {
  static const std::vector<Field<AccountsInfo>> fields = {
      MakeField("bss", &AccountsInfo::AccountID),
      MakeField("ims", &AccountsInfo::IMSAccountID),
      MakeField("valid", &AccountsInfo::Valid),
  };
  return fields;
}

const std::vector<Field<IAMTokenInfo>>& FieldsOf(const IAMTokenInfo*) {
  static const std::vector<Field<IAMTokenInfo>> fields = {
      MakeField("iam_id", &IAMTokenInfo::IAMID),
      MakeField("id", &IAMTokenInfo::ID),
      MakeField("realmid", &IAMTokenInfo::RealmID),
      MakeField("identifier", &IAMTokenInfo::Identifier),
      MakeField("given_name", &IAMTokenInfo::Firstname),
      MakeField("family_name", &IAMTokenInfo::Lastname),
      MakeField("name", &IAMTokenInfo::Fullname),
      MakeField("email", &IAMTokenInfo::UserEmail),
      MakeField("account", &IAMTokenInfo::Accounts),
      MakeField("sub", &IAMTokenInfo::Subject),
      MakeField("sub_type", &IAMTokenInfo::SubjectType),
      MakeField("iss", &IAMTokenInfo::Issuer),
      MakeField("grant_type", &IAMTokenInfo::GrantType),
      MakeField("scope", &IAMTokenInfo::Scope),
      MakeField("exp", &IAMTokenInfo::Expiry),
  };
  return fields;
}

const std::vector<Field<UAATokenInfo>>& FieldsOf(const UAATokenInfo*) {
  static const std::vector<Field<UAATokenInfo>> fields = {
      MakeField("user_name", &UAATokenInfo::Username),
      MakeField("email", &UAATokenInfo::Email),
      MakeField("user_id", &UAATokenInfo::UserGUID),
      MakeField("exp", &UAATokenInfo::Expiry),
  };
  return fields;
}

std::optional<std::string> DecodeBase64URL(std::string_view text) {
  auto value_of = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
  };
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    bool last = i + 4 == text.size();
    int v[4];
    int padding = 0;
    for (int k = 0; k < 4; ++k) {
      char c = text[i + static_cast<std::size_t>(k)];
      if (c == '=' && last && k >= 2) {
        ++padding;
        v[k] = 0;
        continue;
      }
      if (padding > 0) return std::nullopt;  // data after padding
      v[k] = value_of(c);
      if (v[k] < 0) return std::nullopt;
    }
    std::uint32_t group = (static_cast<std::uint32_t>(v[0]) << 18) | (static_cast<std::uint32_t>(v[1]) << 12) |
                          (static_cast<std::uint32_t>(v[2]) << 6) | static_cast<std::uint32_t>(v[3]);
    out += static_cast<char>((group >> 16) & 0xFF);
    if (padding < 2) out += static_cast<char>((group >> 8) & 0xFF);
    if (padding < 1) out += static_cast<char>(group & 0xFF);
  }
  return out;
}

namespace {

template <typename Info>
Info DecodeClaims(std::string_view token) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = token.find('.', start);
    parts.push_back(token.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (parts.size() < 3) return {};
  std::string payload(parts[1]);
  if (payload.size() % 4 == 2) payload += "==";
  if (payload.size() % 4 == 3) payload += "=";
  std::optional<std::string> bytes = DecodeBase64URL(payload);
  if (!bytes) return {};
  Result<OJson> document = codec::ParseDocument(*bytes);
  if (!document) return {};
  Info info;
  if (!codec::DecodeObject(*document, info)) return {};
  return info;
}

}  // namespace

IAMTokenInfo NewIAMTokenInfo(std::string_view token) { return DecodeClaims<IAMTokenInfo>(token); }
UAATokenInfo NewUAATokenInfo(std::string_view token) { return DecodeClaims<UAATokenInfo>(token); }

}  // namespace kit::config
