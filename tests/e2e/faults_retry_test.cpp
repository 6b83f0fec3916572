// The plug-in retries what is safe to retry: a GET (and the completion-notice PUT) whose connection
// broke or that got 429, 502, 503 or 504 is sent again, from the start, up to three times in all by
// default; anything else, and any POST, PATCH or DELETE, fails as before with one request. Waits
// are short here (Retry-After: 1 at most, or the back-off of half a second and one second); no
// test bounds the time from above.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "e2e/fault_e2e.hpp"

namespace wd::testing {
namespace {

namespace fs = std::filesystem;
using fake::FaultServer;
using fake::Framing;
using fake::RawAnswer;
using fake::RawBody;
using fake::RawEnd;

// A list page with no gateways; the plug-in answers it with "No Gateways were found.", so a run
// that reaches it after retries ends with status 0 and empty error output.
const std::string kEmptyPage = R"({"gateways":[]})";

// A text/plain answer whose body becomes the failure's description, e.g. 503 with "busy" is
// reported as "Status code: 503; description: busy.".
RawAnswer PlainStatus(int status, const std::string& body) {
  return RawAnswer().Status(status).Header("Content-Type", "text/plain").Body(RawBody::Text(body));
}

// Request lines as Targets records them: method, a blank, then the path with its query.
const std::string kList = "GET /v1/gateways?limit=0&version=2019-12-18";
const std::string kCreate = "POST /v1/gateways?version=2019-12-18";

// Arguments for gateway-create, which sends the POST in kCreate; it shows that a 503 to a POST
// gets no second request.
const std::vector<std::string> kCreateArgs = {
    "gateway-create",  "branch-one",      "--bgp-asn", "64999",        "--cross-connect-router",
    "LAB-xcr01.dal09", "--location-name", "dal09",     "--speed-mbps", "1000",
    "--type",          "DEDICATED"};

// The tests use the inherited server_, host_, work_ and Wd; the first test starts its own
// FaultServer for each case instead.
class FaultsRetryTest : public FaultServerRun {};

TEST_F(FaultsRetryTest, TransientFailuresAreRetriedAndOthersAreNot) {
  using std::chrono::milliseconds;
  const std::string announce_list = ListingGateways();
  const std::string announce_create = "Creating Gateway" + std::string(kAs) + "\n";
  const std::string found_none = announce_list + "No Gateways were found.\n";
  const auto server_error = [](int status, const std::string& body) {
    return Failed("Error response from server. Status code: " + std::to_string(status) + "; description: " + body +
                  ".");
  };
  // One run: queued answers, a standing answer, extra environment, and the exact request lines,
  // result and least duration expected.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<RawAnswer> once;  // given first, in order
    RawAnswer standing;           // then for every request
    std::map<std::string, std::string> env;
    std::vector<std::string> sent;
    RunResult expected;
    // A lower bound only; 0 accepts any duration. Only the 429 case sets one, 1000 ms from its
    // Retry-After: 1.
    milliseconds at_least;  // the least time the run must take
  };
  // Two broken answers are queued for the mid-body case, so the third and last default attempt
  // gets the page: three kList entries. A Retry-After of 86400 is past the half-minute ceiling, so
  // one request is sent. "11" is outside 1 to 10, so nothing is sent.
  const Case cases[] = {
      {"reset before the status",
       {"gateways"},
       {RawAnswer().Silent().Then(RawEnd::kReset)},
       JsonRaw(kEmptyPage),
       {},
       {kList, kList},
       {0, found_none, ""},
       milliseconds(0)},
      {"reset in the middle of the body",
       {"gateways"},
       {JsonRaw(kEmptyPage).CutAfter(10).Then(RawEnd::kReset),
        JsonRaw(kEmptyPage).Framed(Framing::kChunked).CutAfter(10).Then(RawEnd::kReset)},
       JsonRaw(kEmptyPage),
       {},
       {kList, kList, kList},
       {0, found_none, ""},
       milliseconds(0)},
      {"503 then 200",
       {"gateways"},
       {PlainStatus(503, "busy")},
       JsonRaw(kEmptyPage),
       {},
       {kList, kList},
       {0, found_none, ""},
       milliseconds(0)},
      {"429 with Retry-After 1",
       {"gateways"},
       {PlainStatus(429, "slow down").Header("Retry-After", "1")},
       JsonRaw(kEmptyPage),
       {},
       {kList, kList},
       {0, found_none, ""},
       milliseconds(1000)},
      {"503 for ever: three attempts, then the last answer",
       {"gateways"},
       {},
       PlainStatus(503, "busy").Header("Retry-After", "0"),
       {},
       {kList, kList, kList},
       {1, announce_list + server_error(503, "busy"), kListFailure},
       milliseconds(0)},
      {"503 for ever with one attempt",
       {"gateways"},
       {},
       PlainStatus(503, "busy"),
       {{"NORVCLOUD_WD_MAX_ATTEMPTS", "1"}},
       {kList},
       {1, announce_list + server_error(503, "busy"), kListFailure},
       milliseconds(0)},
      {"503 for ever with five attempts",
       {"gateways"},
       {},
       PlainStatus(503, "busy").Header("Retry-After", "0"),
       {{"NORVCLOUD_WD_MAX_ATTEMPTS", "5"}},
       {kList, kList, kList, kList, kList},
       {1, announce_list + server_error(503, "busy"), kListFailure},
       milliseconds(0)},
      {"Retry-After beyond half a minute ends the retries",
       {"gateways"},
       {},
       PlainStatus(503, "come back tomorrow").Header("Retry-After", "86400"),
       {},
       {kList},
       {1, announce_list + server_error(503, "come back tomorrow"), kListFailure},
       milliseconds(0)},
      {"500 is not retried",
       {"gateways"},
       {},
       PlainStatus(500, "broken"),
       {},
       {kList},
       {1, announce_list + server_error(500, "broken"), kListFailure},
       milliseconds(0)},
      {"POST after 503 is not retried",
       kCreateArgs,
       {},
       PlainStatus(503, "busy"),
       {},
       {kCreate},
       {1, announce_create + server_error(503, "busy"), ""},
       milliseconds(0)},
      {"an invalid number of attempts sends nothing",
       {"gateways"},
       {},
       JsonRaw(kEmptyPage),
       {{"NORVCLOUD_WD_MAX_ATTEMPTS", "11"}},
       {},
       {1, announce_list + Failed("NORVCLOUD_WD_MAX_ATTEMPTS is \"11\"; it must be a whole number from 1 to 10."),
        kListFailure},
       milliseconds(0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaultServer server;
    ASSERT_TRUE(server.Start());
    // Queued answers go to the first requests in order; only when they are used up does the
    // standing answer below serve the rest.
    for (const RawAnswer& answer : c.once) server.Once("/v1/gateways", answer);
    server.On("/v1/gateways", c.standing);
    RunOptions options;
    options.args = c.args;
    options.env = host_.Env(server.BaseURL());
    // Set after host_.Env, so a case's variable overrides any value of the same name.
    for (const auto& [name, value] : c.env) options.env[name] = value;
    options.cwd = work_.Path().string();
    // The clock spans only the process run, not the server start-up above.
    const auto start = std::chrono::steady_clock::now();
    const RunResult r = RunProcess(options);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r, c.expected);
    // Compared as a whole, so both the number of attempts and their order must match.
    EXPECT_EQ(Targets(server), c.sent);
    EXPECT_GE(took, c.at_least);
    EXPECT_TRUE(MemoryBounded(r));
    EXPECT_TRUE(Listing(work_.Path()).empty());
  }
}

// Each retry writes one line to the trace and nothing to the output; the waits of the back-off
// (half a second at most before the second attempt, a second at most before the third) pass.
TEST_F(FaultsRetryTest, EachRetryWritesOneTraceLine) {
  // Every request gets 502, so the three default attempts all fail and the last answer is the one
  // reported.
  server_.On("/v1/gateways", PlainStatus(502, "bad gateway"));
  const fs::path trace = host_.Dir() / "trace.log";
  // The trace goes to a file; the output must still hold only the announcement and the failure.
  const RunResult r = Wd({"gateways"}, {{"NORVCLOUD_TRACE", trace.string()}});
  EXPECT_EQ(
      r, (RunResult{
             1, ListingGateways() + Failed("Error response from server. Status code: 502; description: bad gateway."),
             kListFailure}));
  EXPECT_EQ(Targets(server_), std::vector<std::string>(3, kList));
  const std::string text = ReadFile(trace).value_or("");
  std::vector<std::string> lines;
  // Each match is cut from "retrying " to the end of its line; searching again from at + 1 keeps
  // the same match from being found twice.
  for (size_t at = text.find("retrying "); at != std::string::npos; at = text.find("retrying ", at + 1)) {
    lines.push_back(text.substr(at, text.find('\n', at) - at));
  }
  // One line before the second attempt and one before the third; the first attempt writes none.
  ASSERT_EQ(lines.size(), 2u) << text;
  // The wait before the second attempt is at most half a second, so it prints as "0." followed by
  // digits; the third's wait can be up to a second, so only its prefix is fixed.
  const std::string second = "retrying GET /v1/gateways after 502, attempt 2 of 3, waiting 0.";
  const std::string third = "retrying GET /v1/gateways after 502, attempt 3 of 3, waiting ";
  EXPECT_EQ(lines[0].substr(0, second.size()), second) << lines[0];
  // The wait's digits vary from run to run, so only the start of each line and its closing " s"
  // are checked.
  EXPECT_EQ(lines[0].substr(lines[0].size() - 2), " s") << lines[0];
  EXPECT_EQ(lines[1].substr(0, third.size()), third) << lines[1];
  EXPECT_EQ(lines[1].substr(lines[1].size() - 2), " s") << lines[1];
}

// An LOA download whose transfer breaks half-way is fetched again from the start into a fresh
// temporary file: the document arrives whole, an earlier file is replaced only then, and no
// temporary file is left behind.
TEST_F(FaultsRetryTest, ABrokenDownloadIsFetchedAgainFromTheStart) {
  // 256 units of 4096 bytes plus the header and trailer make a document of just over 1 MiB; the
  // first answer resets after half of it.
  const std::string unit(4096, '\xA7');
  const RawBody loa = RawBody::Repeated("%PDF-1.4\n", unit, 256, "%%EOF\n");
  server_.On("/v1/gateways/gw-2", JsonRaw(R"({"id":"gw-2","operational_status":"loa_created"})"));
  server_.Once(
      "/v1/gateways/gw-2/loas",
      RawAnswer().Header("Content-Type", "application/pdf").Body(loa).CutAfter(loa.Size() / 2).Then(RawEnd::kReset));
  // The standing answer sends the whole document, so the second attempt at the LOA succeeds.
  server_.On("/v1/gateways/gw-2/loas", RawAnswer().Header("Content-Type", "application/pdf").Body(loa));
  // An earlier file whose content differs from the document; it must end up fully replaced.
  ASSERT_TRUE(WriteFile(work_ / "loa_cfa.pdf", "the LOA downloaded last week"));
  const RunResult r = Wd({"loa", "gw-2"});
  // The path is printed as the plug-in sees it, so the canonical directory goes through
  // PluginSystemPath before the file name is added.
  const std::string target = PluginSystemPath(fs::canonical(work_.Path()).string()) + "/loa_cfa.pdf";
  EXPECT_EQ(r, (RunResult{0,
                          "Fetching LOA for GatewayID:gw-2" + std::string(kAs) +
                              "\nThe LOA has been downloaded at path: " + target + "\n",
                          ""}));
  // The gateway lookup, the broken attempt and the repeated attempt; the repeat asks for the same
  // target without a range.
  EXPECT_EQ(Targets(server_), (std::vector<std::string>{"GET /v1/gateways/gw-2?version=2019-12-18",
                                                        "GET /v1/gateways/gw-2/loas?version=2019-12-18",
                                                        "GET /v1/gateways/gw-2/loas?version=2019-12-18"}));
  // A size equal to the document's shows that the earlier text was replaced, not added to, and
  // that the broken half was not kept.
  EXPECT_EQ(fs::file_size(work_ / "loa_cfa.pdf"), loa.Size());
  const std::string whole = ReadFile(work_ / "loa_cfa.pdf").value_or("");
  EXPECT_EQ(whole.substr(0, 9), "%PDF-1.4\n");
  EXPECT_EQ(whole.substr(whole.size() - 6), "%%EOF\n");
  // Only the target file remains: the temporary file of the broken attempt is gone.
  EXPECT_EQ(Listing(work_.Path()), std::vector<std::string>{"loa_cfa.pdf"});
}

}  // namespace
}  // namespace wd::testing
