// Tests of the API client core: URLs, headers, exchange options, network-error wording and the
// single token refresh after a 401.
#include "api/client_core.hpp"

#include <memory>

#include <gtest/gtest.h>

#include "api/testing/harness.hpp"
#include "kit/auth/errors.hpp"
#include "kit/trace/printer.hpp"

namespace wd::api {
namespace {

using kit::rest::TransportFailure;
using testing::Harness;
using testing::ServiceHeaders;

constexpr char kLoginExpired[] = "\nYour login state has expired. Use 'norvcloud' to relogin and try again.\n";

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
    APIClient client(h.context, h.deps(), c.base ? URLGetter([base = std::string(c.base)] { return base; }) : nullptr);
    EXPECT_EQ(client.FullURL(c.text), c.url);
  }
}

TEST(HelpersTest, SmallTextFunctions) {
  EXPECT_EQ(cleanPath(""), "/");
  EXPECT_EQ(cleanPath("/"), "/");
  EXPECT_EQ(cleanPath("a/b/"), "/a/b");
  EXPECT_TRUE(isURL("http://x"));
  EXPECT_TRUE(isURL("https://x"));
  EXPECT_FALSE(isURL("HTTPS://x"));
  EXPECT_FALSE(isURL("ftp://x"));
  EXPECT_EQ(normalize("zh_Hans_CN"), "zh-Hans-CN");
  EXPECT_EQ(UserAgent(), "wd-cli 0.1.3 / linux ");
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
    h.context.http_timeout = 60;
    kit::MapEnvironment env(c.vars);
    EXPECT_EQ(getTimeout(env, h.context), c.expected);
  }
}

TEST(WrapNetworkErrorsTest, WordsCertificateAndConnectFailures) {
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
  const kit::Error plain = kit::Errorf("not a transport error");
  EXPECT_EQ(WrapNetworkErrors("h", plain).Text(), "not a transport error");
  EXPECT_TRUE(WrapNetworkErrors("h", plain).Is<kit::PlainError>());
}

class SendRequestTest : public ::testing::Test {
 protected:
  SendRequestTest() : client_(h_.context, h_.deps(), [] { return std::string("api.example/v1"); }) {}

  kit::Result<kit::rest::HttpResponse> Post(std::string body) {
    kit::rest::Request request(client_.FullURL("/gateways"));
    request.Method("POST").Query("version", "2019-12-18").Body(std::move(body));
    return client_.SendRequest(request);
  }

  Harness h_;
  APIClient client_;
};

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

TEST_F(SendRequestTest, WithoutATokenNothingIsSent) {
  h_.context.iam_token = "";
  kit::Result<kit::rest::HttpResponse> response = Post("{}");
  ASSERT_FALSE(response.ok());
  EXPECT_EQ(response.error().Text(), kLoginExpired);
  EXPECT_TRUE(h_.http.requests.empty());
}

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
  client_.BaseURL = [] { return std::string("https://api.example:8443/v1"); };
  h_.http.Fail(TransportFailure::kCertificateUnknownAuthority, "SSL certificate problem: self-signed certificate");
  kit::Result<kit::rest::HttpResponse> response = Post("{}");
  ASSERT_FALSE(response.ok());
  EXPECT_EQ(response.error().Text(), "Received invalid SSL certificate from api.example:8443 - unknown authority");
}

TEST_F(SendRequestTest, TheBeforeHookCanStopTheCall) {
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
  h_.context.iam_token = "Bearer a\r\nX-Injected: 1";
  kit::Result<kit::rest::HttpResponse> response = Post("{}");
  ASSERT_FALSE(response.ok());
  EXPECT_TRUE(h_.http.requests.empty());
}

// Records what the trace receives.
class RecordingPrinter : public kit::trace::Printer {
 public:
  void Write(std::string_view message) override { text += message; }
  std::string text;
};

TEST_F(SendRequestTest, ExchangesAreTracedUnlessAnHTTPClientIsGiven) {
  auto printer = std::make_shared<RecordingPrinter>();
  kit::trace::ScopedLogger logger(printer);
  h_.http.Respond(201);

  ASSERT_TRUE(Post("{}").ok());
  EXPECT_NE(printer->text.find("POST /v1/gateways?version=2019-12-18 HTTP/1.1\r\n"), std::string::npos)
      << printer->text;

  printer->text.clear();
  testing::FakeTransport direct;
  direct.Respond(204);
  client_.HTTPClient = &direct;
  ASSERT_TRUE(Post("{}").ok());
  EXPECT_EQ(printer->text, "");
  EXPECT_EQ(direct.requests.size(), 1u);
  EXPECT_EQ(h_.http.requests.size(), 1u);
}

}  // namespace
}  // namespace wd::api
