// The plug-in against a service whose answers arrive whole but are wrong: truncated JSON, members of
// the wrong JSON type, texts that are not valid UTF-8, and a 401 after every token refresh. Each
// run ends with the reason on the output, status 1 (or a table that still aligns), no file written
// and bounded memory.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "e2e/fault_e2e.hpp"

namespace wd::testing {
namespace {

using fake::Answer;
using fake::FakeService;
using fake::FaultServer;
using fake::Framing;
using fake::JsonAnswer;
using fake::Mode;
using fake::RawAnswer;
using fake::RawEnd;
using fake::Times;

Answer JsonText(int status, const std::string& text) {
  return Answer{status, {{"Content-Type", "application/json"}}, text, {}};
}

class FaultsContentTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(fake_.Start(Mode::kScripted)); }

  RunResult Wd(const std::vector<std::string>& args, const std::string& base_url) {
    RunOptions options;
    options.args = args;
    options.env = host_.Env(base_url);
    options.cwd = work_.Path().string();
    options.time_limit = std::chrono::seconds(30);
    return RunProcess(options);
  }
  RunResult Wd(const std::vector<std::string>& args) { return Wd(args, fake_.BaseURL()); }

  // Return whether the run left the working directory empty and the host file as it was.
  void ExpectNoFileTouched() {
    EXPECT_TRUE(Listing(work_.Path()).empty());
    EXPECT_EQ(ReadFile(host_.ConfigFile()), config_before_);
  }

  LoggedInHost host_;
  FakeService fake_;
  TempDir work_;
  std::optional<std::string> config_before_ = ReadFile(host_.ConfigFile());
};

TEST_F(FaultsContentTest, TruncatedJson) {
  const std::string whole = R"({"gateways":[{"id":"gw-1","name":"branch-one"},{"id":"gw-2","name":"branch-two"}]})";
  struct Case {
    const char* name;
    std::string body;     // a whole answer whose JSON is cut short
    std::string message;  // what the user is told
  };
  const Case cases[] = {
      {"cut after a member", whole.substr(0, 59),
       "invalid JSON: parse error at line 1, column 60: syntax error while parsing object - unexpected end of input; "
       "expected '}'"},
      {"cut inside a text", whole.substr(0, 40),
       "invalid JSON: parse error at line 1, column 41: syntax error while parsing value - invalid string: missing "
       "closing quote; last read: '\"branch'"},
      {"cut after the list opens", whole.substr(0, 13),
       "invalid JSON: parse error at line 1, column 14: syntax error while parsing value - unexpected end of input; "
       "expected '[', '{', or a literal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake_.Stub("GET", "/v1/gateways", JsonText(200, c.body));
    const RunResult r = Wd({"gateways"});
    EXPECT_EQ(r, (RunResult{1, ListingGateways() + Failed(c.message), kListFailure}));
    EXPECT_TRUE(MemoryBounded(r));
    ExpectNoFileTouched();
  }

  // The connection closes before the declared length or the last chunk: the transfer itself fails.
  FaultServer server;
  ASSERT_TRUE(server.Start());
  const std::string url = FirstPageURL(server.BaseURL());
  struct Cut {
    const char* name;
    Framing framing;
    std::string message;
  };
  const Cut cuts[] = {
      {"declared length", Framing::kLength,
       "Get \"" + url + "\": transfer closed with " + std::to_string(whole.size() - 40) + " bytes remaining to read"},
      {"chunked", Framing::kChunked, "Get \"" + url + "\": transfer closed with outstanding read data remaining"},
  };
  for (const Cut& c : cuts) {
    SCOPED_TRACE(c.name);
    server.On("/v1/gateways", RawAnswer()
                                  .Header("Content-Type", "application/json")
                                  .Body(fake::RawBody::Text(whole))
                                  .Framed(c.framing)
                                  .CutAfter(40)
                                  .Then(RawEnd::kClose));
    const RunResult r = Wd({"gateways"}, server.BaseURL());
    EXPECT_EQ(r, (RunResult{1, ListingGateways() + Failed(c.message), kListFailure}));
    EXPECT_TRUE(MemoryBounded(r));
    ExpectNoFileTouched();
  }
}

TEST_F(FaultsContentTest, WrongJsonTypes) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string path;
    std::string body;
    std::string out;  // after the announcement
    std::string err;
  };
  const std::string gateway = "Listing Gateway for GatewayID:gw-1" + std::string(kAs) + "\n";
  const Case cases[] = {
      {"a number where a text is due",
       {"gateways"},
       "/v1/gateways",
       R"({"gateways":[{"id":5,"name":"a"}]})",
       ListingGateways() + Failed("json: cannot unmarshal number into field Gateway.id of type string"),
       kListFailure},
      {"an object where a list is due",
       {"gateways"},
       "/v1/gateways",
       R"({"gateways":{"id":"gw-1"}})",
       ListingGateways() + Failed("json: cannot unmarshal object into field GetGatewaysOKBody.gateways of type list"),
       kListFailure},
      {"a text where an object is due",
       {"gateways"},
       "/v1/gateways",
       R"({"gateways":["gw-1"]})",
       ListingGateways() +
           Failed("json: cannot unmarshal string into field GetGatewaysOKBody.gateways of type Gateway"),
       kListFailure},
      {"a text where a number is due",
       {"gateways"},
       "/v1/gateways",
       R"({"gateways":[{"bgp_asn":"64999"}]})",
       ListingGateways() + Failed("json: cannot unmarshal string into field Gateway.bgp_asn of type int64"),
       kListFailure},
      {"a list where the page is due",
       {"gateways"},
       "/v1/gateways",
       R"([{"id":"gw-1"}])",
       ListingGateways() + Failed("json: cannot unmarshal array into a value of type GetGatewaysOKBody"),
       kListFailure},
      {"a text where a truth value is due",
       {"gateway", "gw-1"},
       "/v1/gateways/gw-1",
       R"({"id":"gw-1","global":"yes"})",
       gateway + Failed("json: cannot unmarshal string into field Gateway.global of type bool"),
       ""},
      {"a number where a date is due",
       {"gateway", "gw-1"},
       "/v1/gateways/gw-1",
       R"({"id":"gw-1","created_at":1})",
       gateway + Failed("json: cannot unmarshal number into field Gateway.created_at of type date-time"),
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake_.Stub("GET", c.path, JsonText(200, c.body));
    const RunResult r = Wd(c.args);
    EXPECT_EQ(r, (RunResult{1, c.out, c.err}));
    EXPECT_TRUE(MemoryBounded(r));
    ExpectNoFileTouched();
  }
}

// One table cell and the number of terminal columns its text takes, written by hand.
struct Cell {
  std::string text;
  size_t columns;
};

// One table line: each cell but the last padded with blanks to its column's width, every cell
// followed by three blanks.
std::string Line(const std::vector<Cell>& cells, const std::vector<size_t>& widths) {
  std::string line;
  for (size_t i = 0; i < cells.size(); ++i) {
    line += cells[i].text;
    if (i + 1 < cells.size()) line += std::string(widths[i] - cells[i].columns, ' ');
    line += "   ";
  }
  return line + "\n";
}

// Texts that are not valid UTF-8 show every byte outside a well-formed sequence as U+FFFD, one
// column wide, so the columns still line up; a \u escape of half a surrogate pair shows the same.
TEST_F(FaultsContentTest, InvalidUtf8InTextsStillGivesAnAlignedTable) {
  const std::string page =
      "{\"gateways\":["
      // Latin-1 instead of UTF-8, and a stray byte.
      "{\"id\":\"gw-1\",\"name\":\"caf\xE9\",\"bgp_asn\":64999,\"bgp_status\":\"UP\","
      "\"location_display_name\":\"Dallas \xFF"
      "9\",\"operational_status\":\"provisioned\",\"speed_mbps\":1000,"
      "\"type\":\"DEDICATED\"},"
      // A sequence cut short after a valid one, wide characters, and a lone low surrogate escape.
      "{\"id\":\"gw-2\",\"name\":\"\xE2\x82\xACuro\xE2\x82\",\"bgp_status\":\"\\udc80\","
      "\"location_display_name\":\"\xE6\x9D\xB1\xE4\xBA\xAC \xC3 \xE4\xB8\xAD\xE5\xA4\xAE\xE5\x8C\xBA district\","
      "\"type\":\"DEDICATED\"},"
      // An overlong encoding of "/" and a high surrogate escape without its pair.
      "{\"id\":\"gw-3\",\"name\":\"ok\",\"bgp_status\":\"\\ud83dX\",\"type\":\"\xC0\xAF\"}"
      "]}";
  fake_.Stub("GET", "/v1/gateways", JsonText(200, page));

  const std::string r1 = "\xEF\xBF\xBD";  // U+FFFD
  const std::vector<size_t> widths = {9, 6, 7, 10, 22, 11, 18, 11};
  const std::string table =
      Line({{"GatewayID", 9},
            {"Name", 4},
            {"BGP ASN", 7},
            {"BGP Status", 10},
            {"Location Long Name", 18},
            {"Link Status", 11},
            {"Operational Status", 18},
            {"Speed(mbps)", 11},
            {"Type", 4}},
           widths) +
      Line({{"gw-1", 4},
            {"caf" + r1, 4},
            {"64999", 5},
            {"UP", 2},
            {"Dallas " + r1 + "9", 9},
            {"", 0},
            {"provisioned", 11},
            {"1000", 4},
            {"DEDICATED", 9}},
           widths) +
      Line({{"gw-2", 4},
            {"\xE2\x82\xACuro" + r1 + r1, 6},
            {"0", 1},
            {r1, 1},
            {"\xE6\x9D\xB1\xE4\xBA\xAC " + r1 + " \xE4\xB8\xAD\xE5\xA4\xAE\xE5\x8C\xBA district", 22},
            {"", 0},
            {"", 0},
            {"0", 1},
            {"DEDICATED", 9}},
           widths) +
      Line({{"gw-3", 4}, {"ok", 2}, {"0", 1}, {r1 + "X", 2}, {"", 0}, {"", 0}, {"", 0}, {"0", 1}, {r1 + r1, 2}},
           widths);
  const RunResult r = Wd({"gateways"});
  EXPECT_EQ(r, (RunResult{0, ListingGateways() + table, ""}));
  EXPECT_TRUE(MemoryBounded(r));
  ExpectNoFileTouched();
}

// The token service says yes every time and the service says 401 every time: one refresh, one
// retry, and the retry's refusal is the answer; no loop.
TEST_F(FaultsContentTest, UnauthorizedAfterEveryRefresh) {
  const std::string unauthorized_text =
      "Error code: not_authorized\nError message: The access token is missing, invalid or expired.\n"
      "Error target name: Authorization, type: header\nTrace ID: fake-trace\n";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string refused_path;  // answered 401 every time
    Answer refusal;
    std::vector<std::string> sent;
    RunResult expected;
  };
  const std::string list = "GET /v1/gateways?limit=0&version=2019-12-18";
  const std::string loas = "GET /v1/gateways/gw-2/loas?version=2019-12-18";
  const std::string token = "POST /identity/token";
  const Case cases[] = {
      {"list",
       {"gateways"},
       "/v1/gateways",
       fake::UnauthorizedAnswer(),
       {list, token, list},
       {1, ListingGateways() + Failed(unauthorized_text), kListFailure}},
      {"list, refused without an error document",
       {"gateways"},
       "/v1/gateways",
       Answer{401, {{"Content-Type", "text/plain"}}, "Unauthorized", {}},
       {list, token, list},
       {1, ListingGateways() + Failed("Error response from server. Status code: 401; description: Unauthorized."),
        kListFailure}},
      {"download",
       {"loa", "gw-2"},
       "/v1/gateways/gw-2/loas",
       fake::UnauthorizedAnswer(),
       {"GET /v1/gateways/gw-2?version=2019-12-18", loas, token, loas},
       {1, "Fetching LOA for GatewayID:gw-2" + std::string(kAs) + "\n" + Failed(unauthorized_text), ""}},
  };
  const std::string new_access = MakeAccessToken(TokenIdentity{}, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoggedInHost host;
    FakeService fake;
    ASSERT_TRUE(fake.Start(Mode::kScripted));
    fake.Stub("GET", "/v1/gateways/gw-2", JsonAnswer(200, {{"id", "gw-2"}, {"operational_status", "loa_created"}}));
    fake.Stub("GET", c.refused_path, c.refusal, Times::kRepeat);
    fake.Stub("POST", "/identity/token", fake::TokenAnswer(new_access, "fake-refresh-1"), Times::kRepeat);
    RunOptions options;
    options.args = c.args;
    options.env = host.Env(fake);
    options.cwd = work_.Path().string();
    options.time_limit = std::chrono::seconds(30);
    const RunResult r = RunProcess(options);
    EXPECT_EQ(r, c.expected);
    EXPECT_TRUE(MemoryBounded(r));
    std::vector<std::string> sent;
    for (const SentRequest& s : Sent(fake)) sent.push_back(s.method + " " + s.target);
    EXPECT_EQ(sent, c.sent);
    // The one refresh stored its new pair.
    const auto config = nlohmann::json::parse(ReadFile(host.ConfigFile()).value_or(""), nullptr, false);
    EXPECT_EQ(config.value("IAMToken", ""), "Bearer " + new_access);
    EXPECT_EQ(config.value("IAMRefreshToken", ""), "fake-refresh-1");
    EXPECT_TRUE(Listing(work_.Path()).empty());
  }
}

}  // namespace
}  // namespace wd::testing
