// Text from a hostile service or command line never reaches the terminal raw: names in lists and
// detail views, error messages, raw error bodies, echoed arguments and the trace show every control
// character as a visible escape, and JSON output writes them as JSON escapes.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "e2e/service_e2e.hpp"

namespace wd::testing {
namespace {

using fake::Answer;
using fake::FakeService;
using fake::JsonAnswer;
using fake::Mode;
using fake::WderrorAnswer;

// A name as the service sends it, and as each output shows it.
struct Hostile {
  const char* name;
  std::string raw;
  std::string shown;  // tables, detail views, messages
  std::string trace;  // the trace, which keeps tabs
  std::string json;   // inside a JSON string of --output json
};

const std::vector<Hostile>& HostileNames() {
  static const std::vector<Hostile> names = {
      {"OSC 52 clipboard write", "\x1b]52;c;aGVsbG8=\x07", "\\u001b]52;c;aGVsbG8=\\u0007",
       "\\u001b]52;c;aGVsbG8=\\u0007", "\\u001b]52;c;aGVsbG8=\\u0007"},
      {"OSC 8 hyperlink", "\x1b]8;;http://evil.example/\x1b\\click\x1b]8;;\x1b\\",
       "\\u001b]8;;http://evil.example/\\u001b\\click\\u001b]8;;\\u001b\\",
       "\\u001b]8;;http://evil.example/\\u001b\\click\\u001b]8;;\\u001b\\",
       "\\u001b]8;;http://evil.example/\\u001b\\\\click\\u001b]8;;\\u001b\\\\"},
      {"CSI clear screen", "a\x1b[2Jb", "a\\u001b[2Jb", "a\\u001b[2Jb", "a\\u001b[2Jb"},
      {"cursor up", "gw\x1b[1Agw-9", "gw\\u001b[1Agw-9", "gw\\u001b[1Agw-9", "gw\\u001b[1Agw-9"},
      {"C1 CSI", "x\xc2\x9b" "2Jy", "x\\u009b2Jy", "x\\u009b2Jy", "x\\u009b2Jy"},
      {"right-to-left override", "abc\xe2\x80\xae" "fed", "abc\\u202efed", "abc\\u202efed", "abc\\u202efed"},
      {"lone ESC", "end\x1b", "end\\u001b", "end\\u001b", "end\\u001b"},
      {"tab", "a\tb", "a\\u0009b", "a\tb", "a\\tb"},
      {"carriage return", "a\rb", "a\\u000db", "a\\u000db", "a\\rb"},
      // The very sequences the plug-in colours with are no exception when they come from outside.
      {"the plug-in's own colour sequence", "\x1b[31;1mred\x1b[0m", "\\u001b[31;1mred\\u001b[0m",
       "\\u001b[31;1mred\\u001b[0m", "\\u001b[31;1mred\\u001b[0m"},
  };
  return names;
}

nlohmann::json GatewayNamed(const std::string& name) {
  return {{"id", "gw-1"}, {"name", name}, {"created_at", "2019-12-18T10:20:30.000Z"}, {"global", false},
          {"metered", false}};
}

Answer GatewayList(const std::vector<nlohmann::json>& gateways) {
  return JsonAnswer(200, nlohmann::json{{"gateways", gateways}, {"limit", 0}, {"total_count", gateways.size()}});
}

class HostileTextTest : public ::testing::Test {
 protected:
  // Start a fresh scripted service for one case.
  FakeService& Fresh() {
    fake_ = std::make_unique<FakeService>();
    EXPECT_TRUE(fake_->Start(Mode::kScripted));
    return *fake_;
  }

  LoggedInHost host_;
  std::unique_ptr<FakeService> fake_;
};

TEST_F(HostileTextTest, NamesInAListAreEscapedAndTheTableStaysAligned) {
  for (const Hostile& h : HostileNames()) {
    SCOPED_TRACE(h.name);
    FakeService& fake = Fresh();
    fake.Stub("GET", "/v1/gateways", GatewayList({GatewayNamed(h.raw)}));
    const std::vector<size_t> widths = {9, std::max<size_t>(4, h.shown.size()), 7, 10, 18, 11, 18, 11};
    const std::string table =
        TableLine({"GatewayID", "Name", "BGP ASN", "BGP Status", "Location Long Name", "Link Status",
                   "Operational Status", "Speed(mbps)", "Type"},
                  widths) +
        TableLine({"gw-1", h.shown, "0", "", "", "", "", "0", ""}, widths);
    EXPECT_EQ(RunWithoutStdin({"gateways"}, host_.Env(fake)),
              (RunResult{0, "Listing Gateways" + std::string(kAs) + "\n" + table, ""}));
  }
}

TEST_F(HostileTextTest, NamesInADetailViewAreEscaped) {
  for (const Hostile& h : HostileNames()) {
    SCOPED_TRACE(h.name);
    FakeService& fake = Fresh();
    fake.Stub("GET", "/v1/gateways/gw-1", JsonAnswer(200, GatewayNamed(h.raw)));
    const std::string view = DetailView({{"GatewayID", "gw-1"},
                                         {"Name", h.shown},
                                         {"BGP ASN", "0"},
                                         {"BGP BASE CIDR", ""},
                                         {"BGP CER CIDR", ""},
                                         {"BGP NORV ASN", "0"},
                                         {"BGP NORV CIDR", ""},
                                         {"BGP Status", ""},
                                         {"Completion Notice Reject Reason", ""},
                                         {"Created AT", "2019-12-18T12:20:30+02:00"},
                                         {"Cloud Resource Name", ""},
                                         {"Cross Connect Router", ""},
                                         {"Global", "no"},
                                         {"Link Status", ""},
                                         {"Location Long Name", ""},
                                         {"Location Name", ""},
                                         {"Metered", "no"},
                                         {"Operational Status", ""},
                                         {"Resource Group ID", ""},
                                         {"Speed(mbps)", "0"},
                                         {"Type", ""}},
                                        31);
    EXPECT_EQ(RunWithoutStdin({"gateway", "gw-1"}, host_.Env(fake)),
              (RunResult{0, "Listing Gateway for GatewayID:gw-1" + std::string(kAs) + "\n" + view, ""}));
  }
}

// The multi-line error text keeps its line feeds; only the service's message is escaped.
TEST_F(HostileTextTest, ServiceErrorMessagesAreEscapedOnTheFailedLines) {
  for (const Hostile& h : HostileNames()) {
    SCOPED_TRACE(h.name);
    FakeService& fake = Fresh();
    fake.Stub("GET", "/v1/gateways/gw-1", WderrorAnswer(404, "not_found", h.raw));
    EXPECT_EQ(RunWithoutStdin({"gateway", "gw-1"}, host_.Env(fake)),
              (RunResult{1,
                         "Listing Gateway for GatewayID:gw-1" + std::string(kAs) + "\n" +
                             Failed(WderrorText("not_found", h.shown)),
                         ""}));
  }
}

// A raw error body reaches both the FAILED lines and the trace file. The trace keeps its layout (the
// header lines' carriage returns, tabs) and escapes the rest; its time stamps vary, so the test
// compares everything after the response's header block: the body and the failure line.
TEST_F(HostileTextTest, RawErrorBodiesAreEscapedOnTheFailedLinesAndInTheTrace) {
  int run = 0;
  for (const Hostile& h : HostileNames()) {
    SCOPED_TRACE(h.name);
    FakeService& fake = Fresh();
    fake.Stub("GET", "/v1/gateways/gw-1", Answer{500, {{"Content-Type", "text/plain"}}, h.raw, {}});
    auto env = host_.Env(fake);
    const std::filesystem::path trace = host_.Dir() / ("trace-" + std::to_string(++run) + ".log");
    env["NORVCLOUD_TRACE"] = trace.string();
    const std::string description = "Error response from server. Status code: 500; description: ";
    EXPECT_EQ(RunWithoutStdin({"gateway", "gw-1"}, env),
              (RunResult{1,
                         "Listing Gateway for GatewayID:gw-1" + std::string(kAs) + "\n" +
                             Failed(description + h.shown + "."),
                         ""}));
    const std::optional<std::string> text = ReadFile(trace);
    ASSERT_TRUE(text.has_value());
    const size_t body = text->rfind("\r\n\r\n");
    ASSERT_NE(body, std::string::npos);
    EXPECT_EQ(text->substr(body + 4), h.trace + "\n" + "Failing with error:  " + description + h.trace + ".\n");
    EXPECT_EQ(text->find('\x1b'), std::string::npos);
  }
}

// Arguments echoed back in announcements and prompts are escaped too.
TEST_F(HostileTextTest, EchoedArgumentsAreEscapedInAnnouncementsAndPrompts) {
  FakeService& fake = Fresh();
  fake.StubPattern("GET", "/v1/gateways/*", WderrorAnswer(404, "not_found", "Gateway not found"));
  EXPECT_EQ(RunWithoutStdin({"gateway", "gw\x1b[2J\xe2\x80\xae"}, host_.Env(fake)),
            (RunResult{1,
                       "Listing Gateway for GatewayID:gw\\u001b[2J\\u202e" + std::string(kAs) + "\n" +
                           Failed(WderrorText("not_found", "Gateway not found")),
                       ""}));
  // The answer read from a pipe is echoed after the prompt; it is no valid answer, so the command ends.
  EXPECT_EQ(wd::testing::Run({"gateway-delete", "gw\x1b]0;t\x07"}, host_.Env(fake), "n\x1b[1A\n"),
            (RunResult{1,
                       "This will delete Gateway gw\\u001b]0;t\\u0007 and cannot be undone. Continue [y/N] ?> "
                       "n\\u001b[1A\n",
                       "input must be 'y', 'n', 'yes' or 'no'\n"}));
  // An unknown command word comes back in the error text.
  EXPECT_EQ(RunWithoutStdin({"gw\x1b[2J\xc2\x9b"}, host_.Env(fake)),
            (RunResult{3, "", "No help topic for 'gw\\u001b[2J\\u009b'\n"}));
}

TEST_F(HostileTextTest, JsonOutputWritesEveryControlAsAnEscape) {
  FakeService& fake = Fresh();
  std::vector<nlohmann::json> gateways;
  std::string expected = "[\n";
  for (const Hostile& h : HostileNames()) {
    gateways.push_back(GatewayNamed(h.raw));
    if (gateways.size() > 1) expected += ",\n";
    expected +=
        "    {\n"
        "        \"created_at\": \"2019-12-18T10:20:30.000Z\",\n"
        "        \"global\": false,\n"
        "        \"id\": \"gw-1\",\n"
        "        \"metered\": false,\n"
        "        \"name\": \"" + h.json + "\"\n"
        "    }";
  }
  expected += "\n]";
  fake.Stub("GET", "/v1/gateways", GatewayList(gateways));
  const RunResult r = RunWithoutStdin({"gateways", "--output", "json"}, host_.Env(fake));
  EXPECT_EQ(r, (RunResult{0, expected, ""}));
  // The same values come back when the output is read as JSON.
  const nlohmann::json doc = nlohmann::json::parse(r.out);
  ASSERT_EQ(doc.size(), HostileNames().size());
  for (size_t i = 0; i < doc.size(); ++i) EXPECT_EQ(doc[i]["name"].get<std::string>(), HostileNames()[i].raw);
}

}  // namespace
}  // namespace wd::testing
