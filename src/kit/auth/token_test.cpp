// Tests of the token service client: the grant request on the wire, the answer, and how failures
// are classified.
#include "kit/auth/token.hpp"

#include <gtest/gtest.h>

#include "kit/auth/errors.hpp"
#include "kit/base/environment.hpp"
#include "kit/rest/client.hpp"
#include "support/fake_transport.hpp"
#include "support/translations.hpp"

namespace kit::auth {
namespace {

using wd::testing::FakeTransport;

// TestConfig leaves TokenEndpoint empty, so GetToken falls back to IAMEndpoint +
// "/identity/token". It sets a distinct UAA pair so a test can tell whether the UAA identity
// reached the form.
Config TestConfig() {
  Config config;
  config.IAMEndpoint = "https://iam.example";
  config.ClientID = "id";
  config.ClientSecret = "secret";
  config.UAAClientID = "uaa-id";
  config.UAAClientSecret = "uaa-secret";
  return config;
}

TEST(GetTokenTest, SendsTheGrantAsAFormWithBasicClientAuthentication) {
  struct Case {
    const char* name;
    std::string token_endpoint;
    std::vector<std::string> response_types;
    std::string url;
    std::string body;
  };
  // The refresh token "r/x y" checks form encoding: '/' becomes %2F and the space becomes '+'. No
  // response types yields response_type=cloud_iam. "uaa" appends uaa_client_id and
  // uaa_client_secret, and the "," joining the types appears as %2C. A type list without "uaa"
  // sends no UAA fields.
  const Case kCases[] = {
      {"refresh grant", "", {}, "https://iam.example/identity/token",
       "grant_type=refresh_token&refresh_token=r%2Fx+y&response_type=cloud_iam"},
      {"token endpoint wins", "https://other.example/t", {}, "https://other.example/t",
       "grant_type=refresh_token&refresh_token=r%2Fx+y&response_type=cloud_iam"},
      {"uaa response type adds the uaa client", "", {"uaa", "cloud_iam"}, "https://iam.example/identity/token",
       "grant_type=refresh_token&refresh_token=r%2Fx+y&response_type=uaa%2Ccloud_iam&uaa_client_id=uaa-id&"
       "uaa_client_secret=uaa-secret"},
      {"other response types only", "", {"delegated_refresh_token"}, "https://iam.example/identity/token",
       "grant_type=refresh_token&refresh_token=r%2Fx+y&response_type=delegated_refresh_token"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    FakeTransport http;
    // A minimal valid token answer lets GetToken succeed, so the test inspects only the request
    // that was sent.
    http.Respond(200, R"({"access_token":"a","token_type":"Bearer"})");
    rest::Client client(http);
    Config config = TestConfig();
    config.TokenEndpoint = c.token_endpoint;
    TokenClient tokens(config, client);
    // The option lambda captures types by reference. RefreshTokenRequest applies its options
    // before it returns, so this local outlives every use.
    const std::vector<std::string> types = c.response_types;
    Result<Token> token = tokens.GetToken(
        RefreshTokenRequest("r/x y", {[&types](TokenRequest& r) { r.SetResponseType(types); }}));
    ASSERT_TRUE(token.ok()) << token.error().Text();
    // Exactly one request is expected: a successful exchange is not repeated.
    ASSERT_EQ(http.requests.size(), 1u);
    const rest::HttpRequest& sent = http.requests[0];
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.url, c.url);
    // Every case expects the same Authorization value. Neither the token endpoint nor the response
    // types change the client authentication.
    EXPECT_EQ(sent.headers, (rest::Headers{{"Authorization", "Basic aWQ6c2VjcmV0"},
                                           {"Content-Type", "application/x-www-form-urlencoded"},
                                           {"Accept", "application/json"}}));
    EXPECT_EQ(sent.body, c.body);
  }
}

TEST(DecodeTokenTest, ReadsEveryMemberAndIgnoresUnknownOnes) {
  // "expiration" fills Expiry. "expires_in" and the nested object are unknown members and are
  // skipped. The negative ims_user_id shows that IMSUserID is read as a signed integer.
  Result<Token> token = DecodeToken(R"({"access_token":"acc","refresh_token":"ref","token_type":"Bearer",
      "scope":"ibm openid","expiration":1700000000,"uaa_token":"u","uaa_refresh_token":"ur",
      "ims_user_id":-42,"ims_token":"ims","expires_in":3600,"nested":{"a":[1]}})");
  ASSERT_TRUE(token.ok()) << token.error().Text();
  Token expected{"acc", "ref", "Bearer", "ibm openid", 1700000000, "u", "ur", -42, "ims"};
  EXPECT_EQ(*token, expected);

  // A JSON null yields a default-constructed Token, not an error.
  Result<Token> null_token = DecodeToken("null");
  ASSERT_TRUE(null_token.ok());
  EXPECT_EQ(*null_token, Token{});
}

TEST(DecodeTokenTest, RejectsTextThatIsNotATokenDocument) {
  // The bodies are, in order: an unterminated object, a string member given a number, Expiry given
  // a string, Expiry given a fraction, an ims_user_id beyond the signed 64-bit range, a top-level
  // array, and bytes that are not valid UTF-8.
  const char* kBodies[] = {"{", R"({"access_token": 5})", R"({"expiration": "soon"})", R"({"expiration": 1.5})",
                           R"({"ims_user_id": 18446744073709551615})", "[1]", "\xff\xfe"};
  for (const char* body : kBodies) {
    SCOPED_TRACE(body);
    EXPECT_FALSE(DecodeToken(body).ok());
  }
}

TEST(ClassifyTest, TellsTheTokenServiceFailuresApart) {
  wd::testing::ScopedFilledT kit_t;
  enum Kind { kInvalidToken, kExternal, kServer, kErrorResponse, kEmptyBody };
  struct Case {
    const char* name;
    int status;
    std::string body;
    Kind kind;
    std::string text;
  };
  // The classification depends only on errorCode, never on the status. For HVNIM0407E a non-empty
  // errorDetails replaces errorMessage. HVNIM0400E reports the requirements' code and error. Other
  // codes become ServerError and keep the status. A body that is not an APIError with a string
  // code stays an ErrorResponse that carries the raw body. An empty 200 body fails before any
  // classification.
  const Case kCases[] = {
      {"rejected refresh token, message only", 400,
       R"({"errorCode": "HVNIM0407E", "errorMessage": "m", "errorDetails": ""})", kInvalidToken, "Invalid token: m"},
      {"rejected refresh token, details win", 400,
       R"({"errorCode": "HVNIM0407E", "errorMessage": "m", "errorDetails": "d"})", kInvalidToken, "Invalid token: d"},
      {"status plays no part", 500, R"({"errorCode": "HVNIM0407E", "errorMessage": "gone"})", kInvalidToken,
       "Invalid token: gone"},
      {"external authentication", 400,
       R"({"errorCode": "HVNIM0400E", "errorMessage": "x", "requirements": {"code": "HVNIM0511E", "error": "mfa"}})",
       kExternal, "External authentication failed. Error code: HVNIM0511E, message: mfa"},
      {"other code", 503, R"({"errorCode": "HVNIM0002E", "errorMessage": "down", "errorDetails": ""})", kServer,
       "Remote server error. Status code: 503, error code: HVNIM0002E, message: down"},
      {"not JSON", 500, "<html>oops</html>", kErrorResponse,
       "Error response from server. Status code: 500; message: <html>oops</html>"},
      {"JSON without a code", 400, R"({"errorMessage": "no code"})", kErrorResponse,
       R"(Error response from server. Status code: 400; message: {"errorMessage": "no code"})"},
      {"code of the wrong type", 400, R"({"errorCode": 407})", kErrorResponse,
       R"(Error response from server. Status code: 400; message: {"errorCode": 407})"},
      {"empty success body", 200, "", kEmptyBody, "empty response body"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    FakeTransport http;
    http.Respond(c.status, c.body);
    rest::Client client(http);
    TokenClient tokens(TestConfig(), client);
    Result<Token> token = tokens.GetToken(RefreshTokenRequest("r"));
    ASSERT_FALSE(token.ok());
    const Error& error = token.error();
    EXPECT_EQ(error.Text(), c.text);
    // The text alone could match by accident, so the switch also checks the error's type.
    switch (c.kind) {
      case kInvalidToken: EXPECT_TRUE(error.Is<InvalidTokenError>()); break;
      case kExternal: EXPECT_TRUE(error.Is<ExternalAuthenticationError>()); break;
      case kServer: EXPECT_TRUE(error.Is<ServerError>()); break;
      case kErrorResponse: EXPECT_TRUE(error.Is<rest::ErrorResponse>()); break;
      case kEmptyBody: EXPECT_TRUE(error.Is<rest::EmptyResponseBodyError>()); break;
    }
  }
}

TEST(ClassifyTest, PassesTransportFailuresAndUndecodableAnswersOnUnchanged) {
  FakeTransport http;
  // The fake transport hands out its queued outcomes in order: the first GetToken gets the
  // timeout, and the second gets a 200 whose JSON is cut off.
  http.Fail(rest::TransportFailure::kTimeout, "operation timed out").Respond(200, "{\"access_token\": [");
  rest::Client client(http);
  TokenClient tokens(TestConfig(), client);

  Result<Token> timed_out = tokens.GetToken(RefreshTokenRequest("r"));
  ASSERT_FALSE(timed_out.ok());
  ASSERT_TRUE(timed_out.error().Is<rest::TransportError>());
  // A transport failure keeps its own type, failure kind and text, because ClassifyIAMError
  // reshapes only ErrorResponses.
  EXPECT_EQ(timed_out.error().As<rest::TransportError>()->failure(), rest::TransportFailure::kTimeout);
  EXPECT_EQ(timed_out.error().Text(), "operation timed out");

  Result<Token> garbled = tokens.GetToken(RefreshTokenRequest("r"));
  ASSERT_FALSE(garbled.ok());
  // The truncated JSON fails in DecodeToken, after a successful status. It must not be reported as
  // a server error response.
  EXPECT_FALSE(garbled.error().Is<rest::ErrorResponse>());
}

TEST(DefaultConfigTest, TakesTheClientIdentityFromTheEnvironmentWhenSet) {
  // With both variables set, they replace the built-in IAM pair. The endpoints stay empty whatever
  // the environment holds.
  MapEnvironment env({{"WD_IAM_CLIENT_ID", "env-id"}, {"WD_IAM_CLIENT_SECRET", "env-secret"}});
  const Config config = DefaultConfig(env);
  EXPECT_EQ(config.ClientID, "env-id");
  EXPECT_EQ(config.ClientSecret, "env-secret");
  EXPECT_EQ(config.IAMEndpoint, "");
  EXPECT_EQ(config.TokenEndpoint, "");
  EXPECT_EQ(BasicAuthorization(config.ClientID, config.ClientSecret), "Basic ZW52LWlkOmVudi1zZWNyZXQ=");
}

TEST(Base64Test, EncodesWithPadding) {
  // RFC 4648 section 10 test vectors.
  const std::pair<const char*, const char*> kCases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
                                                        {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
                                                        {"foobar", "Zm9vYmFy"}};
  for (const auto& [in, out] : kCases) {
    SCOPED_TRACE(in);
    EXPECT_EQ(Base64Encode(in), out);
  }
  // The explicit length keeps the embedded NUL. Three bytes fill one whole group, so the result
  // has four characters and no padding.
  EXPECT_EQ(Base64Encode(std::string("\xff\xfe\x00", 3)), "//4A");
}

}  // namespace
}  // namespace kit::auth
