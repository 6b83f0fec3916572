// A service and a token service that echo every request back into their errors, and a broken host
// file: no credential the plug-in holds reaches standard output, standard error or the trace.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "e2e/service_e2e.hpp"
#include "fake_service/echo_service.hpp"

namespace wd::testing {
namespace {

using fake::Answer;
using fake::EchoForm;
using fake::EchoPlan;
using fake::EchoService;
using fake::FakeService;
using fake::Mode;

const std::string kHidden = "[PRIVATE DATA HIDDEN]";

// Return the standard base64 text (RFC 4648 section 4, padded) of bytes.
std::string Base64(std::string_view bytes) {
  std::string text = Base64UrlEncode(bytes);
  for (char& c : text) {
    if (c == '-') c = '+';
    if (c == '_') c = '/';
  }
  while (text.size() % 4 != 0) text += '=';
  return text;
}

// The credentials of one run, each of which must appear in no output.
struct Canaries {
  std::string access_token = MakeAccessToken(TokenIdentity{}, 0);
  std::string refresh_token = "rt-canary-7f3a9c";
  std::string client_id = "wd-canary-client";
  std::string client_secret = "cs-canary-5e1b";
  std::string service_password = "url-canary-pw";
  std::string iam_password = "iam-canary-pw";

  // Everything to look for: the values and the encodings in which a request carries them.
  std::vector<std::string> All() const {
    return {access_token,     refresh_token,
            client_secret,    Base64(client_id + ":" + client_secret),
            service_password, Base64("wduser:" + service_password),
            iam_password,     Base64("iamuser:" + iam_password)};
  }
};

// A logged-in host whose refresh token and client identity are canaries, with both endpoints
// carrying a password in their user information and the trace going to a file.
class EchoedSecretsTest : public ::testing::Test {
 protected:
  EchoedSecretsTest() {
    HostLogin login;
    login.refresh_token = canaries_.refresh_token;
    WriteHostConfig(host_.Dir().Path(), login);
  }

  // The environment for a service at service_base and a token service at iam_base
  // ("http://127.0.0.1:PORT"); user information goes in after the scheme.
  std::map<std::string, std::string> Env(const std::string& service_base, const std::string& iam_base) const {
    auto env = host_.Env(service_base);
    env["NORVCLOUD_WD_API_ENDPOINT"] = WithUser(service_base, "wduser:" + canaries_.service_password);
    env["IAM_ENDPOINT"] = WithUser(iam_base, "iamuser:" + canaries_.iam_password);
    env["WD_IAM_CLIENT_ID"] = canaries_.client_id;
    env["WD_IAM_CLIENT_SECRET"] = canaries_.client_secret;
    env["NORVCLOUD_TRACE"] = TracePath().string();
    return env;
  }

  static std::string WithUser(const std::string& base, const std::string& userinfo) {
    return "http://" + userinfo + "@" + base.substr(std::string("http://").size());
  }

  std::filesystem::path TracePath() const { return host_.Dir() / "trace.log"; }

  std::string Trace() const { return ReadFile(TracePath()).value_or(""); }

  // Check that no canary is in the run's outputs or in the trace.
  void ExpectNoCanary(const RunResult& r) const {
    const std::string trace = Trace();
    EXPECT_NE(trace.find("REQUEST:"), std::string::npos);
    for (const std::string& canary : canaries_.All()) {
      SCOPED_TRACE(canary);
      EXPECT_EQ(r.out.find(canary), std::string::npos) << r.out;
      EXPECT_EQ(r.err.find(canary), std::string::npos) << r.err;
      EXPECT_EQ(trace.find(canary), std::string::npos) << trace;
    }
  }

  Canaries canaries_;
  LoggedInHost host_;
};

TEST_F(EchoedSecretsTest, EchoedRequestsShowNoCredential) {
  const std::vector<std::string> list = {"gateways"};
  const std::vector<std::string> show = {"gateway", "gw-1"};
  const std::vector<std::string> create = {"gateway-create",         "gw-new",      "--bgp-asn",       "64999",
                                           "--cross-connect-router", "xcr01.dal03", "--location-name", "dal03",
                                           "--speed-mbps",           "1000",        "--type",          "DEDICATED"};
  const std::vector<std::string> remove = {"gateway-delete", "gw-1", "-f"};
  struct Case {
    const char* name;
    EchoPlan plan;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"list, 400 as text", {400, 400, EchoForm::kPlainText}, list},
      {"list, 404 error document", {404, 400, EchoForm::kErrorDocument}, list},
      {"list, 500 header map", {500, 400, EchoForm::kHeaderMap}, list},
      {"show, 503 as text", {503, 400, EchoForm::kPlainText}, show},
      {"show, 500 error document", {500, 400, EchoForm::kErrorDocument}, show},
      {"create, 400 header map", {400, 400, EchoForm::kHeaderMap}, create},
      {"create, 422 error document", {422, 400, EchoForm::kErrorDocument}, create},
      {"delete, 500 as text", {500, 400, EchoForm::kPlainText}, remove},
      // The service refuses the token, so the plug-in refreshes it and reports the token service's answer.
      {"token service, 400 as text", {401, 400, EchoForm::kPlainText}, show},
      {"token service, 400 error document", {401, 400, EchoForm::kErrorDocument}, list},
      {"token service, external authentication", {401, 400, EchoForm::kRequirement}, show},
      {"token service, 500 header map", {401, 500, EchoForm::kHeaderMap}, create},
      {"token service, 503 as text", {401, 503, EchoForm::kPlainText}, remove},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(TracePath());
    EchoService echo;
    ASSERT_TRUE(echo.Start(c.plan));
    const RunResult r = RunWithoutStdin(c.args, Env(echo.BaseURL(), echo.BaseURL()));
    EXPECT_EQ(r.exit_status, 1);
    // The echo reached the user, with its credentials hidden.
    EXPECT_NE(r.out.find("FAILED\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Authorization"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(kHidden), std::string::npos) << r.out;
    EXPECT_NE(Trace().find("Failing with error: "), std::string::npos);
    ExpectNoCanary(r);
  }
}

// A transport failure names the URL: its user information is hidden, on the terminal and in the
// trace's failure line.
TEST_F(EchoedSecretsTest, UnreachableEndpointsShowNoPassword) {
  EchoService closed;
  ASSERT_TRUE(closed.Start({}));
  const std::string closed_base = closed.BaseURL();
  closed.Stop();  // nothing listens on the port any more
  EchoService echo;
  ASSERT_TRUE(echo.Start({.service_status = 401}));
  const std::string tip =
      "TIP: If you are behind a firewall and require an HTTP proxy, verify the https_proxy environment variable is "
      "correctly set. Else, check your network connection.\n";
  const std::string hidden_base = "http://" + kHidden + "@" + closed_base.substr(std::string("http://").size());
  struct Case {
    const char* name;
    std::string service_base;
    std::string iam_base;
    std::string head;  // stdout up to the transport's own text of the failure
  };
  const Case cases[] = {
      {"service", closed_base, echo.BaseURL(),
       "Listing Gateway for GatewayID:gw-1" + std::string(kAs) + "\nFAILED\n" + tip + "Get \"" + hidden_base +
           "/v1/gateways/gw-1?version=2019-12-18\": "},
      {"token service", echo.BaseURL(), closed_base,
       "Listing Gateway for GatewayID:gw-1" + std::string(kAs) +
           "\nFAILED\n\nAuthentication failed. Unable to refresh auth token: Post \"" + hidden_base +
           "/identity/token\": "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(TracePath());
    const RunResult r = RunWithoutStdin({"gateway", "gw-1"}, Env(c.service_base, c.iam_base));
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind(c.head, 0), 0u) << r.out;
    const std::string failure_line = "Failing with error:  " + c.head.substr(c.head.find("FAILED\n") + 7);
    EXPECT_NE(Trace().find(failure_line), std::string::npos) << Trace();
    ExpectNoCanary(r);
  }
}

// Exact texts of echoed credentials in the token service's and the service's errors.
TEST_F(EchoedSecretsTest, HiddenCredentialsInErrorTexts) {
  const std::string basic = "Basic " + Base64(canaries_.client_id + ":" + canaries_.client_secret);
  const std::string bearer = "Bearer " + canaries_.access_token;
  const std::string announce = "Listing Gateway for GatewayID:gw-1" + std::string(kAs) + "\n";
  struct Case {
    const char* name;
    Answer service_answer;
    std::optional<Answer> token_answer;  // with one, the service refuses the token first
    std::string message;                 // the text after "FAILED"
  };
  const Case cases[] = {
      {"token service echoes its form and the client's credentials", Answer{},
       Answer{400,
              {{"Content-Type", "text/plain"}},
              "POST /identity/token\nAuthorization: " + basic +
                  "\n\ngrant_type=refresh_token&refresh_token=" + canaries_.refresh_token + "&response_type=cloud_iam",
              {}},
       "\nAuthentication failed. Unable to refresh auth token: Error response from server. Status code: 400; "
       "message: POST /identity/token\nAuthorization: " +
           kHidden + "\n\ngrant_type=refresh_token&refresh_token=" + kHidden +
           "&response_type=cloud_iam. Try again later.\n"},
      {"token service error document with JSON members", Answer{},
       fake::TokenErrorAnswer({400, "BXNIM0418E", "m",
                               R"(got {"client_secret" : ")" + canaries_.client_secret + R"(", "refresh_token":")" +
                                   canaries_.refresh_token + R"("})",
                               "", ""}),
       "\nAuthentication failed. Unable to refresh auth token: Remote server error. Status code: 400, error code: "
       "BXNIM0418E, message: got {\"client_secret\":\"" +
           kHidden + "\", \"refresh_token\":\"" + kHidden + "\"}. Try again later.\n"},
      {"plain text with the bearer token",
       Answer{500, {{"Content-Type", "text/plain"}}, "denied: " + bearer + " (expired)", {}}, std::nullopt,
       "Error response from server. Status code: 500; description: denied: Bearer " + kHidden + " (expired)."},
      {"error document with a header map",
       fake::WderrorAnswer(403, "forbidden",
                           R"({"Authorization": ")" + bearer + R"(", "X-Auth-Token" : ")" + canaries_.access_token +
                               R"(", "Cookie": "sid=)" + canaries_.refresh_token + R"("})"),
       std::nullopt,
       WderrorText("forbidden", R"({"Authorization":")" + kHidden + R"(", "X-Auth-Token":")" + kHidden +
                                    R"(", "Cookie":")" + kHidden + R"("})")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(TracePath());
    FakeService fake;
    ASSERT_TRUE(fake.Start(Mode::kScripted));
    if (c.token_answer) {
      fake.StubUnauthorizedOnce("GET", "/v1/gateways/gw-1");
      fake.Stub("POST", "/identity/token", *c.token_answer);
    } else {
      fake.Stub("GET", "/v1/gateways/gw-1", c.service_answer);
    }
    const RunResult r = RunWithoutStdin({"gateway", "gw-1"}, Env(fake.BaseURL(), fake.BaseURL()));
    EXPECT_EQ(r, (RunResult{1, announce + Failed(c.message), ""}));
    // The trace line ends with the message's own line feed, or with one of its own.
    const std::string line = "Failing with error:  " + c.message + (c.message.ends_with("\n") ? "" : "\n");
    EXPECT_NE(Trace().find(line), std::string::npos) << Trace();
    ExpectNoCanary(r);
  }
}

// A host file that does not parse: the fault names the file, the line, the column and the kind of
// fault, and quotes none of the file, whose broken text here is a token.
TEST_F(EchoedSecretsTest, BrokenHostFileIsNotQuoted) {
  const std::string file = (host_.Dir() / "config.json").string();
  struct Case {
    const char* name;
    std::string content;
    std::string fault;  // after "cannot load FILE: invalid JSON: "
  };
  const Case cases[] = {
      {"token cut short",
       "{\n  \"IAMRefreshToken\": \"" + canaries_.refresh_token + "\",\n  \"IAMToken\": \"Bearer " +
           canaries_.access_token,
       "parse error at line 3, column " + std::to_string(23 + canaries_.access_token.size()) +
           ": syntax error while parsing value - invalid string: missing closing quote"},
      {"token broken by a line feed", "{\"IAMToken\": \"" + canaries_.access_token + "\n\", \"Locale\": \"en_US\"}",
       "parse error at line 1, column " + std::to_string(15 + canaries_.access_token.size()) +
           ": syntax error while parsing value - invalid string: control character U+000A (LF) must be escaped to "
           "\\u000A or \\n"},
      {"bad literal after a token", "{\"IAMToken\": \"" + canaries_.access_token + "\",\n \"Trace\": tru}",
       "parse error at line 2, column 14: syntax error while parsing value - invalid literal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteFile(file, c.content));
    const RunResult r = RunWithoutStdin({"gateways"}, host_.Env("http://127.0.0.1:9"));
    EXPECT_EQ(r, (RunResult{1, "", "configuration error: cannot load " + file + ": invalid JSON: " + c.fault + "\n"}));
    EXPECT_EQ(ReadFile(file), c.content);
  }
}

}  // namespace
}  // namespace wd::testing
