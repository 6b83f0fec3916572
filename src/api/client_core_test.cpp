// Tests of the API client core: URLs, headers, exchange options, network-error wording and the
// single token refresh after a 401.
#include "api/client_core.hpp"

#include <map>
#include <memory>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "kit/auth/errors.hpp"
#include "kit/trace/printer.hpp"
#include "support/api_harness.hpp"
#include "support/recording_printer.hpp"
#include "support/recording_sink.hpp"

namespace wd::api {
namespace {

using kit::rest::TransportFailure;
using testing::Harness;
using testing::RecordingPrinter;
using testing::RecordingSink;
using testing::ServiceHeaders;

// The text expected for the CLI name that the harness context reports.
constexpr char kLoginExpired[] = "\nYour login state has expired. Use 'norvcloud' to relogin and try again.\n";

// Cases to note: a base ending in "/" keeps the doubled slash, an absolute URL is left untouched
// even with "..", and without a getter the text stays relative.
TEST(FullURLTest, JoinsTheCleanedPathToTheBaseURL) {
  struct Case {
    const char* name;
    const char* base;  // nullptr: no base URL getter
    const char* text;
    const char* url;
  };
  const Case kCases[] = {
      {"no scheme gets https", "api.example/v1", "/gateways", "https://api.example/v1/gateways"},
      {"http is kept", "http://127.0.0.1:8080/v1", "/gateways", "http://127.0.0.1:8080/v1/gateways"},
      {"https is kept", "https://api.example/v1", "/gateways", "https://api.example/v1/gateways"},
      {"empty path", "api.example/v1", "", "https://api.example/v1/"},
      {"relative path", "api.example/v1", "gateways", "https://api.example/v1/gateways"},
      {"trailing slash", "api.example/v1", "/gateways/", "https://api.example/v1/gateways"},
      {"placeholders stay", "api.example/v1", "/gateways/{id}", "https://api.example/v1/gateways/{id}"},
      {"dots and repeated slashes", "api.example/v1", "//a/./b/../c//", "https://api.example/v1/a/c"},
      {"nothing above the root", "api.example/v1", "/../../x", "https://api.example/v1/x"},
      {"plain concatenation at the seam", "api.example/v1/", "/gateways", "https://api.example/v1//gateways"},
      {"absolute URL unchanged", "api.example/v1", "https://other.example/a/../b/", "https://other.example/a/../b/"},
      {"absolute http URL unchanged", "api.example/v1", "http://other.example", "http://other.example"},
      {"no getter", nullptr, "gateways/", "gateways/"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Harness h;
    // A null base becomes an empty URLGetter, which takes FullURL's no-base branch.
    APIClient client(h.context, h.deps(), c.base ? URLGetter([base = std::string(c.base)] { return base; }) : nullptr);
    EXPECT_EQ(client.FullURL(c.text), c.url);
  }
}

// HostOf drops the user information but keeps the port; isURL does not fold case.
TEST(HelpersTest, SmallTextFunctions) {
  EXPECT_EQ(cleanPath(""), "/");
  EXPECT_EQ(cleanPath("/"), "/");
  EXPECT_EQ(cleanPath("a/b/"), "/a/b");
  EXPECT_TRUE(isURL("http://x"));
  EXPECT_TRUE(isURL("https://x"));
  EXPECT_FALSE(isURL("HTTPS://x"));
  EXPECT_FALSE(isURL("ftp://x"));
  EXPECT_EQ(normalize("zh_Hans_CN"), "zh-Hans-CN");
  EXPECT_EQ(UserAgent(), testing::ExpectedUserAgent());
  EXPECT_EQ(HostOf("https://user:pw@api.example:8443/v1/x?y=1"), "api.example:8443");
  EXPECT_EQ(HostOf("https://api.example/v1"), "api.example");
  EXPECT_EQ(LoginExpiredText("norvcloud"), kLoginExpired);
}

TEST(GetTimeoutTest, EnvironmentThenTheContext) {
  using std::chrono::milliseconds;
  using std::chrono::seconds;
  struct Case {
    const char* name;
    std::map<std::string, std::string, std::less<>> vars;
    milliseconds expected;
  };
  // Expected values are in seconds unless "0" removes the limit. An unreadable value falls back to
  // the context's 60. NORVCLOUD_HTTP_TIMEOUT is read before HALVANE_HTTP_TIMEOUT, and "+9" is
  // accepted.
  const Case kCases[] = {
      {"context value", {}, seconds(60)},
      {"not a number", {{"NORVCLOUD_HTTP_TIMEOUT", "abc"}}, seconds(60)},
      {"zero removes the limit", {{"NORVCLOUD_HTTP_TIMEOUT", "0"}}, milliseconds(0)},
      {"NORVCLOUD wins", {{"NORVCLOUD_HTTP_TIMEOUT", "5"}, {"HALVANE_HTTP_TIMEOUT", "9"}}, seconds(5)},
      {"HALVANE alone", {{"HALVANE_HTTP_TIMEOUT", "+9"}}, seconds(9)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Harness h;
    // The context's time limit is given in seconds, which is why 60 is expected as seconds(60).
    h.context.http_timeout = 60;
    kit::MapEnvironment env(c.vars);
    EXPECT_EQ(getTimeout(env, h.context), c.expected);
  }
}

TEST(WrapNetworkErrorsTest, WordsCertificateAndConnectFailures) {
  // The tip is spelled out again here, so any change to its wording in the client shows up as a
  // failure.
  const std::string tip =
      "TIP: If you are behind a firewall and require an HTTP proxy, verify the https_proxy environment variable is "
      "correctly set. Else, check your network connection.\n";
  struct Case {
    const char* name;
    TransportFailure failure;
    std::string text;
    std::string expected;
  };
  const Case kCases[] = {
      {"unknown authority", TransportFailure::kCertificateUnknownAuthority, "SSL certificate problem",
       "Received invalid SSL certificate from api.example:8443 - unknown authority"},
      {"wrong host", TransportFailure::kCertificateWrongHost, "no alternative certificate subject name",
       "Received invalid SSL certificate from api.example:8443 - not valid for the requested host"},
      {"expired", TransportFailure::kCertificateInvalid, "certificate has expired",
       "Received invalid SSL certificate from api.example:8443"},
      {"connection refused", TransportFailure::kConnect,
       "Failed to connect to api.example port 8443: Connection refused",
       tip + "Failed to connect to api.example port 8443: Connection refused"},
      {"time-out unchanged", TransportFailure::kTimeout, "Operation timed out after 30000 milliseconds",
       "Operation timed out after 30000 milliseconds"},
      {"other unchanged", TransportFailure::kOther, "Recv failure: Connection reset by peer",
       "Recv failure: Connection reset by peer"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    kit::Error wrapped =
        WrapNetworkErrors("api.example:8443", kit::MakeError<kit::rest::TransportError>(c.failure, c.text));
    EXPECT_EQ(wrapped.Text(), c.expected);
    // Only the three certificate failures become InvalidSSLCert; every other kind must stay a
    // TransportError with its own failure.
    const bool certificate = c.failure == TransportFailure::kCertificateUnknownAuthority ||
                             c.failure == TransportFailure::kCertificateWrongHost ||
                             c.failure == TransportFailure::kCertificateInvalid;
    EXPECT_EQ(wrapped.Is<InvalidSSLCert>(), certificate);
    if (!certificate) {
      // Callers still recognise the kind, a time-out above all.
      ASSERT_TRUE(wrapped.Is<kit::rest::TransportError>());
      EXPECT_EQ(wrapped.As<kit::rest::TransportError>()->failure(), c.failure);
    }
  }
  // An error that is not a transport error comes back unchanged, still a PlainError.
  const kit::Error plain = kit::Errorf("not a transport error");
  EXPECT_EQ(WrapNetworkErrors("h", plain).Text(), "not a transport error");
  EXPECT_TRUE(WrapNetworkErrors("h", plain).Is<kit::PlainError>());
}

class SendRequestTest : public ::testing::Test {
 protected:
  SendRequestTest() : client_(h_.context, h_.deps(), [] { return std::string("api.example/v1"); }) {}

  kit::Result<kit::rest::HttpResponse> Post(std::string body) {
    kit::rest::Request request(client_.FullURL("/gateways"));
    // The query value ends up in the sent URL as "?version=2019-12-18".
    request.Method("POST").Query("version", "2019-12-18").Body(std::move(body));
    return client_.SendRequest(request);
  }

  Harness h_;
  APIClient client_;
};

// The exchange options come from the context: 30 seconds becomes the timeout and ssl_disabled
// turns TLS verification off. The headers equal ServiceHeaders built with the harness's stored
// token.
TEST_F(SendRequestTest, SendsTheTokenAndTheStandardHeadersWithTheExchangeOptions) {
  h_.context.http_timeout = 30;
  h_.context.ssl_disabled = true;
  h_.http.Respond(201, R"({"id":"gw-1"})");

  kit::Result<kit::rest::HttpResponse> response = Post(R"({"name":"gw"})");

  ASSERT_TRUE(response.ok()) << response.error().Text();
  EXPECT_EQ(response->status, 201);
  EXPECT_EQ(response->body, R"({"id":"gw-1"})");
  ASSERT_EQ(h_.http.requests.size(), 1u);
  const kit::rest::HttpRequest& sent = h_.http.requests[0];
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.url, "https://api.example/v1/gateways?version=2019-12-18");
  EXPECT_EQ(sent.headers, ServiceHeaders("Bearer token-1"));
  EXPECT_EQ(sent.body, R"({"name":"gw"})");
  EXPECT_EQ(h_.http.options[0].timeout, std::chrono::seconds(30));
  EXPECT_FALSE(h_.http.options[0].verify_tls);
  h_.http.Verify();
}

TEST_F(SendRequestTest, KeepsHeadersTheRequestAlreadyHasAndAddsDefaultHeaders) {
  h_.context.locale = "";
  // The fixed "Accept: application/json" is left out because a default header already gives
  // Accept. Content-Type and User-Agent keep the request's own values, and Authorization comes
  // first because SendRequest sets it before the build.
  client_.DefaultHeader = {{"X-Correlation-Id", {"a", "b"}}, {"Accept", {"text/plain"}}};
  h_.http.Respond(200);
  kit::rest::Request request(client_.FullURL("/x"));
  request.Set("Content-Type", "text/csv").Set("User-Agent", "mine");

  ASSERT_TRUE(client_.SendRequest(request).ok());

  ASSERT_EQ(h_.http.requests.size(), 1u);
  // An empty locale still gives both language lines, empty.
  EXPECT_EQ(h_.http.requests[0].headers, (kit::rest::Headers{{"Authorization", "Bearer token-1"},
                                                             {"Content-Type", "text/csv"},
                                                             {"User-Agent", "mine"},
                                                             {"Accept", "text/plain"},
                                                             {"X-Correlation-Id", "a"},
                                                             {"X-Correlation-Id", "b"},
                                                             {"Accept-Language", ""},
                                                             {"Accept-Language", ""}}));
}

// With an empty token the call ends at once and no exchange is made.
TEST_F(SendRequestTest, WithoutATokenNothingIsSent) {
  h_.context.iam_token = "";
  kit::Result<kit::rest::HttpResponse> response = Post("{}");
  ASSERT_FALSE(response.ok());
  EXPECT_EQ(response.error().Text(), kLoginExpired);
  EXPECT_TRUE(h_.http.requests.empty());
}

// The resent request differs from the first only in its Authorization value; URL, method and body
// bytes are the same.
TEST_F(SendRequestTest, A401IsRefreshedOnceAndTheSameBytesAreSentAgain) {
  h_.context.refresh_answers.emplace_back(std::string("Bearer token-2"));
  h_.http.Respond(401, R"({"errors":[{"code":"not_authorized"}],"trace":"t"})").Respond(201, R"({"id":"gw-1"})");

  kit::Result<kit::rest::HttpResponse> response = Post(R"({"name":"gw"})");

  ASSERT_TRUE(response.ok()) << response.error().Text();
  EXPECT_EQ(response->status, 201);
  EXPECT_EQ(h_.context.refresh_calls, 1);
  ASSERT_EQ(h_.http.requests.size(), 2u);
  EXPECT_EQ(h_.http.requests[0].headers, ServiceHeaders("Bearer token-1"));
  EXPECT_EQ(h_.http.requests[1].headers, ServiceHeaders("Bearer token-2"));
  EXPECT_EQ(h_.http.requests[1].url, h_.http.requests[0].url);
  EXPECT_EQ(h_.http.requests[1].method, "POST");
  EXPECT_EQ(h_.http.requests[0].body, R"({"name":"gw"})");
  EXPECT_EQ(h_.http.requests[1].body, R"({"name":"gw"})");
}

// The second 401 is returned as it is, with its own body "second", and no second refresh is made.
TEST_F(SendRequestTest, ASecond401IsNotRefreshedAgain) {
  h_.context.refresh_answers.emplace_back(std::string("Bearer token-2"));
  h_.http.Respond(401, "first").Respond(401, "second");

  kit::Result<kit::rest::HttpResponse> response = Post("{}");

  ASSERT_TRUE(response.ok()) << response.error().Text();
  EXPECT_EQ(response->status, 401);
  EXPECT_EQ(response->body, "second");
  EXPECT_EQ(h_.context.refresh_calls, 1);
  EXPECT_EQ(h_.http.requests.size(), 2u);
}

TEST_F(SendRequestTest, AFailedRefreshEndsTheCallWithItsText) {
  struct Case {
    const char* name;
    kit::Error refresh_error;
    std::string text;
  };
  // Each case gets a fresh harness. The only request sent is the one that got the 401, because a
  // failed refresh ends the call.
  const Case kCases[] = {
      {"refresh token rejected", kit::MakeError<kit::auth::InvalidTokenError>("expired"), kLoginExpired},
      {"no endpoint", kit::Errorf("IAM endpoint is not set"),
       "\nAuthentication failed. Unable to refresh auth token: IAM endpoint is not set. Try again later.\n"},
      {"token service timed out", kit::MakeError<kit::rest::TransportError>(TransportFailure::kTimeout, "timed out"),
       "\nAuthentication failed. Unable to refresh auth token: timed out. Try again later.\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Harness h;
    APIClient client(h.context, h.deps(), [] { return std::string("api.example/v1"); });
    h.context.refresh_answers.emplace_back(c.refresh_error);
    h.http.Respond(401);
    kit::rest::Request request(client.FullURL("/gateways"));

    kit::Result<kit::rest::HttpResponse> response = client.SendRequest(request);

    ASSERT_FALSE(response.ok());
    EXPECT_EQ(response.error().Text(), c.text);
    EXPECT_EQ(h.http.requests.size(), 1u);
  }

  // A refresh that yields no token leaves the user logged out.
  h_.context.refresh_answers.emplace_back(std::string());
  h_.http.Respond(401);
  kit::Result<kit::rest::HttpResponse> response = Post("{}");
  ASSERT_FALSE(response.ok());
  EXPECT_EQ(response.error().Text(), kLoginExpired);
  EXPECT_EQ(h_.http.requests.size(), 1u);
}

TEST_F(SendRequestTest, NetworkFailuresAreWordedWithTheHost) {
  // The port in the base URL appears in the certificate wording through HostOf.
  client_.BaseURL = [] { return std::string("https://api.example:8443/v1"); };
  h_.http.Fail(TransportFailure::kCertificateUnknownAuthority, "SSL certificate problem: self-signed certificate");
  kit::Result<kit::rest::HttpResponse> response = Post("{}");
  ASSERT_FALSE(response.ok());
  EXPECT_EQ(response.error().Text(), "Received invalid SSL certificate from api.example:8443 - unknown authority");
}

TEST_F(SendRequestTest, TheBeforeHookCanStopTheCall) {
  // The hook runs before the build, so its error means no exchange is made.
  client_.Before = [](kit::rest::Request& request) -> kit::Status {
    if (request.method() == "POST") return kit::Errorf("stopped");
    return {};
  };
  kit::Result<kit::rest::HttpResponse> response = Post("{}");
  ASSERT_FALSE(response.ok());
  EXPECT_EQ(response.error().Text(), "stopped");
  EXPECT_TRUE(h_.http.requests.empty());
}

TEST_F(SendRequestTest, AHeaderValueThatWouldSplitTheRequestIsRefused) {
  // A token holding CR LF ends the call before any exchange.
  h_.context.iam_token = "Bearer a\r\nX-Injected: 1";
  kit::Result<kit::rest::HttpResponse> response = Post("{}");
  ASSERT_FALSE(response.ok());
  EXPECT_TRUE(h_.http.requests.empty());
}

TEST_F(SendRequestTest, ExchangesAreTracedUnlessAnHTTPClientIsGiven) {
  auto printer = std::make_shared<RecordingPrinter>();
  kit::trace::ScopedLogger logger(printer);
  h_.http.Respond(201);

  ASSERT_TRUE(Post("{}").ok());
  // The traced exchange writes the request line with only the path and query.
  EXPECT_NE(printer->text.find("POST /v1/gateways?version=2019-12-18 HTTP/1.1\r\n"), std::string::npos)
      << printer->text;

  printer->text.clear();
  testing::FakeTransport direct;
  direct.Respond(204);
  // A caller's transport gets the exchange untraced, and the harness transport is not used again.
  client_.HTTPClient = &direct;
  ASSERT_TRUE(Post("{}").ok());
  EXPECT_EQ(printer->text, "");
  EXPECT_EQ(direct.requests.size(), 1u);
  EXPECT_EQ(h_.http.requests.size(), 1u);
}

// The retries of a request whose exchange failed in a way that may pass: which requests, how many
// exchanges, the waits asked of the clock (the test never waits itself), the trace lines and the
// outcome that the caller sees.
TEST(RetryTest, RepeatableRequestsAreRetriedAfterFailuresThatMayPass) {
  using std::chrono::milliseconds;
  // Every attempt must send this same URL.
  const std::string last = "https://api.example/v1/gateways?limit=0";
  struct Step {
    int status = 0;  // 0: the exchange fails with `failure`
    TransportFailure failure = TransportFailure::kOther;
    kit::rest::Headers headers{};
  };
  struct Case {
    const char* name;
    const char* method;
    std::map<std::string, std::string, std::less<>> env;
    std::vector<Step> steps;  // the answers in order; every one is used
    std::vector<milliseconds> waits;
    std::string trace;
    int status;         // of the answer returned, 0 for an error
    std::string error;  // the error's text
  };
  const std::string tip =
      "TIP: If you are behind a firewall and require an HTTP proxy, verify the https_proxy environment variable is "
      "correctly set. Else, check your network connection.\nrefused";
  // With the jitter fixed at 0.25, each back-off is a quarter of its ceiling: 500 ms gives 125,
  // 1000 gives 250, 2000 gives 500 and 4000 gives 1000. Exchange failures carry the text
  // "refused", so an unwrapped failure reads "refused" and a connect failure reads the tip
  // followed by "refused". POST, PATCH and DELETE are never retried, and a Retry-After of 30 s is
  // waited for while 31 s ends the retries.
  const Case kCases[] = {
      {"reset before the status, then an answer",
       "GET",
       {},
       {{0, TransportFailure::kConnectionLost}, {200}},
       {milliseconds(125)},
       "retrying GET /v1/gateways after a lost connection, attempt 2 of 3, waiting 0.1 s\n",
       200,
       ""},
      {"503 then 200",
       "GET",
       {},
       {{503}, {200}},
       {milliseconds(125)},
       "retrying GET /v1/gateways after 503, attempt 2 of 3, waiting 0.1 s\n",
       200,
       ""},
      {"429 with Retry-After 1",
       "GET",
       {},
       {{429, {}, {{"Retry-After", "1"}}}, {200}},
       {milliseconds(1000)},
       "retrying GET /v1/gateways after 429, attempt 2 of 3, waiting 1.0 s\n",
       200,
       ""},
      {"503 for ever: the last answer stands",
       "GET",
       {},
       {{503}, {502}, {504}},
       {milliseconds(125), milliseconds(250)},
       "retrying GET /v1/gateways after 503, attempt 2 of 3, waiting 0.1 s\n"
       "retrying GET /v1/gateways after 502, attempt 3 of 3, waiting 0.3 s\n",
       504,
       ""},
      {"refused every time: the last failure stands",
       "GET",
       {},
       {{0, TransportFailure::kConnect}, {0, TransportFailure::kTimeout}, {0, TransportFailure::kConnect}},
       {milliseconds(125), milliseconds(250)},
       "retrying GET /v1/gateways after a failed connection, attempt 2 of 3, waiting 0.1 s\n"
       "retrying GET /v1/gateways after a time-out, attempt 3 of 3, waiting 0.3 s\n",
       0,
       tip},
      {"500 is final", "GET", {}, {{500}}, {}, "", 500, ""},
      {"a certificate failure is final",
       "GET",
       {},
       {{0, TransportFailure::kCertificateInvalid}},
       {},
       "",
       0,
       "Received invalid SSL certificate from api.example"},
      {"POST after 503", "POST", {}, {{503}}, {}, "", 503, ""},
      {"PATCH after a reset", "PATCH", {}, {{0, TransportFailure::kConnectionLost}}, {}, "", 0, "refused"},
      {"DELETE after 502", "DELETE", {}, {{502}}, {}, "", 502, ""},
      {"PUT after 503",
       "PUT",
       {},
       {{503}, {201}},
       {milliseconds(125)},
       "retrying PUT /v1/gateways after 503, attempt 2 of 3, waiting 0.1 s\n",
       201,
       ""},
      {"Retry-After longer than half a minute ends the retries",
       "GET",
       {},
       {{503, {}, {{"Retry-After", "31"}}}},
       {},
       "",
       503,
       ""},
      {"Retry-After of half a minute is waited for",
       "GET",
       {},
       {{503, {}, {{"Retry-After", "30"}}}, {200}},
       {milliseconds(30000)},
       "retrying GET /v1/gateways after 503, attempt 2 of 3, waiting 30.0 s\n",
       200,
       ""},
      {"an unreadable Retry-After falls back to the back-off",
       "GET",
       {},
       {{503, {}, {{"Retry-After", "soon"}}}, {200}},
       {milliseconds(125)},
       "retrying GET /v1/gateways after 503, attempt 2 of 3, waiting 0.1 s\n",
       200,
       ""},
      {"one attempt: no retry", "GET", {{"NORVCLOUD_WD_MAX_ATTEMPTS", "1"}}, {{503}}, {}, "", 503, ""},
      {"five attempts",
       "GET",
       {{"NORVCLOUD_WD_MAX_ATTEMPTS", "5"}},
       {{503}, {503}, {503}, {503}, {200}},
       {milliseconds(125), milliseconds(250), milliseconds(500), milliseconds(1000)},
       "retrying GET /v1/gateways after 503, attempt 2 of 5, waiting 0.1 s\n"
       "retrying GET /v1/gateways after 503, attempt 3 of 5, waiting 0.3 s\n"
       "retrying GET /v1/gateways after 503, attempt 4 of 5, waiting 0.5 s\n"
       "retrying GET /v1/gateways after 503, attempt 5 of 5, waiting 1.0 s\n",
       200,
       ""},
      {"an invalid setting sends nothing",
       "GET",
       {{"NORVCLOUD_WD_MAX_ATTEMPTS", "0"}},
       {},
       {},
       "",
       0,
       "NORVCLOUD_WD_MAX_ATTEMPTS is \"0\"; it must be a whole number from 1 to 10."},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Harness h;
    for (const auto& [name, value] : c.env) h.env.Set(name, value);
    for (const Step& step : c.steps) {
      // A step with status 0 makes the exchange fail with the text "refused" instead of answering.
      if (step.status == 0) {
        h.http.Fail(step.failure, "refused");
      } else {
        h.http.Respond(step.status, "body " + std::to_string(step.status), step.headers);
      }
    }
    APIClient client(h.context, h.deps(), [] { return std::string("api.example/v1"); });
    // Fixed so the waits and the trace lines can be compared exactly.
    client.Jitter = [] { return 0.25; };
    auto printer = std::make_shared<RecordingPrinter>();
    kit::trace::ScopedLogger logger(printer);
    kit::rest::Request request(client.FullURL("/gateways"));
    request.Method(c.method).Query("limit", "0").Body(std::string(R"({"name":"gw"})"));

    kit::Result<kit::rest::HttpResponse> response = client.SendRequest(request);

    if (c.status != 0) {
      ASSERT_TRUE(response.ok()) << response.error().Text();
      EXPECT_EQ(response->status, c.status);
      EXPECT_EQ(response->body, "body " + std::to_string(c.status));
    } else {
      ASSERT_FALSE(response.ok());
      EXPECT_EQ(response.error().Text(), c.error);
    }
    // Each queued step must be used exactly once, so the number of exchanges matches the number of
    // steps.
    ASSERT_EQ(h.http.requests.size(), c.steps.size());
    for (const kit::rest::HttpRequest& sent : h.http.requests) {
      EXPECT_EQ(sent.method, c.method);
      EXPECT_EQ(sent.url, last);
      EXPECT_EQ(sent.body, R"({"name":"gw"})");
      // No case here refreshes the token, so every attempt sends exactly the first attempt's
      // headers.
      EXPECT_EQ(sent.headers, h.http.requests[0].headers);
    }
    // The fake clock records each wait it is asked for without sleeping.
    EXPECT_EQ(h.clock.Sleeps(), c.waits);
    // Only the retry lines: no dump is made for a printer that records.
    std::string retries;
    // Collects only the lines that start with "retrying ", one per retry.
    for (size_t at = printer->text.find("retrying "); at != std::string::npos;
         at = printer->text.find("retrying ", at + 1)) {
      retries += printer->text.substr(at, printer->text.find('\n', at) - at) + "\n";
    }
    EXPECT_EQ(retries, c.trace);
    h.http.Verify();
  }
}

// Waits are random shares of a ceiling that doubles from half a second; the default source gives
// different shares and never more than the ceiling.
TEST(RetryTest, TheDefaultJitterSpreadsTheWaitsWithinTheirCeiling) {
  Harness h;
  // Ten attempts give nine waits. The ceiling doubles from 500 ms and stops at 8000 ms, as the
  // list below spells out.
  h.env.Set("NORVCLOUD_WD_MAX_ATTEMPTS", "10");
  for (int i = 0; i < 10; ++i) h.http.Respond(503);
  APIClient client(h.context, h.deps(), [] { return std::string("api.example/v1"); });
  kit::rest::Request request(client.FullURL("/gateways"));
  // A final 503 is still an answer, so the result is ok.
  ASSERT_TRUE(client.SendRequest(request).ok());
  const std::vector<std::chrono::milliseconds> ceilings = {
      std::chrono::milliseconds(500),  std::chrono::milliseconds(1000), std::chrono::milliseconds(2000),
      std::chrono::milliseconds(4000), std::chrono::milliseconds(8000), std::chrono::milliseconds(8000),
      std::chrono::milliseconds(8000), std::chrono::milliseconds(8000), std::chrono::milliseconds(8000)};
  ASSERT_EQ(h.clock.Sleeps().size(), ceilings.size());
  std::set<std::chrono::milliseconds::rep> distinct;
  for (size_t i = 0; i < ceilings.size(); ++i) {
    EXPECT_LE(h.clock.Sleeps()[i], ceilings[i]) << i;
    EXPECT_GE(h.clock.Sleeps()[i].count(), 0) << i;
    distinct.insert(h.clock.Sleeps()[i].count());
  }
  // More than one distinct wait shows that the shares are not constant.
  EXPECT_GT(distinct.size(), 1u);
}

// The refresh after a 401 and the exchange that follows it are one attempt: with two attempts, a
// 401, a 503 and a 200 still end in the 200, and a later 401 is not refreshed again.
TEST(RetryTest, TheRefreshAfterA401IsNotAnAttempt) {
  Harness h;
  h.env.Set("NORVCLOUD_WD_MAX_ATTEMPTS", "2");
  h.context.refresh_answers.emplace_back(std::string("Bearer token-2"));
  // Attempt one is the 401, the refresh and then the 503. Attempt two gets the 200, which shows
  // the refresh used up no attempt.
  h.http.Respond(401).Respond(503).Respond(200, "ok");
  APIClient client(h.context, h.deps(), [] { return std::string("api.example/v1"); });
  kit::rest::Request request(client.FullURL("/gateways"));
  kit::Result<kit::rest::HttpResponse> response = client.SendRequest(request);
  ASSERT_TRUE(response.ok()) << response.error().Text();
  EXPECT_EQ(response->body, "ok");
  EXPECT_EQ(h.context.refresh_calls, 1);
  ASSERT_EQ(h.http.requests.size(), 3u);
  EXPECT_EQ(h.http.requests[1].headers, ServiceHeaders("Bearer token-2"));
  EXPECT_EQ(h.http.requests[2].headers, ServiceHeaders("Bearer token-2"));

  Harness again;
  again.context.refresh_answers.emplace_back(std::string("Bearer token-2"));
  // With the default of three attempts: the 503 ends attempt one. The 401 in attempt two is
  // refreshed and followed by 504. The last 401, in attempt three, is returned as it is because a
  // refresh was already made.
  again.http.Respond(503).Respond(401).Respond(504).Respond(401, "refused");
  APIClient client2(again.context, again.deps(), [] { return std::string("api.example/v1"); });
  kit::rest::Request request2(client2.FullURL("/gateways"));
  response = client2.SendRequest(request2);
  ASSERT_TRUE(response.ok()) << response.error().Text();
  EXPECT_EQ(response->status, 401);
  EXPECT_EQ(again.context.refresh_calls, 1);
  EXPECT_EQ(again.http.requests.size(), 4u);
}

// A download that breaks after part of its body is sent again, and the body sink starts over
// with the new answer, so it never holds the first part twice.
TEST(RetryTest, ARetriedDownloadStartsItsBodyOver) {
  Harness h;
  // The first answer breaks after its first piece, as a reset in the middle of a body would.
  h.http.BreakAfter(200, "%PDF-", TransportFailure::kConnectionLost, "reset").Respond(200, "%PDF-1.4 whole");
  APIClient client(h.context, h.deps(), [] { return std::string("api.example/v1"); });
  RecordingSink sink(200);
  kit::rest::Request request(client.FullURL("/gateways/gw-1/loas"));
  kit::Result<kit::rest::HttpResponse> response = client.SendRequest(request, &sink);
  ASSERT_TRUE(response.ok()) << response.error().Text();
  EXPECT_EQ(h.http.requests.size(), 2u);
  h.http.Verify();
  // The sink is offered both answers, and what it finally holds is only the second body.
  EXPECT_EQ(sink.offered, (std::vector<int>{200, 200}));
  EXPECT_EQ(sink.written, "%PDF-1.4 whole");
}

}  // namespace
}  // namespace wd::api
