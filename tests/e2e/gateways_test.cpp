// The five gateway commands run as the host runs them, against the scripted fake service: the
// whole output, the exit status and every request the service received.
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

// The fullest gateway document the service can return. Its "undeclared" member is absent from
// kGw1Out, so members outside the model must be dropped. Its created_at has no fractional seconds,
// but the JSON output must write it as 10:20:30.000Z.
constexpr char kGw1Json[] = R"({
  "id": "gw-1", "name": "branch-one", "bgp_asn": 64999, "bgp_base_cidr": "169.254.0.0/16",
  "bgp_cer_cidr": "169.254.0.10/30", "bgp_norv_asn": 13884, "bgp_norv_cidr": "169.254.0.9/30",
  "bgp_status": "UP", "created_at": "2019-12-18T10:20:30Z",
  "crn": "crn:v1:norv:public:wendrel::a/acct::gateway:gw-1", "cross_connect_router": "LAB-xcr01.dal09",
  "global": true, "link_status": "UP", "location_display_name": "Dallas 9", "location_name": "dal09",
  "metered": false, "operational_status": "provisioned",
  "resource_group": {"id": "56969d6043e9465c883cb9f7363e78e8"}, "speed_mbps": 1000, "type": "DEDICATED",
  "undeclared": "not part of the model"})";

// A gateway with zero numbers, false and true flags, no resource_group and no BGP or location
// texts. It checks what each view does with empty values: JSON omits them and the detail view
// shows an empty row or "0".
constexpr char kGw2Json[] = R"({
  "id": "gw-2", "name": "branch-two", "bgp_asn": 0, "global": false, "metered": true,
  "operational_status": "loa_created", "created_at": "2019-12-18T10:20:30.000Z", "speed_mbps": 0})";

// bgp_asn 4200000000 is above the largest signed 32-bit value, 2147483647, and the list must print
// it unchanged. Its operational_status, 26 characters long, is the widest cell of the three-page
// table.
constexpr char kGw3Json[] = R"({
  "id": "gw-3", "name": "hq", "bgp_asn": 4200000000, "bgp_status": "DOWN", "location_display_name": "Frankfurt 2",
  "link_status": "DOWN", "operational_status": "awaiting_completion_notice", "speed_mbps": 10000,
  "type": "DEDICATED", "created_at": "2019-12-18T10:20:30.000Z", "global": false, "metered": false})";

// nlohmann::json::parse throws on malformed text, so a broken constant above makes the test fail
// with an exception rather than a wrong comparison.
nlohmann::json Doc(const char* text) { return nlohmann::json::parse(text); }

// The JSON form of gw-1: members in declared order, empty ones left out, the date with three digits.
const std::string kGw1Out =
    "{\n"
    "    \"bgp_asn\": 64999,\n"
    "    \"bgp_base_cidr\": \"169.254.0.0/16\",\n"
    "    \"bgp_cer_cidr\": \"169.254.0.10/30\",\n"
    "    \"bgp_norv_asn\": 13884,\n"
    "    \"bgp_norv_cidr\": \"169.254.0.9/30\",\n"
    "    \"bgp_status\": \"UP\",\n"
    "    \"created_at\": \"2019-12-18T10:20:30.000Z\",\n"
    "    \"crn\": \"crn:v1:norv:public:wendrel::a/acct::gateway:gw-1\",\n"
    "    \"cross_connect_router\": \"LAB-xcr01.dal09\",\n"
    "    \"global\": true,\n"
    "    \"id\": \"gw-1\",\n"
    "    \"link_status\": \"UP\",\n"
    "    \"location_display_name\": \"Dallas 9\",\n"
    "    \"location_name\": \"dal09\",\n"
    "    \"metered\": false,\n"
    "    \"name\": \"branch-one\",\n"
    "    \"operational_status\": \"provisioned\",\n"
    "    \"resource_group\": {\n"
    "        \"id\": \"56969d6043e9465c883cb9f7363e78e8\"\n"
    "    },\n"
    "    \"speed_mbps\": 1000,\n"
    "    \"type\": \"DEDICATED\"\n"
    "}";

// gw-2 has zero numbers and empty texts: only "global", "metered" and "created_at" are always written.
const std::string kGw2Out =
    "{\n"
    "    \"created_at\": \"2019-12-18T10:20:30.000Z\",\n"
    "    \"global\": false,\n"
    "    \"id\": \"gw-2\",\n"
    "    \"metered\": true,\n"
    "    \"name\": \"branch-two\",\n"
    "    \"operational_status\": \"loa_created\"\n"
    "}";

// Return text with four blanks in front of every line (an object inside a JSON array).
std::string Indented(const std::string& text) {
  // The first line is indented before any character is copied, and every newline adds the next
  // line's indent. For example, "{\n}" becomes "    {\n    }". The objects end without a newline,
  // so no trailing blanks appear.
  std::string out = "    ";
  for (char c : text) {
    out += c;
    if (c == '\n') out += "    ";
  }
  return out;
}

// The longest label, "Completion Notice Reject Reason", is 31 columns wide.
constexpr size_t kLabelWidth = 31;

// These are the detail rows of gw-1 in display order, and DetailView pads them to kLabelWidth.
// "Completion Notice Reject Reason" is listed with an empty value although gw-1 has no such
// member, so every label is always shown. The date is the service's 10:20:30Z written with a
// +02:00 offset. The rows are returned by value so the update test can change its copy.
std::vector<std::pair<std::string, std::string>> Gw1Rows() {
  return {{"GatewayID", "gw-1"},
          {"Name", "branch-one"},
          {"BGP ASN", "64999"},
          {"BGP BASE CIDR", "169.254.0.0/16"},
          {"BGP CER CIDR", "169.254.0.10/30"},
          {"BGP NORV ASN", "13884"},
          {"BGP NORV CIDR", "169.254.0.9/30"},
          {"BGP Status", "UP"},
          {"Completion Notice Reject Reason", ""},
          {"Created AT", "2019-12-18T12:20:30+02:00"},
          {"Cloud Resource Name", "crn:v1:norv:public:wendrel::a/acct::gateway:gw-1"},
          {"Cross Connect Router", "LAB-xcr01.dal09"},
          {"Global", "yes"},
          {"Link Status", "UP"},
          {"Location Long Name", "Dallas 9"},
          {"Location Name", "dal09"},
          {"Metered", "no"},
          {"Operational Status", "provisioned"},
          {"Resource Group ID", "56969d6043e9465c883cb9f7363e78e8"},
          {"Speed(mbps)", "1000"},
          {"Type", "DEDICATED"}};
}

// The same labels as Gw1Rows, with gw-2's values. Zero numbers print as "0" here, while the JSON
// form leaves them out. The booleans print as "no" and "yes" rather than false and true.
const std::string kGw2View = DetailView({{"GatewayID", "gw-2"},
                                         {"Name", "branch-two"},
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
                                         {"Metered", "yes"},
                                         {"Operational Status", "loa_created"},
                                         {"Resource Group ID", ""},
                                         {"Speed(mbps)", "0"},
                                         {"Type", ""}},
                                        kLabelWidth);

// The help texts are compared whole. A usage error prints the matching one on stdout, and the -h
// flag does too.
const std::string kGatewayHelp =
    CommandHelp("gateway, gw - View details of a Gateway", "gateway GATEWAY_ID [--output format]", {kOutputFlag}, 16);

const std::string kGatewaysHelp =
    CommandHelp("gateways, gws - List all Gateways", "gateways [--output format]", {kOutputFlag}, 16);

const std::string kGatewayDeleteHelp =
    CommandHelp("gateway-delete, gwd - Delete a Gateway", "gateway-delete GATEWAY_ID", {kForceFlag}, 13);

const std::string kGatewayCreateHelp = CommandHelp(
    "gateway-create, gwc - Create a Gateway",
    "gateway-create GATEWAY_NAME --bgp-asn BGP_ASN --cross-connect-router CROSS_CONNECT_ROUTER  --location-name "
    "LOCATION_NAME --speed-mbps SPEED_MBPS --type TYPE [--global] [--metered] [--bgp-base-cidr BGP_IP_CIDR] "
    "[--bgp-norv-cidr BGP_NORV_CIDR] [--bgp-cer-cidr BGP_CER_CIDR] [--resource-group-id RESOURCE_GROUP_ID] "
    "[--carrier-name CARRIER_NAME] [--customer-name CUSTOMER_NAME] [--output format]",
    {{"--bgp-asn value", "Gateway BGP-ASN"},
     {"--cross-connect-router value", "Gateway Cross Connect Router"},
     {"--global",
      "Gateways with global routing can connect to network outside their region. Set to false by default"},
     {"--location-name value", "Gateway location"},
     {"--metered", "Metered billing option. Set to false by default"},
     {"--speed-mbps value", "Speed of the Gateway in mbps"},
     {"--type value", "Type of the Gateway. Only DEDICATED is supported."},
     {"--bgp-base-cidr value", "BGP base CIDR"},
     {"--bgp-norv-cidr value", "BGP NORV CIDR"},
     {"--bgp-cer-cidr value", "BGP customer edge router CIDR"},
     {"--resource-group-id value",
      "Resource group ID for this resource. If unspecified, the account's default resource group is used"},
     {"--carrier-name value", "Gateway CARRIER NAME"},
     {"--customer-name value", "Gateway CUSTOMER NAME"},
     kOutputFlag},
    30);

const std::string kGatewayUpdateHelp = CommandHelp(
    "gateway-update, gwu - Update a Gateway",
    "gateway-update GATEWAY_ID [--global VALUE] [--name NAME] [--speed-mbps SPEED_MBPS] [--loa-reject-reason "
    "LOA_REJECT_REASON] [--operational-status OPERATION_STATUS] [--output format]",
    {{"--global value",
      "Gateways with global routing can connect to network outside their region. One of true|false"},
     {"--name value", "Name of the Gateway"},
     {"--speed-mbps value", "Speed of the Gateway in mbps"},
     {"--loa-reject-reason value", "Reason for LOA rejection"},
     {"--operational-status value", "Gateway Operational Status. One of loa_accepted|loa_rejected"},
     kOutputFlag},
    28);

// One page of the gateway list; next_start names the following page, none when empty.
Answer GatewayPage(const FakeService& fake, std::vector<nlohmann::json> gateways, const std::string& next_start) {
  // "limit" and "total_count" are fixed at 1 and 3 whatever the page holds. The client must
  // therefore find the pages through "next" alone, not by counting.
  nlohmann::json page = {{"first", {{"href", fake.BaseURL() + "/v1/gateways?limit=1"}}},
                         {"gateways", gateways},
                         {"limit", 1},
                         {"total_count", 3}};
  // Only a non-empty token adds "next", and a page without it ends the paging. The token is
  // appended as written, so "p3%2Bx" stays percent-encoded inside the link.
  if (!next_start.empty()) page["next"] = {{"href", fake.BaseURL() + "/v1/gateways?limit=1&start=" + next_start}};
  return JsonAnswer(200, page);
}

// A 204 answer with nothing set but the status, which is what the DELETE stubs return on success.
Answer NoContent() {
  Answer answer;
  answer.status = 204;
  return answer;
}

// Each test gets its own host environment and its own scripted fake service. SetUp asserts that
// the service started, so a test never runs against a dead endpoint.
class GatewaysTest : public ::testing::Test {
 protected:
  // In scripted mode, stubs for the same method and path are answered in the order they were
  // added. The list test relies on this to serve three different pages from one route.
  void SetUp() override { ASSERT_TRUE(fake_.Start(Mode::kScripted)); }

  // Runs the command with no standard input, using host_'s environment pointed at fake_.
  RunResult Wd(const std::vector<std::string>& args) { return RunWithoutStdin(args, host_.Env(fake_)); }

  LoggedInHost host_;
  FakeService fake_;
};

// The three stubs share one route and are served in turn, so each request must go to the link
// named by the previous page's "next".
TEST_F(GatewaysTest, ListFollowsEveryPageWithLimitZeroAndPrintsOneTable) {
  fake_.Stub("GET", "/v1/gateways", GatewayPage(fake_, {Doc(kGw1Json)}, "g2tok"));
  // The start token of the third page is percent-encoded in the link and travels decoded.
  fake_.Stub("GET", "/v1/gateways", GatewayPage(fake_, {Doc(kGw2Json)}, "p3%2Bx"));
  fake_.Stub("GET", "/v1/gateways", GatewayPage(fake_, {Doc(kGw3Json)}, ""));

  // There are eight widths for nine columns, so the last column, Type, is not padded. Each width
  // is the longest cell across all three pages. BGP ASN is 10 because of "4200000000" and
  // Operational Status is 26 because of "awaiting_completion_notice". This proves the rows form
  // one table rather than one table per page.
  const std::vector<size_t> widths = {9, 10, 10, 10, 18, 11, 26, 11};
  const std::string table =
      TableLine({"GatewayID", "Name", "BGP ASN", "BGP Status", "Location Long Name", "Link Status",
                 "Operational Status", "Speed(mbps)", "Type"},
                widths) +
      TableLine({"gw-1", "branch-one", "64999", "UP", "Dallas 9", "UP", "provisioned", "1000", "DEDICATED"}, widths) +
      TableLine({"gw-2", "branch-two", "0", "", "", "", "loa_created", "0", ""}, widths) +
      TableLine({"gw-3", "hq", "4200000000", "DOWN", "Frankfurt 2", "DOWN", "awaiting_completion_notice", "10000",
                 "DEDICATED"},
                widths);
  // Words after the command are not counted.
  EXPECT_EQ(Wd({"gws", "extra"}), (RunResult{0, "Listing Gateways" + std::string(kAs) + "\n" + table, ""}));
  // The first request asks for limit=0 even though the pages say limit 1. Later requests carry the
  // start token from each "next" link plus the version, and the recorded query keeps %2B as sent.
  EXPECT_EQ(Sent(fake_), (std::vector<SentRequest>{{"GET", "/v1/gateways?limit=0&version=2019-12-18", ""},
                                                   {"GET", "/v1/gateways?limit=0&start=g2tok&version=2019-12-18", ""},
                                                   {"GET", "/v1/gateways?limit=0&start=p3%2Bx&version=2019-12-18", ""}}));
  // Verify must report nothing after the run, so the scripted exchange has to match what was
  // stubbed.
  EXPECT_TRUE(fake_.Verify().empty());
}

// Each case uses a single page without "next", so one request is expected whatever the output
// format.
TEST_F(GatewaysTest, OutputFormatsOfListsInAnyLetterCase) {
  struct Case {
    const char* name;
    std::vector<nlohmann::json> gateways;
    std::vector<std::string> args;
    std::string out;
  };
  // Only table output begins with this line. Every JSON expectation below is the bare document,
  // with nothing before it and no trailing newline.
  const std::string announce = "Listing Gateways" + std::string(kAs) + "\n";
  // Gateways appear in the order the service sent them: gw-2 before gw-1. An empty list is "[]" in
  // JSON and a sentence in the table form. An unknown format such as "text" gives the table. With
  // gw-2 alone, BGP ASN shrinks to its label width of 7 and Operational Status to 18.
  const Case cases[] = {
      {"JSON of two gateways",
       {Doc(kGw2Json), Doc(kGw1Json)},
       {"gateways", "--output", "JSON"},
       "[\n" + Indented(kGw2Out) + ",\n" + Indented(kGw1Out) + "\n]"},
      {"lower-case json", {Doc(kGw2Json)}, {"gateways", "--output", "json"}, "[\n" + Indented(kGw2Out) + "\n]"},
      {"mixed-case json after =", {Doc(kGw2Json)}, {"gateways", "--output=jSoN"}, "[\n" + Indented(kGw2Out) + "\n]"},
      {"empty list as JSON", {}, {"gateways", "--output", "Json"}, "[]"},
      {"empty list as table", {}, {"gateways"}, announce + "No Gateways were found.\n"},
      {"another format value is the table form",
       {Doc(kGw2Json)},
       {"gateways", "--output", "text"},
       announce + TableLine({"GatewayID", "Name", "BGP ASN", "BGP Status", "Location Long Name", "Link Status",
                             "Operational Status", "Speed(mbps)", "Type"},
                            {9, 10, 7, 10, 18, 11, 18, 11}) +
           TableLine({"gw-2", "branch-two", "0", "", "", "", "loa_created", "0", ""}, {9, 10, 7, 10, 18, 11, 18, 11})},
  };
  // Each case starts a fresh FakeService, so stubs and recorded requests from one case cannot
  // reach the next. The fixture's fake_ is started but unused here.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeService fake;
    ASSERT_TRUE(fake.Start(Mode::kScripted));
    fake.Stub("GET", "/v1/gateways", GatewayPage(fake, c.gateways, ""));
    EXPECT_EQ(RunWithoutStdin(c.args, host_.Env(fake)), (RunResult{0, c.out, ""}));
    // The --output value never changes the request; only limit=0 and the version are sent.
    EXPECT_EQ(Sent(fake), (std::vector<SentRequest>{{"GET", "/v1/gateways?limit=0&version=2019-12-18", ""}}));
  }
}

// The first page succeeds and the second returns a 500 error document. Stdout must hold the
// announce line and the failure, with no rows from the first page. Stderr also gets the FAILED
// sentence, and the exit status is 1.
TEST_F(GatewaysTest, ListFailingOnALaterPagePrintsNoRowsOfEarlierPages) {
  fake_.Stub("GET", "/v1/gateways", GatewayPage(fake_, {Doc(kGw1Json)}, "g2tok"));
  fake_.Stub("GET", "/v1/gateways", WderrorAnswer(500, "internal_error", "Paging store unavailable"));
  EXPECT_EQ(Wd({"gateways"}),
            (RunResult{1,
                       "Listing Gateways" + std::string(kAs) + "\n" +
                           Failed(WderrorText("internal_error", "Paging store unavailable")),
                       "FAILED\nFailed to List Gateways.\n\n"}));
  // Exactly two requests were made: the failure is not retried and no further page is asked for.
  EXPECT_EQ(Sent(fake_).size(), 2u);
}

TEST_F(GatewaysTest, ApiVersionComesFromTheEnvironment) {
  fake_.Stub("GET", "/v1/gateways", GatewayPage(fake_, {}, ""));
  auto env = host_.Env(fake_);
  // Overriding this variable replaces the default version value 2019-12-18 in the query string.
  env["NORVCLOUD_WD_VERSION"] = "2020-02-02";
  EXPECT_EQ(RunWithoutStdin({"gateways", "--output", "json"}, env), (RunResult{0, "[]", ""}));
  EXPECT_EQ(Sent(fake_), (std::vector<SentRequest>{{"GET", "/v1/gateways?limit=0&version=2020-02-02", ""}}));
}

// Each case stubs one path and expects exactly one GET to it, with the version as the only query
// parameter.
TEST_F(GatewaysTest, DetailViewsAndJsonOfOneGateway) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string path;
    Answer answer;
    RunResult expected;
  };
  // kAs is joined directly onto a std::string here, so it must be a character string, as its other
  // uses with std::string(kAs) also show.
  auto announce = [](const std::string& id) { return "Listing Gateway for GatewayID:" + id + kAs + "\n"; };
  // The cases cover several behaviours. The alias "gw" works. The id may follow the flags. A slash
  // in the id is encoded as %2F so that it stays one path segment. JSON output drops the announce
  // line. For a single gateway, a service error gives exit status 1 with stderr empty, unlike the
  // list failure above.
  const Case cases[] = {
      {"full gateway", {"gateway", "gw-1"}, "/v1/gateways/gw-1", JsonAnswer(200, Doc(kGw1Json)),
       {0, announce("gw-1") + DetailView(Gw1Rows(), kLabelWidth), ""}},
      {"zero numbers, no resource group", {"gw", "gw-2"}, "/v1/gateways/gw-2", JsonAnswer(200, Doc(kGw2Json)),
       {0, announce("gw-2") + kGw2View, ""}},
      {"JSON", {"gateway", "gw-1", "--output", "JSON"}, "/v1/gateways/gw-1", JsonAnswer(200, Doc(kGw1Json)),
       {0, kGw1Out, ""}},
      {"JSON of zero values", {"gateway", "--output", "json", "gw-2"}, "/v1/gateways/gw-2",
       JsonAnswer(200, Doc(kGw2Json)), {0, kGw2Out, ""}},
      {"identifier with a slash is one path segment", {"gateway", "a/b", "--output", "json"}, "/v1/gateways/a%2Fb",
       JsonAnswer(200, Doc(kGw2Json)), {0, kGw2Out, ""}},
      {"service error document", {"gateway", "gw-9"}, "/v1/gateways/gw-9",
       WderrorAnswer(404, "not_found", "Gateway not found"),
       {1, announce("gw-9") + Failed(WderrorText("not_found", "Gateway not found")), ""}},
      // A declared error status whose body is no error document is reported with the body as text.
      {"HTML body of a declared error status", {"gateway", "gw-1"}, "/v1/gateways/gw-1",
       Answer{500, {{"Content-Type", "text/html"}}, "<html><body>Internal Server Error</body></html>", {}},
       {1,
        announce("gw-1") + Failed("Error response from server. Status code: 500; description: "
                                  "<html><body>Internal Server Error</body></html>."),
        ""}},
  };
  // The expected output includes the path after %2F encoding, and the request is checked
  // separately against that encoded path.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeService fake;
    ASSERT_TRUE(fake.Start(Mode::kScripted));
    fake.Stub("GET", c.path, c.answer);
    EXPECT_EQ(RunWithoutStdin(c.args, host_.Env(fake)), c.expected);
    EXPECT_EQ(Sent(fake), (std::vector<SentRequest>{{"GET", c.path + "?version=2019-12-18", ""}}));
  }
}

TEST_F(GatewaysTest, CreateSendsTheFlagsAsBody) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    Answer answer;
    std::string body;
    RunResult expected;
  };
  // These are the five required flags with the name. Each case expects the body keys in
  // alphabetical order with no spaces.
  const std::vector<std::string> required = {"gateway-create", "branch-one",     "--bgp-asn", "64999",
                                             "--cross-connect-router", "LAB-xcr01.dal09", "--location-name",
                                             "dal09",         "--speed-mbps",    "1000",      "--type",
                                             "DEDICATED"};
  // The speed is given in hexadecimal, so the integer flags must accept a 0x prefix: 0x3E8 is
  // 3×256 + 14×16 + 8 = 1000. The body must carry 1000 as a plain number.
  std::vector<std::string> every_flag = {"gwc",           "branch-one",       "--bgp-asn",       "64999",
                                         "--cross-connect-router", "LAB-xcr01.dal09", "--location-name",
                                         "dal09",         "--speed-mbps",     "0x3E8",  // hexadecimal 1000
                                         "--type",        "DEDICATED",        "--global",        "--metered",
                                         "--bgp-base-cidr", "169.254.0.0/16", "--bgp-norv-cidr", "169.254.0.9/30",
                                         "--bgp-cer-cidr", "169.254.0.10/30", "--resource-group-id",
                                         "56969d6043e9465c883cb9f7363e78e8", "--carrier-name", "Carrier Co",
                                         "--customer-name", "Example Customer", "--output",  "JSON"};
  const std::string announce = "Creating Gateway" + std::string(kAs) + "\n";
  // When --global and --metered are left out, the body still sends them as false. When no resource
  // group id is given, "resource_group" is sent as an empty object rather than omitted. The 201
  // answer is shown in the detail view, or as bare JSON with --output.
  const Case cases[] = {
      {"the five required flags only", required, JsonAnswer(201, Doc(kGw1Json)),
       R"({"bgp_asn":64999,"cross_connect_router":"LAB-xcr01.dal09","global":false,"location_name":"dal09",)"
       R"("metered":false,"name":"branch-one","resource_group":{},"speed_mbps":1000,"type":"DEDICATED"})",
       {0, announce + DetailView(Gw1Rows(), kLabelWidth), ""}},
      {"every flag, JSON output", every_flag, JsonAnswer(201, Doc(kGw1Json)),
       R"({"bgp_asn":64999,"bgp_base_cidr":"169.254.0.0/16","bgp_cer_cidr":"169.254.0.10/30",)"
       R"("bgp_norv_cidr":"169.254.0.9/30","carrier_name":"Carrier Co","cross_connect_router":"LAB-xcr01.dal09",)"
       R"("customer_name":"Example Customer","global":true,"location_name":"dal09","metered":true,)"
       R"("name":"branch-one","resource_group":{"id":"56969d6043e9465c883cb9f7363e78e8"},"speed_mbps":1000,)"
       R"("type":"DEDICATED"})",
       {0, kGw1Out, ""}},
      {"refused by the service", required,
       WderrorAnswer(400, "invalid_speed", "Speed not offered at this location", "speed_mbps", "field"),
       R"({"bgp_asn":64999,"cross_connect_router":"LAB-xcr01.dal09","global":false,"location_name":"dal09",)"
       R"("metered":false,"name":"branch-one","resource_group":{},"speed_mbps":1000,"type":"DEDICATED"})",
       {1,
        announce + Failed("Error code: invalid_speed\nError message: Speed not offered at this location\n"
                          "Error target name: speed_mbps, type: field\nTrace ID: fake-trace\n"),
        ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeService fake;
    ASSERT_TRUE(fake.Start(Mode::kScripted));
    fake.Stub("POST", "/v1/gateways", c.answer);
    EXPECT_EQ(RunWithoutStdin(c.args, host_.Env(fake)), c.expected);
    EXPECT_EQ(Sent(fake), (std::vector<SentRequest>{{"POST", "/v1/gateways?version=2019-12-18", c.body}}));
  }
}

// The body always carries "global". It comes from --global when that flag is given; otherwise it
// is read from a GET of the current gateway before the PATCH.
TEST_F(GatewaysTest, UpdateSendsGlobalFromTheFlagOrFromTheGatewayAsItIs) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* current;  // the gateway as the service has it, looked up when --global is absent
    std::string body;
    nlohmann::json answer;  // the updated gateway
    std::string out;
  };
  // Index 1 of the rows is Name. The copy differs from Gw1Rows only there, matching the renamed
  // answer built next.
  auto renamed_rows = Gw1Rows();
  renamed_rows[1].second = "renamed";
  nlohmann::json renamed = Doc(kGw1Json);
  renamed["name"] = "renamed";
  const std::string announce = "Updating Gateway gw-1" + std::string(kAs) + "\n";
  // The second case reads gw-2's global false but is answered with the renamed gw-1. The printed
  // result therefore comes only from the PATCH answer, not from the earlier GET. "TRUE" is
  // accepted for --global, while "yes" is refused in the usage test.
  const Case cases[] = {
      {"new name of a global gateway", {"gateway-update", "gw-1", "--name", "renamed"}, kGw1Json,
       R"({"global":true,"name":"renamed"})", renamed, announce + DetailView(renamed_rows, kLabelWidth)},
      {"new speed of a regional gateway", {"gwu", "gw-1", "--speed-mbps", "500"}, kGw2Json,
       R"({"global":false,"speed_mbps":500})", renamed, announce + DetailView(renamed_rows, kLabelWidth)},
      {"global given as TRUE", {"gateway-update", "gw-1", "--global", "TRUE", "--speed-mbps", "2000", "--output", "json"},
       nullptr, R"({"global":true,"speed_mbps":2000})", Doc(kGw1Json), kGw1Out},
      {"LOA rejected, global false",
       {"gateway-update", "gw-1", "--global", "false", "--operational-status", "loa_rejected", "--loa-reject-reason",
        "bad address"},
       nullptr, R"({"global":false,"loa_reject_reason":"bad address","operational_status":"loa_rejected"})",
       renamed, announce + DetailView(renamed_rows, kLabelWidth)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeService fake;
    ASSERT_TRUE(fake.Start(Mode::kScripted));
    // The GET, when expected, is placed before the PATCH because the vector comparison checks
    // order as well as content.
    std::vector<SentRequest> expected_requests;
    if (c.current != nullptr) {
      fake.Stub("GET", "/v1/gateways/gw-1", JsonAnswer(200, Doc(c.current)));
      expected_requests.push_back({"GET", "/v1/gateways/gw-1?version=2019-12-18", ""});
    }
    expected_requests.push_back({"PATCH", "/v1/gateways/gw-1?version=2019-12-18", c.body});
    // The PATCH stub is added in every case, but it is only reached after the optional GET.
    fake.Stub("PATCH", "/v1/gateways/gw-1", JsonAnswer(200, c.answer));
    EXPECT_EQ(RunWithoutStdin(c.args, host_.Env(fake)), (RunResult{0, c.out, ""}));
    EXPECT_EQ(Sent(fake), expected_requests);
  }
}

TEST_F(GatewaysTest, DeleteAsksFirstUnlessForced) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    RunResult expected;
    bool deletes;
  };
  // The default shown as [y/N] applies to an empty line: it declines, and the run exits 0.
  const std::string prompt = "This will delete Gateway gw-1 and cannot be undone. Continue [y/N] ?> ";
  const std::string deleted = "Deleting Gateway gw-1" + std::string(kAs) + "\nOK\nGateway gw-1 is deleted.\n";
  // The forced cases expect no prompt, with -f or --force placed before or after the id. Answers
  // are matched without regard to case ("Yes"). The expected stdout shows the typed answer right
  // after the prompt. An answer other than y, n, yes or no gives exit status 1 and a message on
  // stderr.
  const Case cases[] = {
      {"forced by -f", {"gateway-delete", "gw-1", "-f"}, "", {0, deleted, ""}, true},
      {"forced by --force before the argument", {"gwd", "--force", "gw-1"}, "", {0, deleted, ""}, true},
      {"answered y", {"gateway-delete", "gw-1"}, "y\n", {0, prompt + "y\n" + deleted, ""}, true},
      {"answered Yes", {"gateway-delete", "gw-1"}, "Yes\n", {0, prompt + "Yes\n" + deleted, ""}, true},
      {"declined with n", {"gateway-delete", "gw-1"}, "n\n", {0, prompt + "n\nAborted.\n", ""}, false},
      {"declined with an empty line", {"gateway-delete", "gw-1"}, "\n", {0, prompt + "\nAborted.\n", ""}, false},
      {"answered maybe",
       {"gateway-delete", "gw-1"},
       "maybe\n",
       {1, prompt + "maybe\n", "input must be 'y', 'n', 'yes' or 'no'\n"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeService fake;
    ASSERT_TRUE(fake.Start(Mode::kScripted));
    fake.Stub("DELETE", "/v1/gateways/gw-1", NoContent());
    // Unlike Wd, this run feeds c.input to the command as its standard input.
    EXPECT_EQ(wd::testing::Run(c.args, host_.Env(fake), c.input), c.expected);
    const std::vector<SentRequest> deletion = {{"DELETE", "/v1/gateways/gw-1?version=2019-12-18", ""}};
    // A DELETE is expected only when the case confirms or forces. Every declined or invalid answer
    // must leave the service untouched.
    EXPECT_EQ(Sent(fake), c.deletes ? deletion : std::vector<SentRequest>());
  }
}

// An empty input string is end of input before any line, which is a read failure rather than an
// empty answer. No stub is added because no request may be sent.
TEST_F(GatewaysTest, DeleteWithClosedInputFailsWithTheReadError) {
  RunResult r = wd::testing::Run({"gateway-delete", "gw-1"}, host_.Env(fake_), "");
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out, "This will delete Gateway gw-1 and cannot be undone. Continue [y/N] ?> ");
  // The read failure's own text is the platform's; only the kit's part of the message is fixed.
  EXPECT_TRUE(r.err.rfind("Could not read from input: ", 0) == 0) << r.err;
  // Whatever the platform's text, the message must end with a newline.
  EXPECT_EQ(r.err.back(), '\n');
  EXPECT_TRUE(Sent(fake_).empty());
}

// -f before the id skips the prompt. The 404 error document must give exit status 1 with the
// failure on stdout and stderr empty.
TEST_F(GatewaysTest, DeleteRefusedByTheService) {
  fake_.Stub("DELETE", "/v1/gateways/gw-1", WderrorAnswer(404, "not_found", "Gateway not found"));
  EXPECT_EQ(Wd({"gateway-delete", "-f", "gw-1"}),
            (RunResult{1,
                       "Deleting Gateway gw-1" + std::string(kAs) + "\n" +
                           Failed(WderrorText("not_found", "Gateway not found")),
                       ""}));
}

// Every usage error exits with 2, prints the command's help on stdout and the usage sentence on
// stderr, and sends no request.
TEST_F(GatewaysTest, UsageErrorsShowTheHelpAndSendNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string sentence;
    std::string help;
  };
  const std::vector<std::string> create_flags = {"--cross-connect-router", "LAB-xcr01.dal09", "--location-name",
                                                 "dal09", "--speed-mbps", "1000", "--type", "DEDICATED"};
  // All required flags are appended, so the only thing wrong is the non-integer ASN. The integer
  // check is reached and reported instead of a missing-option message.
  std::vector<std::string> bad_asn = {"gateway-create", "branch-one", "--bgp-asn", "abc"};
  bad_asn.insert(bad_asn.end(), create_flags.begin(), create_flags.end());
  // Two positional words give the same sentence as none. Missing create options are listed in help
  // order, and only the absent ones are named. For update, --output alone counts as none of the
  // five flags it needs. "--" does not stop the trailing --output from taking the id as its value.
  const Case cases[] = {
      {{"gateway"}, "GATEWAY_ID is required.", kGatewayHelp},
      {{"gateway", "gw-1", "gw-2"}, "GATEWAY_ID is required.", kGatewayHelp},
      // Flags move in front of the positional words, so the id becomes the value of --output.
      {{"gateway", "gw-1", "--output"}, "GATEWAY_ID is required.", kGatewayHelp},
      {{"gateway", "--", "gw-1", "--output"}, "GATEWAY_ID is required.", kGatewayHelp},
      {{"gateway-create"}, "GATEWAY_NAME is required.", kGatewayCreateHelp},
      {{"gateway-create", "a", "b", "--bgp-asn", "1"}, "GATEWAY_NAME is required.", kGatewayCreateHelp},
      {{"gateway-create", "branch-one"},
       "Options '--bgp-asn', '--cross-connect-router', '--location-name', '--speed-mbps', '--type' are missing.",
       kGatewayCreateHelp},
      {{"gateway-create", "branch-one", "--type", "DEDICATED", "--bgp-asn", "1"},
       "Options '--cross-connect-router', '--location-name', '--speed-mbps' are missing.", kGatewayCreateHelp},
      {{"gwc", "branch-one", "--bgp-asn", "1", "--cross-connect-router", "x", "--location-name", "dal09", "--type",
        "DEDICATED"},
       "Options '--speed-mbps' are missing.", kGatewayCreateHelp},
      {bad_asn, "Flag '--bgp-asn' must be an integer, not 'abc'.", kGatewayCreateHelp},
      {{"gateway-delete"}, "GATEWAY_ID is required.", kGatewayDeleteHelp},
      {{"gateway-delete", "gw-1", "gw-2", "-f"}, "GATEWAY_ID is required.", kGatewayDeleteHelp},
      {{"gateway-update", "--name", "x"}, "GATEWAY_ID is required.", kGatewayUpdateHelp},
      {{"gateway-update", "gw-1"},
       "One of these flags is required: '--name', '--loa-reject-reason', '--speed-mbps', '--global', "
       "'--operational-status'",
       kGatewayUpdateHelp},
      {{"gwu", "gw-1", "--output", "json"},
       "One of these flags is required: '--name', '--loa-reject-reason', '--speed-mbps', '--global', "
       "'--operational-status'",
       kGatewayUpdateHelp},
      {{"gateway-update", "gw-1", "--global", "yes", "--name", "x"}, "Flag '--global' must be true or false, not 'yes'.",
       kGatewayUpdateHelp},
  };
  for (const Case& c : cases) {
    // The argument list names the failing case in the trace, since these cases carry no name
    // field.
    SCOPED_TRACE(::testing::PrintToString(c.args));
    FakeService fake;
    ASSERT_TRUE(fake.Start(Mode::kScripted));
    // Input that would confirm a deletion: the usage check comes before any prompt.
    EXPECT_EQ(wd::testing::Run(c.args, host_.Env(fake), "y\n"), (RunResult{2, c.help, UsageFailure(c.sentence)}));
    EXPECT_TRUE(Sent(fake).empty());
  }
}

// -h prints the help on stdout with exit status 0 and nothing on stderr; no stub is needed.
TEST_F(GatewaysTest, HelpFlagOfTheListCommand) {
  EXPECT_EQ(Wd({"gateways", "-h"}), (RunResult{0, kGatewaysHelp, ""}));
}

}  // namespace
}  // namespace wd::testing
