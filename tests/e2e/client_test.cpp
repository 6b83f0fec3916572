// The API client as users meet it through a command: the standard headers, the endpoint's scheme,
// TLS verification, connection and time-out failures, and the token refresh after a 401 answer
// with its token-service failures.
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>

#include <nlohmann/json.hpp>

#include "e2e/service_e2e.hpp"

namespace wd::testing {
namespace {

using fake::Answer;
using fake::FakeService;
using fake::JsonAnswer;
using fake::Mode;
using fake::Scheme;
using fake::TokenFailure;

const nlohmann::json kGateway = {{"id", "gw-1"}, {"name", "branch"}, {"created_at", "2019-12-18T10:20:30Z"},
                                 {"global", false}, {"metered", false}};
const std::string kGatewayOut =
    "{\n"
    "    \"created_at\": \"2019-12-18T10:20:30.000Z\",\n"
    "    \"global\": false,\n"
    "    \"id\": \"gw-1\",\n"
    "    \"metered\": false,\n"
    "    \"name\": \"branch\"\n"
    "}";
const std::vector<std::string> kShowGateway = {"gateway", "gw-1"};
const std::vector<std::string> kShowGatewayJson = {"gateway", "gw-1", "--output", "json"};
const std::string kAnnouncement = "Listing Gateway for GatewayID:gw-1" + std::string(kAs) + "\n";

const std::string kTokenForm = "grant_type=refresh_token&refresh_token=fake-refresh-0&response_type=cloud_iam";

std::string LoginExpired() { return "\nYour login state has expired. Use 'norvcloud' to relogin and try again.\n"; }

std::string RefreshFailed(const std::string& reason) {
  return "\nAuthentication failed. Unable to refresh auth token: " + reason + ". Try again later.\n";
}

// The text of the 401 answer's error document, as shown when a second 401 reaches the reader.
const std::string kUnauthorizedText =
    "Error code: not_authorized\nError message: The access token is missing, invalid or expired.\n"
    "Error target name: Authorization, type: header\nTrace ID: fake-trace\n";

// The headers a service request carries besides the body's, in a fixed order for comparison. The
// User-Agent value ends with a blank, but blanks at the end of a header line are optional white
// space that the fake's HTTP parser drops, so only the words before it can be compared here.
std::vector<std::pair<std::string, std::string>> StandardHeaders(const fake::RecordedRequest& r) {
  std::string agent = r.Header("User-Agent");
  while (!agent.empty() && agent.back() == ' ') agent.pop_back();
  std::vector<std::pair<std::string, std::string>> headers = {{"Accept", r.Header("Accept")},
                                                              {"Authorization", r.Header("Authorization")},
                                                              {"Content-Type", r.Header("Content-Type")},
                                                              {"User-Agent", agent}};
  for (const std::string& value : r.HeaderValues("Accept-Language")) headers.emplace_back("Accept-Language", value);
  return headers;
}

TEST(ClientTest, ServiceRequestsCarryTheStandardHeaders) {
  // The system word names the system the plug-in runs on: the Windows build says so under Wine.
  const std::string user_agent = PluginUnderWine() ? "wd-cli 0.1.3 / windows" : "wd-cli 0.1.3 / linux";
  struct Case {
    std::string locale;
    std::string full;
    std::string language;
  };
  for (const Case& c : {Case{"en_US", "en-US", "en"}, Case{"de_DE", "de-DE", "de"}}) {
    SCOPED_TRACE(c.locale);
    HostLogin login;
    login.locale = c.locale;
    LoggedInHost host(login);
    FakeService fake;
    ASSERT_TRUE(fake.Start(Mode::kScripted));
    fake.Stub("GET", "/v1/gateways/gw-1", JsonAnswer(200, kGateway));
    EXPECT_EQ(RunWithoutStdin(kShowGatewayJson, host.Env(fake)), (RunResult{0, kGatewayOut, ""}));
    const auto requests = fake.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(StandardHeaders(requests[0]),
              (std::vector<std::pair<std::string, std::string>>{{"Accept", "application/json"},
                                                                {"Authorization", DefaultAuthorization()},
                                                                {"Content-Type", "application/json"},
                                                                {"User-Agent", user_agent},
                                                                {"Accept-Language", c.full},
                                                                {"Accept-Language", c.language}}));
  }
}

TEST(ClientTest, TlsVerificationAndTheEndpointScheme) {
  struct Case {
    const char* name;
    bool ssl_disabled;
    bool endpoint_with_scheme;
    bool reaches_service;
  };
  const Case cases[] = {
      {"self-signed certificate refused", false, true, false},
      {"verification switched off by the host", true, true, true},
      // An endpoint without a scheme is reached over HTTPS.
      {"endpoint without scheme", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.reaches_service && PluginUnderWine()) {
      std::cout << "[  SKIPPED ] " << c.name
                << ": Schannel under Wine accepts the fake's self-signed certificate even with verification on\n";
      continue;
    }
    nlohmann::json config = HostConfigJson(HostLogin{});
    if (c.ssl_disabled) config["SSLDisabled"] = true;
    LoggedInHost host;
    WriteHostConfig(host.Dir().Path(), config);
    FakeService fake;
    ASSERT_TRUE(fake.Start(Mode::kScripted, Scheme::kHttps));
    fake.Stub("GET", "/v1/gateways/gw-1", JsonAnswer(200, kGateway));
    auto env = host.Env(fake);
    if (!c.endpoint_with_scheme) env["NORVCLOUD_WD_API_ENDPOINT"] = fake.EndpointHost();
    const RunResult expected =
        c.reaches_service
            ? RunResult{0, kGatewayOut, ""}
            : RunResult{1,
                        Failed("Received invalid SSL certificate from 127.0.0.1:" + std::to_string(fake.Port()) +
                               " - unknown authority"),
                        ""};
    EXPECT_EQ(RunWithoutStdin(kShowGatewayJson, env), expected);
    EXPECT_EQ(Sent(fake).size(), c.reaches_service ? 1u : 0u);
  }
}

TEST(ClientTest, RefusedConnectionGivesTheProxyTip) {
  LoggedInHost host;
  FakeService fake;
  ASSERT_TRUE(fake.Start(Mode::kScripted));
  const auto env = host.Env(fake);
  fake.Stop();  // nothing listens on the port any more
  RunResult r = RunWithoutStdin(kShowGateway, env);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, "");
  const std::string head = kAnnouncement +
                           "FAILED\nTIP: If you are behind a firewall and require an HTTP proxy, verify the "
                           "https_proxy environment variable is correctly set. Else, check your network connection.\n";
  ASSERT_EQ(r.out.rfind(head, 0), 0u) << r.out;
  // Then the transport's own text of the failure, on one line, and the empty line.
  const std::string transport = r.out.substr(head.size());
  EXPECT_GT(transport.size(), 2u);
  EXPECT_EQ(transport.find('\n'), transport.size() - 2) << transport;
}

TEST(ClientTest, SlowServiceTimesOut) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    int configured_timeout;  // "HTTPTimeout" of the host file, 0 for none
  };
  const Case cases[] = {
      {"NORVCLOUD_HTTP_TIMEOUT", {{"NORVCLOUD_HTTP_TIMEOUT", "1"}}, 0},
      {"HALVANE_HTTP_TIMEOUT", {{"HALVANE_HTTP_TIMEOUT", "1"}}, 0},
      {"a variable that is no number falls back to the host setting", {{"NORVCLOUD_HTTP_TIMEOUT", "abc"}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    nlohmann::json config = HostConfigJson(HostLogin{});
    if (c.configured_timeout != 0) config["HTTPTimeout"] = c.configured_timeout;
    LoggedInHost host;
    WriteHostConfig(host.Dir().Path(), config);
    FakeService fake;
    ASSERT_TRUE(fake.Start(Mode::kScripted));
    fake.Stub("GET", "/v1/gateways/gw-1", JsonAnswer(200, kGateway));
    // Far longer than the time limit; stopping the fake cuts the stall short.
    fake.StallRequests(std::chrono::seconds(30));
    auto env = host.Env(fake);
    env.insert(c.env.begin(), c.env.end());
    EXPECT_EQ(RunWithoutStdin(kShowGateway, env),
              (RunResult{1, kAnnouncement + Failed("Timed out trying to connect to Norv Cloud WD services."), ""}));
  }
}

// The token service's answers to a refresh after the service's first 401.
TEST(ClientTest, RefreshAfterA401) {
  struct Case {
    const char* name;
    Answer token_answer;
    std::vector<Answer> later;  // the service's answers after the refresh
    RunResult expected;
    bool stored;  // the new token pair is in the host file afterwards
  };
  const std::string new_access = MakeAccessToken(TokenIdentity{}, 1);
  const Case cases[] = {
      {"refreshed, then served", fake::TokenAnswer(new_access, "fake-refresh-1"), {JsonAnswer(200, kGateway)},
       {0, kGatewayOut, ""}, true},
      {"refresh token rejected", fake::TokenErrorAnswer(TokenFailure{}), {},
       {1, Failed(LoginExpired()), ""}, false},
      {"refresh token rejected, details given",
       fake::TokenErrorAnswer(TokenFailure{400, "HVNIM0407E", "m", "The refresh token has expired.", "", ""}), {},
       {1, Failed(LoginExpired()), ""}, false},
      {"another token service error",
       fake::TokenErrorAnswer(TokenFailure{500, "BXNIM0999E", "m", "Token store down", "", ""}), {},
       {1, Failed(RefreshFailed("Remote server error. Status code: 500, error code: BXNIM0999E, message: Token store down")),
        ""},
       false},
      {"external authentication required",
       fake::TokenErrorAnswer(TokenFailure{400, "HVNIM0400E", "m", "d", "BXNIM0415E", "Additional verification needed"}),
       {},
       {1,
        Failed(RefreshFailed(
            "External authentication failed. Error code: BXNIM0415E, message: Additional verification needed")),
        ""},
       false},
      {"token service answers no error document", Answer{502, {{"Content-Type", "text/plain"}}, "bad gateway", {}}, {},
       {1, Failed(RefreshFailed("Error response from server. Status code: 502; message: bad gateway")), ""}, false},
      // The retry is not refreshed again: its 401 goes to the reader like any other answer.
      {"second 401", fake::TokenAnswer(new_access, "fake-refresh-1"), {fake::UnauthorizedAnswer()},
       {1, Failed(kUnauthorizedText), ""}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoggedInHost host;
    const auto config_before = ReadFile(host.ConfigFile());
    FakeService fake;
    ASSERT_TRUE(fake.Start(Mode::kScripted));
    fake.StubUnauthorizedOnce("GET", "/v1/gateways/gw-1");
    for (const Answer& answer : c.later) fake.Stub("GET", "/v1/gateways/gw-1", answer);
    fake.Stub("POST", "/identity/token", c.token_answer);
    const std::vector<std::string> args = c.expected.exit_status == 0 ? kShowGatewayJson : kShowGateway;
    RunResult expected = c.expected;
    if (expected.exit_status != 0) expected.out = kAnnouncement + expected.out;
    EXPECT_EQ(RunWithoutStdin(args, host.Env(fake)), expected);

    std::vector<SentRequest> sent = {{"GET", "/v1/gateways/gw-1?version=2019-12-18", ""},
                                     {"POST", "/identity/token", kTokenForm}};
    if (!c.later.empty()) sent.push_back({"GET", "/v1/gateways/gw-1?version=2019-12-18", ""});
    EXPECT_EQ(Sent(fake), sent);
    const auto requests = fake.Requests();
    ASSERT_EQ(requests.size(), sent.size());
    EXPECT_EQ(requests[0].Header("Authorization"), DefaultAuthorization());
    EXPECT_EQ(requests[1].Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[1].Header("Accept"), "application/json");
    EXPECT_EQ(requests[1].Header("Authorization").rfind("Basic ", 0), 0u) << requests[1].Header("Authorization");
    if (requests.size() == 3) {
      EXPECT_EQ(requests[2].Header("Authorization"), "Bearer " + new_access);
    }

    if (c.stored) {
      const auto config = nlohmann::json::parse(ReadFile(host.ConfigFile()).value_or(""), nullptr, false);
      EXPECT_EQ(config.value("IAMToken", ""), "Bearer " + new_access);
      EXPECT_EQ(config.value("IAMRefreshToken", ""), "fake-refresh-1");
    } else {
      EXPECT_EQ(ReadFile(host.ConfigFile()), config_before);
    }
  }
}

TEST(ClientTest, TokenServiceAddress) {
  struct Case {
    const char* name;
    bool iam_endpoint_variable;     // IAM_ENDPOINT names the second fake
    std::string host_iam_endpoint;  // "IAMEndpoint" of the host file; "{service}" stands for the service fake
    std::string token_path;         // where the token request arrives, empty for none
    RunResult expected;
  };
  const std::string new_access = MakeAccessToken(TokenIdentity{}, 1);
  const Case cases[] = {
      {"IAM_ENDPOINT wins over the host file", true, "{service}", "/identity/token", {0, kGatewayOut, ""}},
      {"host file", false, "{service}", "/identity/token", {0, kGatewayOut, ""}},
      // Plain concatenation: a base ending in "/" gives a double slash.
      {"host file with a trailing slash", false, "{service}/", "//identity/token", {0, kGatewayOut, ""}},
      {"no token service at all", false, "", "",
       {1, kAnnouncement + Failed(RefreshFailed("IAM endpoint is not set")), ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeService service;
    FakeService token_service;
    ASSERT_TRUE(service.Start(Mode::kScripted));
    ASSERT_TRUE(token_service.Start(Mode::kScripted));
    HostLogin login;
    if (c.host_iam_endpoint.rfind("{service}", 0) == 0) {
      login.iam_endpoint = service.BaseURL() + c.host_iam_endpoint.substr(9);
    }
    LoggedInHost host(login);
    auto env = host.Env(service);
    if (c.iam_endpoint_variable) {
      env["IAM_ENDPOINT"] = token_service.BaseURL();
    } else {
      env.erase("IAM_ENDPOINT");
    }
    FakeService& answering = c.iam_endpoint_variable ? token_service : service;
    if (!c.token_path.empty()) answering.Stub("POST", c.token_path, fake::TokenAnswer(new_access, "fake-refresh-1"));
    service.StubUnauthorizedOnce("GET", "/v1/gateways/gw-1");
    service.Stub("GET", "/v1/gateways/gw-1", JsonAnswer(200, kGateway));

    EXPECT_EQ(RunWithoutStdin(c.expected.exit_status == 0 ? kShowGatewayJson : kShowGateway, env), c.expected);

    const SentRequest get = {"GET", "/v1/gateways/gw-1?version=2019-12-18", ""};
    std::vector<SentRequest> at_service = {get};
    std::vector<SentRequest> at_token_service;
    if (!c.token_path.empty()) {
      (c.iam_endpoint_variable ? at_token_service : at_service).push_back({"POST", c.token_path, kTokenForm});
      at_service.push_back(get);
    }
    EXPECT_EQ(Sent(service), at_service);
    EXPECT_EQ(Sent(token_service), at_token_service);
  }
}

}  // namespace
}  // namespace wd::testing
