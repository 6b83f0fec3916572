// Tests of the token refresh through a real plug-in context over host files in a temporary
// directory: what is sent, what is stored, and what is left alone when the refresh fails.
#include "kit/auth/refresh.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <memory>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "kit/auth/errors.hpp"
#include "kit/base/config_fault.hpp"
#include "kit/config/persistor.hpp"
#include "kit/plugin/context.hpp"
#include "kit/rest/client.hpp"
#include "support/fake_transport.hpp"
#include "support/temp_dir.hpp"
#include "support/translations.hpp"

namespace kit::auth {
namespace {

using wd::testing::FakeTransport;
using Json = nlohmann::json;

// Counts the writes of the file it stands for (an update counts as one, written or not).
class CountingPersistor : public config::Persistor {
 public:
  // Wraps a DiskPersistor on the same path and shares the counter with the fixture by reference.
  // The fixture can then read the count while the repository owns this persistor.
  CountingPersistor(std::string path, int& saves) : disk_(std::move(path)), saves_(saves) {}
  bool Exists() const override { return disk_.Exists(); }
  Status Load(config::DataInterface& data) override { return disk_.Load(data); }
  // Save and Update count before they delegate, so a write that fails on disk still counts. A
  // count of zero therefore shows that neither was called at all.
  Status Save(const config::DataInterface& data) override {
    ++saves_;
    return disk_.Save(data);
  }
  // Lock and ReadCurrent pass through without counting, so taking the lock and rereading the file
  // are not taken for writes.
  Result<config::FileLock> Lock(std::chrono::milliseconds wait) override { return disk_.Lock(wait); }
  Result<std::optional<std::string>> ReadCurrent() override { return disk_.ReadCurrent(); }
  Status Update(const Merge& merge) override {
    ++saves_;
    return disk_.Update(merge);
  }

 private:
  config::DiskPersistor disk_;
  int& saves_;
};

// Besides the token pair, the host file holds members the refresh does not own, including a nested
// object with a null. Every test can therefore check that they come back equal as JSON.
// HTTPTimeout 45 is the limit the exchanges get when no timeout variable is set.
const Json kHostFile = Json::parse(R"({
  "IAMEndpoint": "https://iam.example/",
  "IAMToken": "Bearer old",
  "IAMRefreshToken": "refresh-old",
  "HTTPTimeout": 45,
  "SSLDisabled": true,
  "Locale": "en_US",
  "CloudType": "public",
  "Custom": {"keep": [1, "two"], "nested": {"x": null}}
})");

// Each test gets its own temporary directory, environment, fake transport and save counters
// starting at zero.
class RefreshTest : public ::testing::Test {
 protected:
  // DefaultConfig prefers non-empty WD_IAM_CLIENT_ID and WD_IAM_CLIENT_SECRET over the build
  // settings, so the test fixes the client pair that the Basic header is built from.
  RefreshTest() : env_({{"WD_IAM_CLIENT_ID", "id"}, {"WD_IAM_CLIENT_SECRET", "secret"}}) {}

  std::filesystem::path HostPath() const { return dir_ / "config.json"; }
  std::filesystem::path CFPath() const { return dir_ / ".cf" / "config.json"; }

  // Writes both files before the repository is built, so the new context loads them at creation.
  // Each call rewrites the files and builds a new context over the same counters. The refreshers
  // hold env_ and http_ by reference, which the fixture keeps alive.
  std::unique_ptr<plugin::pluginContext> MakeContext(const Json& host, const Json& cf = Json::object()) {
    wd::testing::WriteFile(HostPath(), host.dump(2));
    wd::testing::WriteFile(CFPath(), cf.dump(2));
    // Any repository error is turned into a thrown ConfigFault that carries the error text.
    auto repository = config::NewCoreConfigFromPersistor(
        std::make_unique<CountingPersistor>(CFPath().string(), cf_saves_),
        std::make_unique<CountingPersistor>(HostPath().string(), host_saves_),
        [](const Error& error) { throw ConfigFault("configuration error: " + error.Text()); });
    return plugin::createPluginContext((dir_ / "plugins" / "wd-cli").string(), std::move(repository), env_,
                                       NewIAMTokenRefresher(env_, http_), NewUAATokenRefresher(env_, http_));
  }

  // A missing file gives a null value. An unparsable one gives a discarded value without throwing.
  // Either way, a comparison with an expected object then fails instead of ending the test.
  Json ReadJson(const std::filesystem::path& path) const {
    std::optional<std::string> text = wd::testing::ReadFile(path);
    return text ? Json::parse(*text, nullptr, false) : Json();
  }

  // Declared first, so it is destroyed after the other members.
  wd::testing::TempDir dir_;
  MapEnvironment env_;
  FakeTransport http_;
  // Table-driven tests reset these by hand, since all rows share one fixture.
  int host_saves_ = 0;
  int cf_saves_ = 0;
};

TEST_F(RefreshTest, ExchangesTheRefreshTokenAndStoresTheNewPairInOneWrite) {
  auto context = MakeContext(kHostFile);
  // The answer carries members the Token record ignores (an unknown object) besides ones it
  // decodes, and the refresh must still succeed.
  http_.Respond(200, R"({"access_token":"new-access","refresh_token":"refresh-new","token_type":"Bearer",
                         "expiration":1700000000,"scope":"ibm","unknown":{"a":1}})");

  Result<std::string> token = context->RefreshIAMToken();

  ASSERT_TRUE(token.ok()) << token.error().Text();
  EXPECT_EQ(*token, "Bearer new-access");
  // The file still holds the token the context loaded, so the stored refresh token is sent once,
  // with no retry.
  ASSERT_EQ(http_.requests.size(), 1u);
  const rest::HttpRequest& sent = http_.requests[0];
  EXPECT_EQ(sent.method, "POST");
  // The host's endpoint ends in "/", and the path is appended as it is.
  EXPECT_EQ(sent.url, "https://iam.example//identity/token");
  // The Basic value comes from the client id and secret set in the fixture's environment, not from
  // the build settings.
  EXPECT_EQ(sent.headers, (rest::Headers{{"Authorization", "Basic aWQ6c2VjcmV0"},
                                         {"Content-Type", "application/x-www-form-urlencoded"},
                                         {"Accept", "application/json"}}));
  // No "uaa" response type was asked for, so SetValue writes response_type=cloud_iam and adds no
  // UAA client fields.
  EXPECT_EQ(sent.body, "grant_type=refresh_token&refresh_token=refresh-old&response_type=cloud_iam");
  // Verified although the host turned verification off, and limited like a service exchange.
  EXPECT_TRUE(http_.options[0].verify_tls);
  // 45 seconds is the host file's HTTPTimeout, since no timeout variable is set.
  EXPECT_EQ(http_.options[0].timeout, std::chrono::seconds(45));
  // A null sink means no trace of the exchange, whose form carries the refresh token.
  EXPECT_EQ(http_.options[0].sink, nullptr);

  // Only the two token members change; every other member, the nested null included, must read
  // back equal.
  Json expected = kHostFile;
  expected["IAMToken"] = "Bearer new-access";
  expected["IAMRefreshToken"] = "refresh-new";
  EXPECT_EQ(ReadJson(HostPath()), expected);
  // One write for the whole pair, not one per member.
  EXPECT_EQ(host_saves_, 1);
  // The context's memory follows the file, so the next request already uses the new token.
  EXPECT_EQ(context->IAMToken(), "Bearer new-access");
  EXPECT_EQ(context->IAMRefreshToken(), "refresh-new");
}

TEST_F(RefreshTest, TheEnvironmentNamesTheTokenServiceAndTheTimeLimit) {
  // IAM_ENDPOINT wins over the file's endpoint, and since it has no trailing slash the URL has a
  // single one.
  env_.Set("IAM_ENDPOINT", "https://env-iam.example");
  // The variable wins over the file's 45.
  env_.Set("NORVCLOUD_HTTP_TIMEOUT", "7");
  auto context = MakeContext(kHostFile);
  http_.Respond(200, R"({"access_token":"a","refresh_token":"r","token_type":"Bearer"})");

  ASSERT_TRUE(context->RefreshIAMToken().ok());
  ASSERT_EQ(http_.requests.size(), 1u);
  EXPECT_EQ(http_.requests[0].url, "https://env-iam.example/identity/token");
  EXPECT_EQ(http_.options[0].timeout, std::chrono::seconds(7));
}

TEST_F(RefreshTest, AnAnswerWithoutARefreshTokenEmptiesTheStoredOne) {
  Json host = kHostFile;
  host.erase("SSLDisabled");
  auto context = MakeContext(host);
  // The token type is kept in the case it was sent, so the text joins "bearer" and the token as
  // they are.
  http_.Respond(200, R"({"access_token":"a","token_type":"bearer"})");

  Result<std::string> token = context->RefreshIAMToken();

  ASSERT_TRUE(token.ok()) << token.error().Text();
  EXPECT_EQ(*token, "bearer a");
  Json expected = host;
  expected["IAMToken"] = "bearer a";
  // An absent refresh token decodes as empty and is stored as empty, replacing refresh-old.
  expected["IAMRefreshToken"] = "";
  EXPECT_EQ(ReadJson(HostPath()), expected);
}

TEST_F(RefreshTest, WithoutAnEndpointNothingIsSentOrStored) {
  Json host = kHostFile;
  // With neither IAM_ENDPOINT nor a host endpoint, RefreshIAMToken returns before any client is
  // built.
  host.erase("IAMEndpoint");
  auto context = MakeContext(host);
  // The raw text is kept, so the comparison below catches any rewrite, even one that only
  // reformats.
  const std::optional<std::string> before = wd::testing::ReadFile(HostPath());

  Result<std::string> token = context->RefreshIAMToken();

  ASSERT_FALSE(token.ok());
  EXPECT_EQ(token.error().Text(), "IAM endpoint is not set");
  EXPECT_TRUE(http_.requests.empty());
  EXPECT_EQ(wd::testing::ReadFile(HostPath()), before);
  // Zero writes shows the repository was never asked to update.
  EXPECT_EQ(host_saves_, 0);
}

// The one text TokenText returns when any of the access token, refresh token or token type fails
// IsTokenText.
const std::string kUnusableToken =
    "the token service answered with a token holding control characters, blanks or non-ASCII characters";

TEST_F(RefreshTest, AFailedRefreshLeavesTheHostFileAsItWas) {
  wd::testing::ScopedFilledT kit_t;
  struct Case {
    const char* name;
    int status;  // 0: the exchange itself fails with a time-out
    std::string body;
    std::string text;
    bool invalid_token;
  };
  // The first row's code maps to InvalidTokenError; its errorDetails is empty, so the message "m"
  // is the description. The second row's code gives a ServerError with status, code and message.
  // The time-out row hands its own text to the fake, so it only checks that the transport's error
  // comes back unchanged.
  const Case kCases[] = {
      {"rejected refresh token", 400, R"({"errorCode":"HVNIM0407E","errorMessage":"m","errorDetails":""})",
       "Invalid token: m", true},
      {"error document with another code", 500, R"({"errorCode":"HVNIM0002E","errorMessage":"m"})",
       "Remote server error. Status code: 500, error code: HVNIM0002E, message: m", false},
      {"empty success body", 200, "", "empty response body", false},
      {"success without an access token", 200, R"({"refresh_token":"r","token_type":"Bearer"})",
       "the token service answered without an access token", false},
      {"time-out", 0, "", "operation timed out after 45000 milliseconds", false},
      // A token that could not travel back in a header line would break every later command.
      {"line break in the access token", 200,
       R"({"access_token":"a\r\nX-Evil: 1","refresh_token":"r","token_type":"Bearer"})", kUnusableToken, false},
      {"blank in the access token", 200, R"({"access_token":"a b","refresh_token":"r","token_type":"Bearer"})",
       kUnusableToken, false},
      {"escape in the refresh token", 200,
       R"({"access_token":"a","refresh_token":"r\u001b]52;c;x\u0007","token_type":"Bearer"})", kUnusableToken, false},
      {"tab in the refresh token", 200, R"({"access_token":"a","refresh_token":"r\tx","token_type":"Bearer"})",
       kUnusableToken, false},
      {"non-ASCII in the access token", 200,
       R"({"access_token":"caf\u00e9","refresh_token":"r","token_type":"Bearer"})", kUnusableToken, false},
      {"DEL in the refresh token", 200, R"({"access_token":"a","refresh_token":"r\u007f","token_type":"Bearer"})",
       kUnusableToken, false},
      {"line break in the token type", 200, R"({"access_token":"a","refresh_token":"r","token_type":"Bearer\n"})",
       kUnusableToken, false},
  };
  // Each row rebuilds the files and the context, so no row sees state left by the one before.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    host_saves_ = 0;
    http_.requests.clear();
    // MakeContext writes kHostFile again, so "before" is the fresh file of this row.
    auto context = MakeContext(kHostFile);
    const std::optional<std::string> before = wd::testing::ReadFile(HostPath());
    if (c.status == 0) {
      http_.Fail(rest::TransportFailure::kTimeout, c.text);
    } else {
      http_.Respond(c.status, c.body);
    }

    Result<std::string> token = context->RefreshIAMToken();

    ASSERT_FALSE(token.ok());
    EXPECT_EQ(token.error().Text(), c.text);
    EXPECT_EQ(token.error().Is<InvalidTokenError>(), c.invalid_token);
    // Every row sends exactly one request: the token checks reject an answer only after it has
    // arrived.
    EXPECT_EQ(http_.requests.size(), 1u);
    EXPECT_EQ(wd::testing::ReadFile(HostPath()), before);
    EXPECT_EQ(host_saves_, 0);
    // The old token is kept in memory as well as on disk.
    EXPECT_EQ(context->IAMToken(), "Bearer old");
  }
}

// The file changes after the context has loaded it, and the file read under the lock decides
// whether anything is sent.
TEST_F(RefreshTest, TheHostFileAsItIsNowDecidesWhatIsSentAndStored) {
  struct Case {
    const char* name;
    // Applied to on_disk and written out before the refresh, so the context's memory still holds
    // "Bearer old" while the file may not.
    std::function<void(Json&)> before_refresh;  // after the plug-in loaded the file
    std::function<void(Json&)> during_exchange;
    bool sent;
    std::string token;  // the token returned, and the pair kept in memory
    std::string refresh_token;
    bool stores_new_pair;  // else the file stays as the other program left it
  };
  // When the file's token differs from the refused "Bearer old", the stored pair is taken and
  // nothing is sent. When only other members changed, the exchange runs and the new pair is merged
  // into the file as it is at the write, keeping Region and HostOnly and leaving Custom removed.
  // When a login lands during the exchange, the login wins and the answer is dropped.
  const Case kCases[] = {
      {"another process refreshed first",
       [](Json& d) { d["IAMToken"] = "Bearer other", d["IAMRefreshToken"] = "refresh-other"; }, nullptr, false,
       "Bearer other", "refresh-other", false},
      {"the user logged in again",
       [](Json& d) { d = Json{{"IAMToken", "Bearer login"}, {"IAMRefreshToken", "refresh-login"}}; }, nullptr, false,
       "Bearer login", "refresh-login", false},
      {"members changed before and during the exchange",
       [](Json& d) { d["Region"] = "eu-de", d.erase("Custom"); }, [](Json& d) { d["HostOnly"] = {1, "two"}; }, true,
       "Bearer new-access", "refresh-new", true},
      {"a new login during the exchange", nullptr,
       [](Json& d) { d["IAMToken"] = "Bearer login", d["IAMRefreshToken"] = "refresh-login", d["Locale"] = "de_DE"; },
       true, "Bearer login", "refresh-login", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    http_.requests.clear();
    auto context = MakeContext(kHostFile);
    // Shows the load happened before on_disk is written, so later writes are changes behind the
    // context's back.
    ASSERT_EQ(context->IAMToken(), "Bearer old");  // loaded now
    Json on_disk = kHostFile;
    if (c.before_refresh) c.before_refresh(on_disk);
    wd::testing::WriteFile(HostPath(), on_disk.dump(2));
    // The fake runs this while the request is in flight, standing for another program writing the
    // file mid-exchange. It writes even when the row changes nothing, leaving the content as it
    // was.
    http_.during_exchange = [&] {
      if (c.during_exchange) c.during_exchange(on_disk);
      wd::testing::WriteFile(HostPath(), on_disk.dump(2));
    };
    // Only rows that expect a request get an answer.
    if (c.sent) {
      http_.Respond(200, R"({"access_token":"new-access","refresh_token":"refresh-new","token_type":"Bearer"})");
    }

    Result<std::string> token = context->RefreshIAMToken();
    // Cleared before the checks, so no later row or test runs a closure that refers to this
    // iteration's locals.
    http_.during_exchange = nullptr;

    ASSERT_TRUE(token.ok()) << token.error().Text();
    EXPECT_EQ(*token, c.token);
    ASSERT_EQ(http_.requests.size(), c.sent ? 1u : 0u);
    if (c.sent) {
      // The body still carries refresh-old, the token loaded at creation, because the file's token
      // was unchanged when the lock was taken.
      EXPECT_EQ(http_.requests[0].body, "grant_type=refresh_token&refresh_token=refresh-old&response_type=cloud_iam");
    }
    // Otherwise on_disk already equals what the other program left, and that must read back
    // unchanged.
    if (c.stores_new_pair) {
      on_disk["IAMToken"] = c.token;
      on_disk["IAMRefreshToken"] = c.refresh_token;
    }
    // A whole-document compare: a merge that dropped Region or HostOnly, or brought Custom back,
    // fails here.
    EXPECT_EQ(ReadJson(HostPath()), on_disk);
    EXPECT_EQ(context->IAMToken(), c.token);
    EXPECT_EQ(context->IAMRefreshToken(), c.refresh_token);
  }
}

// A Cloud Foundry file with an empty client secret and an extra member that must survive the
// refresh.
const Json kCFFile = Json::parse(R"({
  "ConfigVersion": 3,
  "Target": "https://api.cf.example",
  "APIVersion": "2.100.0",
  "AuthorizationEndpoint": "https://login.cf.example",
  "AccessToken": "bearer cf-old",
  "RefreshToken": "cf-refresh",
  "UAAOAuthClient": "cf",
  "UAAOAuthClientSecret": "",
  "Extra": {"kept": true}
})");

TEST_F(RefreshTest, CloudFoundryTokenIsRefreshedAgainstItsOwnService) {
  auto context = MakeContext(kHostFile, kCFFile);
  http_.Respond(200, R"({"access_token":"cf-new","token_type":"bearer","refresh_token":"cf-refresh-new"})");

  Result<std::string> token = context->CF().RefreshUAAToken();

  ASSERT_TRUE(token.ok()) << token.error().Text();
  EXPECT_EQ(*token, "bearer cf-new");
  ASSERT_EQ(http_.requests.size(), 1u);
  const rest::HttpRequest& sent = http_.requests[0];
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.url, "https://login.cf.example/oauth/token");
  // BasicAuthorization joins "cf" and the empty secret with a colon, so the header encodes "cf:".
  EXPECT_EQ(sent.headers, (rest::Headers{{"Authorization", "Basic Y2Y6"},
                                         {"Content-Type", "application/x-www-form-urlencoded"},
                                         {"Accept", "application/json"}}));
  // The scope field is sent although it is empty.
  EXPECT_EQ(sent.body, "grant_type=refresh_token&refresh_token=cf-refresh&response_type=uaa&scope=");
  Json expected = kCFFile;
  expected["AccessToken"] = "bearer cf-new";
  expected["RefreshToken"] = "cf-refresh-new";
  EXPECT_EQ(ReadJson(CFPath()), expected);
  // One write of the pair into the Cloud Foundry file.
  EXPECT_EQ(cf_saves_, 1);
  // A Cloud Foundry refresh leaves the host file untouched.
  EXPECT_EQ(ReadJson(HostPath()), kHostFile);
}

TEST_F(RefreshTest, CloudFoundryFailuresAreClassifiedByTheirErrorMember) {
  wd::testing::ScopedFilledT kit_t;
  struct Case {
    const char* name;
    int status;
    std::string body;
    std::string text;
  };
  // ClassifyUAAError classifies only a JSON object with a non-empty string "error" and a string or
  // absent "error_description". "Bad Gateway" is not JSON, so the transport's error text comes
  // back unchanged.
  const Case kCases[] = {
      {"invalid token", 401, R"({"error":"invalid-token","error_description":"expired"})", "Invalid token: expired"},
      {"invalid grant", 400, R"({"error":"invalid_grant","error_description":"bad grant"})",
       "Invalid grant type: bad grant"},
      {"other error", 503, R"({"error":"unavailable","error_description":"later"})",
       "Remote server error. Status code: 503, error code: unavailable, message: later"},
      {"not JSON", 502, "Bad Gateway", "Error response from server. Status code: 502; message: Bad Gateway"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Reset for each row, so the check covers this row's refresh only.
    cf_saves_ = 0;
    auto context = MakeContext(kHostFile, kCFFile);
    http_.Respond(c.status, c.body);

    Result<std::string> token = context->CF().RefreshUAAToken();

    ASSERT_FALSE(token.ok());
    EXPECT_EQ(token.error().Text(), c.text);
    EXPECT_EQ(cf_saves_, 0);
  }

  // Target is emptied, and the refresh is expected to refuse before sending.
  Json no_target = kCFFile;
  no_target["Target"] = "";
  auto context = MakeContext(kHostFile, no_target);
  // The table rows' requests were never cleared, so the count before the call is compared instead
  // of zero.
  const size_t sent = http_.requests.size();
  Result<std::string> token = context->CF().RefreshUAAToken();
  ASSERT_FALSE(token.ok());
  EXPECT_EQ(token.error().Text(), "CloudFoundry API endpoint is not set");
  EXPECT_EQ(http_.requests.size(), sent);
}

}  // namespace
}  // namespace kit::auth
