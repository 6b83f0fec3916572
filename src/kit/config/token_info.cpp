// Decoding of token claims: split, pad, base64url, JSON.
#include "kit/config/token_info.hpp"

#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

#include "kit/config/record_codec.hpp"

namespace kit::config {

using codec::OJson;

// Maps the claim names inside the "account" object to AccountsInfo members. The function-local
// static is built on the first call and then reused, and the overload is chosen by the pointer
// type of its argument.
const auto& FieldsOf(const AccountsInfo*) {
  using codec::Field;
  static const auto table = codec::MakeTable("AccountsInfo", std::make_tuple(
      Field("bss", &AccountsInfo::AccountID),
      Field("ims", &AccountsInfo::IMSAccountID),
      Field("valid", &AccountsInfo::Valid)));
  return table;
}

// Maps the IAM claim names to their members. "account" holds a nested object, which is decoded
// through the AccountsInfo table above.
const auto& FieldsOf(const IAMTokenInfo*) {
  using codec::Field;
  static const auto table = codec::MakeTable("IAMTokenInfo", std::make_tuple(
      Field("iam_id", &IAMTokenInfo::IAMID),
      Field("id", &IAMTokenInfo::ID),
      Field("realmid", &IAMTokenInfo::RealmID),
      Field("identifier", &IAMTokenInfo::Identifier),
      Field("given_name", &IAMTokenInfo::Firstname),
      Field("family_name", &IAMTokenInfo::Lastname),
      Field("name", &IAMTokenInfo::Fullname),
      Field("email", &IAMTokenInfo::UserEmail),
      Field("account", &IAMTokenInfo::Accounts),
      Field("sub", &IAMTokenInfo::Subject),
      Field("sub_type", &IAMTokenInfo::SubjectType),
      Field("iss", &IAMTokenInfo::Issuer),
      Field("grant_type", &IAMTokenInfo::GrantType),
      Field("scope", &IAMTokenInfo::Scope),
      Field("exp", &IAMTokenInfo::Expiry)));
  return table;
}

// Uses the same "email" and "exp" names as the IAM table, so one payload yields the same email and
// expiry through either decoder.
const auto& FieldsOf(const UAATokenInfo*) {
  using codec::Field;
  static const auto table = codec::MakeTable("UAATokenInfo", std::make_tuple(
      Field("user_name", &UAATokenInfo::Username),
      Field("email", &UAATokenInfo::Email),
      Field("user_id", &UAATokenInfo::UserGUID),
      Field("exp", &UAATokenInfo::Expiry)));
  return table;
}

// Turns each group of four characters into up to three bytes. For example, "YQ==" gives Y=24 and
// Q=16, so the group is 0x610000, and padding 2 keeps only the first byte, 'a'.
std::optional<std::string> DecodeBase64URL(std::string_view text) {
  // Gives each character its alphabet index from 0 to 63. The standard alphabet's '+' and '/' get
  // -1, so they are rejected.
  auto value_of = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
  };
  // Unpadded input such as "YQ" fails here, so callers must restore the padding first.
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    bool last = i + 4 == text.size();
    int v[4];
    int padding = 0;
    for (int k = 0; k < 4; ++k) {
      char c = text[i + static_cast<std::size_t>(k)];
      // '=' counts as padding only at position 2 or 3 of the final group. Anywhere else it reaches
      // value_of, gets -1, and "Y===" fails.
      if (c == '=' && last && k >= 2) {
        ++padding;
        v[k] = 0;
        continue;
      }
      // A real character after padding, as in "YQ=A", makes the text invalid.
      if (padding > 0) return std::nullopt;  // data after padding
      v[k] = value_of(c);
      if (v[k] < 0) return std::nullopt;
    }
    // Packs the four 6-bit values into 24 bits, with the first character in the highest bits.
    std::uint32_t group = (static_cast<std::uint32_t>(v[0]) << 18) | (static_cast<std::uint32_t>(v[1]) << 12) |
                          (static_cast<std::uint32_t>(v[2]) << 6) | static_cast<std::uint32_t>(v[3]);
    out += static_cast<char>((group >> 16) & 0xFF);
    // Two padding characters leave one byte and one leaves two, so padded slots never add bytes.
    if (padding < 2) out += static_cast<char>((group >> 8) & 0xFF);
    if (padding < 1) out += static_cast<char>(group & 0xFF);
  }
  return out;
}

namespace {

// Any failure returns a default Info, so a partly decoded record never escapes.
template <typename Info>
Info DecodeClaims(std::string_view token) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = token.find('.', start);
    // With no further dot, the last part runs to the end of the token.
    parts.push_back(token.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  // The first part holds the type word and header and is never read. Parts after the third are
  // ignored.
  if (parts.size() < 3) return {};
  std::string payload(parts[1]);
  // Restores the padding tokens leave out: remainder 2 gets "==" and remainder 3 gets "=". After
  // "==" the size is a multiple of 4, so the next check is false. Remainder 1 is never valid, so
  // DecodeBase64URL rejects it.
  if (payload.size() % 4 == 2) payload += "==";
  if (payload.size() % 4 == 3) payload += "=";
  std::optional<std::string> bytes = DecodeBase64URL(payload);
  if (!bytes) return {};
  Result<OJson> document = codec::ParseDocument(*bytes);
  if (!document) return {};
  Info info;
  // info may be partly filled when decoding fails, so a fresh Info is returned instead.
  if (!kit::codec::DecodeRecord<codec::FileDialect>(*document, info)) return {};
  return info;
}

}  // namespace

// Both decoders share DecodeClaims and differ only in the field table used.
IAMTokenInfo NewIAMTokenInfo(std::string_view token) { return DecodeClaims<IAMTokenInfo>(token); }
UAATokenInfo NewUAATokenInfo(std::string_view token) { return DecodeClaims<UAATokenInfo>(token); }

}  // namespace kit::config
