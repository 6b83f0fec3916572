// Host configuration files and access tokens for tests that run the plug-in as a logged-in user.
// The defaults agree with the stateful fake service's first token pair (fake_service/), so a host
// configuration written with default values is accepted by a freshly started fake.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace wd::testing {

// Whom an access token speaks for.
struct TokenIdentity {
  std::string email = "user@example.com";
  std::string ims_account_id = "2468013";
  std::string account_guid = "0f3c5a9e7d2b4c61a8e0b1d2c3f4a5b6";
};

// A logged-in user's host configuration.
struct HostLogin {
  TokenIdentity identity;
  std::string account_name = "Example Account";
  std::string account_owner = "owner@example.com";
  // The access token without the type word; empty means MakeAccessToken(identity, 0).
  std::string access_token;
  std::string refresh_token = "fake-refresh-0";
  std::string iam_endpoint;  // "IAMEndpoint"
  std::string locale = "en_US";
};

// Return the base64url encoding of bytes (RFC 4648 section 5) without padding.
std::string Base64UrlEncode(std::string_view bytes);

// Return an unsigned token "header.payload.signature" whose payload is the base64url text of claims.
std::string MakeJwt(const nlohmann::json& claims);

// Return the access token number serial for who: its claims carry "email", "sub", "iam_id" and
// "account" {"bss", "ims", "valid"}; tokens of different serials differ.
std::string MakeAccessToken(const TokenIdentity& who, int serial = 0);

// Return the host configuration document for login: "IAMToken" ("Bearer " and the access token),
// "IAMRefreshToken", "Account" {"GUID", "Name", "Owner"}, "CloudType" "public", "IAMEndpoint" and
// "Locale". Tests that need more members add them to the result.
nlohmann::json HostConfigJson(const HostLogin& login);

// Write document as config_dir/config.json (two-space indentation), creating config_dir.
// Return the file's path; a failure is reported as a test failure.
std::filesystem::path WriteHostConfig(const std::filesystem::path& config_dir, const nlohmann::json& document);
std::filesystem::path WriteHostConfig(const std::filesystem::path& config_dir, const HostLogin& login);

}  // namespace wd::testing
