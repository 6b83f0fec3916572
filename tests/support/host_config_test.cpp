// Tests of the host configuration and token helpers.
#include "support/host_config.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace wd::testing {
namespace {

TEST(Base64UrlEncodeTest, FollowsTheUrlSafeAlphabetWithoutPadding) {
  const struct {
    std::string in, out;
  } cases[] = {{"", ""},         {"f", "Zg"},         {"fo", "Zm8"},       {"foo", "Zm9v"},
               {"foob", "Zm9vYg"}, {"fooba", "Zm9vYmE"}, {"\xfb\xff", "-_8"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(Base64UrlEncode(c.in), c.out);
  }
}

TEST(MakeJwtTest, EncodesHeaderClaimsAndAMarkerSignature) {
  EXPECT_EQ(MakeJwt({{"email", "a@b"}}), "eyJhbGciOiJub25lIiwidHlwIjoiSldUIn0.eyJlbWFpbCI6ImFAYiJ9.dW5zaWduZWQtMTU");
}

TEST(MakeAccessTokenTest, CarriesTheIdentityAndTheSerialInItsClaims) {
  TokenIdentity who{"dana@example.org", "777", "acc-guid"};
  const nlohmann::json claims = {
      {"iam_id", "iam-777"},
      {"id", "iam-777"},
      {"realmid", "iam"},
      {"jti", "fake-4"},
      {"identifier", "777"},
      {"given_name", "Test"},
      {"family_name", "User"},
      {"name", "Test User"},
      {"email", "dana@example.org"},
      {"sub", "dana@example.org"},
      {"sub_type", "user"},
      {"account", {{"valid", true}, {"bss", "acc-guid"}, {"ims", "777"}}},
      {"iat", 1576664430},
      {"exp", 1576668030},
      {"iss", "https://iam.fake.example/identity"},
      {"grant_type", "refresh_token"},
      {"scope", "openid"},
  };
  EXPECT_EQ(MakeAccessToken(who, 4), MakeJwt(claims));
  EXPECT_NE(MakeAccessToken(who, 4), MakeAccessToken(who, 5));
}

TEST(HostConfigTest, WritesTheLoggedInUsersConfiguration) {
  TempDir dir;
  HostLogin login;
  login.access_token = "a.b.c";
  login.iam_endpoint = "http://127.0.0.1:1";
  login.locale = "de_DE";
  const auto path = WriteHostConfig(dir / "home", login);
  EXPECT_EQ(path, dir / "home" / "config.json");
  EXPECT_EQ(ReadFile(path), R"({
  "Account": {
    "GUID": "0f3c5a9e7d2b4c61a8e0b1d2c3f4a5b6",
    "Name": "Example Account",
    "Owner": "owner@example.com"
  },
  "CloudType": "public",
  "IAMEndpoint": "http://127.0.0.1:1",
  "IAMRefreshToken": "fake-refresh-0",
  "IAMToken": "Bearer a.b.c",
  "Locale": "de_DE"
})");
}

TEST(HostConfigTest, DefaultTokenIsTheFirstTokenOfItsIdentity) {
  HostLogin login;
  login.identity.email = "someone@example.org";
  EXPECT_EQ(HostConfigJson(login)["IAMToken"], "Bearer " + MakeAccessToken(login.identity, 0));
}

}  // namespace
}  // namespace wd::testing
