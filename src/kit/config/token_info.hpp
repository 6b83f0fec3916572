// Claims carried in the payload of a stored access token.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kit/base/clock.hpp"

namespace kit::config {

// The "account" claim of a token of the host's identity service.
struct AccountsInfo {
  std::string AccountID;     // "bss"
  std::string IMSAccountID;  // "ims"
  bool Valid = false;        // "valid"
  bool operator==(const AccountsInfo&) const = default;
};

// Claims of the host's "IAMToken". `Expiry` is the default time point when the claim is absent.
struct IAMTokenInfo {
  std::string IAMID;        // "iam_id"
  std::string ID;           // "id"
  std::string RealmID;      // "realmid"
  std::string Identifier;   // "identifier"
  std::string Firstname;    // "given_name"
  std::string Lastname;     // "family_name"
  std::string Fullname;     // "name"
  std::string UserEmail;    // "email"
  AccountsInfo Accounts;    // "account"
  std::string Subject;      // "sub"
  std::string SubjectType;  // "sub_type"
  std::string Issuer;       // "iss"
  std::string GrantType;    // "grant_type"
  std::string Scope;        // "scope"
  TimePoint Expiry{};       // "exp", integer seconds since 1970-01-01 UTC
  bool operator==(const IAMTokenInfo&) const = default;
};

// Claims of the Cloud Foundry "AccessToken".
struct UAATokenInfo {
  std::string Username;  // "user_name"
  std::string Email;     // "email"
  std::string UserGUID;  // "user_id"
  TimePoint Expiry{};    // "exp"
  bool operator==(const UAATokenInfo&) const = default;
};

// Return the claims of a stored token text ("<type> <header>.<payload>.<signature>"). A token that is
// not three dot-separated parts, whose payload is not base64url, not a JSON object, or has a claim of
// the wrong JSON type, has no claims: every field is empty.
IAMTokenInfo NewIAMTokenInfo(std::string_view token);
UAATokenInfo NewUAATokenInfo(std::string_view token);

// Return the bytes of base64url text (RFC 4648 section 5), padding required, or nothing when the
// text is not valid.
std::optional<std::string> DecodeBase64URL(std::string_view text);

}  // namespace kit::config
