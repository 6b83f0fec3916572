// Tests of token claims decoding.
#include "kit/config/token_info.hpp"

#include <gtest/gtest.h>

namespace kit::config {
namespace {

// Return text in base64url without padding, as tokens carry their parts.
std::string Base64URL(std::string_view text) {
  // Each character sits at its 6-bit value, matching value_of in DecodeBase64URL.
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  std::size_t i = 0;
  // Going through unsigned char stops bytes of 0x80 and above, such as "\xff" below, from
  // sign-extending into the group.
  auto byte = [&](std::size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(text[k])); };
  // Each full three-byte group becomes four characters.
  for (; i + 2 < text.size(); i += 3) {
    unsigned group = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
    for (int shift : {18, 12, 6, 0}) out += kAlphabet[(group >> shift) & 63];
  }
  // One leftover byte gives two characters: "a" (0x61) becomes "YQ". DecodeClaims then adds "==".
  if (text.size() - i == 1) {
    unsigned group = byte(i) << 16;
    out += kAlphabet[(group >> 18) & 63];
    out += kAlphabet[(group >> 12) & 63];
  } else if (text.size() - i == 2) {
    unsigned group = (byte(i) << 16) | (byte(i + 1) << 8);
    for (int shift : {18, 12, 6}) out += kAlphabet[(group >> shift) & 63];
  }
  return out;
}

// Only the middle part is decoded, so the fixed header and signature parts just fill the
// three-part shape.
std::string Token(std::string_view payload_json) {
  return "Bearer eyJhbGciOiJSUzI1NiJ9." + Base64URL(payload_json) + ".c2lnbmF0dXJl";
}

// The extra member inside "account" and the "unknown" claim must not stop decoding.
TEST(TokenInfoTest, DecodesEveryIAMClaim) {
  IAMTokenInfo info = NewIAMTokenInfo(Token(R"({
    "iam_id": "NCid-1", "id": "id-1", "realmid": "NCid", "identifier": "ident",
    "given_name": "Ada", "family_name": "Lovelace", "name": "Ada Lovelace", "email": "ada@example.com",
    "account": {"bss": "bss-1", "ims": "1234", "valid": true, "extra": [1]},
    "sub": "ada@example.com", "sub_type": "ServiceId", "iss": "https://iam.example/identity",
    "grant_type": "password", "scope": "openid", "exp": 1700000000, "unknown": {"a": 1}})"));
  IAMTokenInfo want;
  want.IAMID = "NCid-1";
  want.ID = "id-1";
  want.RealmID = "NCid";
  want.Identifier = "ident";
  want.Firstname = "Ada";
  want.Lastname = "Lovelace";
  want.Fullname = "Ada Lovelace";
  want.UserEmail = "ada@example.com";
  want.Accounts = {"bss-1", "1234", true};
  want.Subject = "ada@example.com";
  want.SubjectType = "ServiceId";
  want.Issuer = "https://iam.example/identity";
  want.GrantType = "password";
  want.Scope = "openid";
  // "exp" is whole seconds since the epoch, turned into a TimePoint.
  want.Expiry = TimePoint(std::chrono::seconds(1700000000));
  EXPECT_EQ(info, want);
}

TEST(TokenInfoTest, DecodesUAAClaims) {
  UAATokenInfo info = NewUAATokenInfo(
      Token(R"({"user_name": "ada", "email": "ada@cf.example", "user_id": "u-1", "exp": 5})"));
  EXPECT_EQ(info, (UAATokenInfo{"ada", "ada@cf.example", "u-1", TimePoint(std::chrono::seconds(5))}));
}

// Each case runs through both decoders, and an empty want means the token yields no claims.
// "length leaving 1 over 4" has a 5-character payload, so no padding is added and decoding fails.
// "padding in the middle" puts '=' outside the final group.
TEST(TokenInfoTest, EmailClaimAcrossPayloadShapes) {
  struct Case {
    const char* name;
    std::string token;
    std::string want;
  };
  const Case cases[] = {
      // Payloads written out in base64url: they use "-" and "_" and need 0, 1 and 2 padding characters.
      {"minus and underscore", "Bearer h.eyJlbWFpbCI6Ing_Pz4-QHguZXhhbXBsZSJ9.s", "x?\?>>@x.example"},
      {"two padding characters", "Bearer h.eyJlbWFpbCI6In4_PkB4LmV4YW1wbGUifQ.s", "~?>@x.example"},
      {"one padding character", "Bearer h.eyJlbWFpbCI6ImE_Pn5AeC5leGFtcGxlIn0.s", "a?>~@x.example"},
      {"padding already present", "h.eyJlbWFpbCI6ImE_Pn5AeC5leGFtcGxlIn0=.s", "a?>~@x.example"},
      {"no type word", "h." + Base64URL(R"({"email":"a@b"})") + ".s", "a@b"},
      {"more than three parts", "h." + Base64URL(R"({"email":"a@b"})") + ".s.extra", "a@b"},
      {"keys match without regard to case", Token(R"({"EMAIL":"a@b"})"), "a@b"},
      {"null claim", Token(R"({"email":null,"account":null})"), ""},
      {"two parts", "Bearer h." + Base64URL(R"({"email":"a@b"})"), ""},
      {"empty token", "", ""},
      {"standard alphabet is not base64url", "h.eyJlbWFpbCI6Ing/Pz4+QHguZXhhbXBsZSJ9.s", ""},
      {"length leaving 1 over 4", "h.eyJlb.s", ""},
      {"garbage", "h.!!!!.s", ""},
      {"padding in the middle", "h.eyJl=mFp.s", ""},
      {"payload not JSON", "h." + Base64URL("not json") + ".s", ""},
      {"payload not an object", "h." + Base64URL(R"(["a@b"])") + ".s", ""},
      {"payload invalid UTF-8", "h." + Base64URL("{\"email\":\"\xff\"}") + ".s", ""},
      {"email of the wrong type", Token(R"({"email": 5})"), ""},
      {"other claim of the wrong type",
       Token(R"({"email": "a@b", "account": {"ims": 1234}, "user_name": 5})"), ""},
      {"exp not an integer", Token(R"({"email": "a@b", "exp": 1.5})"), ""},
  };
  // SCOPED_TRACE labels any failure with the case name, because the loop shares one test.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NewIAMTokenInfo(c.token).UserEmail, c.want);
    EXPECT_EQ(NewUAATokenInfo(c.token).Email, c.want);
  }
}

// One claim of the wrong type drops the well-formed "iam_id" and "email" too, since DecodeClaims
// returns a fresh record.
TEST(TokenInfoTest, AWrongTypeLeavesNoClaimsAtAll) {
  IAMTokenInfo info = NewIAMTokenInfo(Token(R"({"iam_id": "NCid-1", "email": "a@b", "sub_type": ["x"]})"));
  EXPECT_EQ(info, IAMTokenInfo{});
}

// The test expects "exp" values at the 64-bit limits to clamp to the TimePoint range instead of
// overflowing.
TEST(TokenInfoTest, ExpiryBeyondTheClockRangeIsClamped) {
  EXPECT_EQ(NewUAATokenInfo(Token(R"({"exp": 9223372036854775807})")).Expiry, TimePoint::max());
  EXPECT_EQ(NewUAATokenInfo(Token(R"({"exp": -9223372036854775808})")).Expiry, TimePoint::min());
}

// "-_-_" is 62, 63, 62, 63, giving the group 0xFBFFBF and the bytes fb ff bf. "YQ==YQ==" fails
// because only the last group may carry padding.
TEST(TokenInfoTest, Base64URLDecoding) {
  EXPECT_EQ(DecodeBase64URL("YQ=="), std::optional<std::string>("a"));
  EXPECT_EQ(DecodeBase64URL("YWI="), std::optional<std::string>("ab"));
  EXPECT_EQ(DecodeBase64URL("-_-_"), std::optional<std::string>("\xfb\xff\xbf"));
  EXPECT_EQ(DecodeBase64URL(""), std::optional<std::string>(""));
  EXPECT_EQ(DecodeBase64URL("YQ"), std::nullopt);
  EXPECT_EQ(DecodeBase64URL("Y==="), std::nullopt);
  EXPECT_EQ(DecodeBase64URL("YQ==YQ=="), std::nullopt);
  EXPECT_EQ(DecodeBase64URL("+/+/"), std::nullopt);
}

}  // namespace
}  // namespace kit::config
