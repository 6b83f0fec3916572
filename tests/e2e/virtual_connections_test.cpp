// The five virtual connection commands run as the host runs them, against the scripted fake service:
// the whole output, the exit status and every request the service received.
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

// A VPC connection with every member set and a timestamp with milliseconds.
const nlohmann::json kVc1 = {{"id", "vc-1"},          {"name", "to-vpc"},          {"type", "vpc"},
                             {"status", "attached"},  {"network_id", "r006-1234"}, {"network_account", "acct-9"},
                             {"created_at", "2019-12-18T10:20:30.120Z"}};
// A classic connection without network_id and network_account and with whole seconds, to show how
// absent members and missing fractions are rendered.
const nlohmann::json kVc2 = {{"id", "vc-2"},
                             {"name", "classic-link"},
                             {"type", "classic"},
                             {"status", "pending"},
                             {"created_at", "2019-12-18T10:20:30Z"}};

// Expected JSON of one connection: members sorted by key, four-space indent and no line feed after
// the closing brace.
const std::string kVc1Out =
    "{\n"
    "    \"created_at\": \"2019-12-18T10:20:30.120Z\",\n"
    "    \"id\": \"vc-1\",\n"
    "    \"name\": \"to-vpc\",\n"
    "    \"network_account\": \"acct-9\",\n"
    "    \"network_id\": \"r006-1234\",\n"
    "    \"status\": \"attached\",\n"
    "    \"type\": \"vpc\"\n"
    "}";
// The whole-second time comes back as .000Z, while the members absent from the answer stay absent.
const std::string kVc2Out =
    "{\n"
    "    \"created_at\": \"2019-12-18T10:20:30.000Z\",\n"
    "    \"id\": \"vc-2\",\n"
    "    \"name\": \"classic-link\",\n"
    "    \"status\": \"pending\",\n"
    "    \"type\": \"classic\"\n"
    "}";

// The English text of the first label, "Virtual Connection ID", is the longest: 21 columns.
const std::string kVc1View = DetailView({{"Virtual Connection ID", "vc-1"},
                                         {"Name", "to-vpc"},
                                         {"Type", "vpc"},
                                         {"Status", "attached"},
                                         {"NetworkID", "r006-1234"},
                                         {"Network Account", "acct-9"},
                                         {"Created", "2019-12-18T12:20:30.12+02:00"}},
                                        21);
// Dates show in the XST-2 zone set by LoggedInHost::Env, two hours east, so 10:20:30Z becomes
// 12:20:30+02:00. vc-1's .120 shows as .12, and the missing network members show as empty values.
const std::string kVc2View = DetailView({{"Virtual Connection ID", "vc-2"},
                                         {"Name", "classic-link"},
                                         {"Type", "classic"},
                                         {"Status", "pending"},
                                         {"NetworkID", ""},
                                         {"Network Account", ""},
                                         {"Created", "2019-12-18T12:20:30+02:00"}},
                                        21);

// Each flag width is the longest flag rendering plus two: "--output value" has 14 characters, so
// the width is 16.
const std::string kListHelp = CommandHelp("virtual-connections, vcs - List all Virtual Connections",
                                          "virtual-connections GATEWAY_ID [--output format]", {kOutputFlag}, 16);
const std::string kGetHelp =
    CommandHelp("virtual-connection, vc - View details of a Virtual Connection",
                "virtual-connection GATEWAY_ID VIRTUAL_CONNECTION_ID [--output format]", {kOutputFlag}, 16);
// "--network-id value" is the longest rendering here at 18 characters, giving a width of 20.
const std::string kCreateHelp = CommandHelp(
    "virtual-connection-create, vcc - Create a Virtual Connection",
    "virtual-connection-create GATEWAY_ID --type TYPE --network-id NETWORK_ID --name VIRTUAL_CONNECTION_NAME "
    "[--output format]",
    {{"--type value", "Virtual Connection Type. One of classic|vpc"},
     {"--network-id value", "ID of the Network. Not Required for type Classic."},
     {"--name value", "Name of the Virtual Connection"},
     kOutputFlag},
    20);
// "--force, -f" has 11 characters, giving a width of 13.
const std::string kDeleteHelp =
    CommandHelp("virtual-connection-delete, vcd - Delete a Virtual Connection",
                "virtual-connection-delete GATEWAY_ID VIRTUAL_CONNECTION_ID", {kForceFlag}, 13);
const std::string kUpdateHelp = CommandHelp(
    "virtual-connection-update, vcu - Updates a Virtual Connection",
    "virtual-connection-update GATEWAY_ID VIRTUAL_CONNECTION_ID [--name NAME] [--status STATUS] [--output format]",
    {{"--name value", "Name of the Virtual Connection"},
     {"--status value", "Virtual Connection Status. One of attached|rejected"},
     kOutputFlag},
    16);

// Builds one page of the list answer with absolute hrefs on the fake's base URL. A non-empty
// next_start adds a next link that carries it as the start query, and an empty one marks the last
// page.
Answer ConnectionPage(const FakeService& fake, const std::vector<nlohmann::json>& connections,
                      const std::string& next_start) {
  const std::string list = fake.BaseURL() + "/v1/gateways/gw-1/virtual_connections";
  nlohmann::json page = {{"first", {{"href", list}}},
                         {"limit", 1},
                         {"total_count", 2},
                         {"virtual_connections", connections}};
  if (!next_start.empty()) page["next"] = {{"href", list + "?start=" + next_start}};
  return JsonAnswer(200, page);
}

// An answer with status 204 and no body, as a deletion returns.
Answer NoContent() {
  Answer answer;
  answer.status = 204;
  return answer;
}

// Starts a scripted fake before each test, and the ASSERT in SetUp stops the test when the fake
// cannot start. Tests that need one fake per case start their own and use only host_.
class VirtualConnectionsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(fake_.Start(Mode::kScripted)); }

  LoggedInHost host_;
  FakeService fake_;
};

// The two stubs on one path are meant to answer the two requests in turn. The first page's next
// link carries start=vc2tok.
TEST_F(VirtualConnectionsTest, ListFollowsThePagesWithoutALimit) {
  fake_.Stub("GET", "/v1/gateways/gw-1/virtual_connections", ConnectionPage(fake_, {kVc1}, "vc2tok"));
  fake_.Stub("GET", "/v1/gateways/gw-1/virtual_connections", ConnectionPage(fake_, {kVc2}, ""));
  // Each column width is the longest cell in that column: 21 for "Virtual Connection ID", 12 for
  // "classic-link", 7 for "classic", 8 for "attached" and 9 for "r006-1234". The last column is
  // never padded.
  const std::vector<size_t> widths = {21, 12, 7, 8, 9};
  EXPECT_EQ(RunWithoutStdin({"virtual-connections", "gw-1"}, host_.Env(fake_)),
            (RunResult{0,
                       "Listing Virtual Connections for GatewayID:gw-1" + std::string(kAs) + "\n" +
                           TableLine({"Virtual Connection ID", "Name", "Type", "Status", "NetworkID", "Network Account"},
                                     widths) +
                           TableLine({"vc-1", "to-vpc", "vpc", "attached", "r006-1234", "acct-9"}, widths) +
                           TableLine({"vc-2", "classic-link", "classic", "pending", "", ""}, widths),
                       ""}));
  // The second request takes its start token from the next link. No request carries a limit,
  // though the pages report limit 1.
  EXPECT_EQ(Sent(fake_),
            (std::vector<SentRequest>{
                {"GET", "/v1/gateways/gw-1/virtual_connections?version=2019-12-18", ""},
                {"GET", "/v1/gateways/gw-1/virtual_connections?start=vc2tok&version=2019-12-18", ""}}));
}

TEST_F(VirtualConnectionsTest, ListForms) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    Answer answer;
    RunResult expected;
  };
  const std::string announce = "Listing Virtual Connections for GatewayID:gw-1" + std::string(kAs) + "\n";
  // The refused case splits its report: the service error goes to standard output after the
  // announcement, and the command's own failure sentence goes to standard error, with exit status
  // 1. The JSON cases print no announcement, the format name is accepted in either case, and the
  // flag may come before the gateway ID.
  const Case cases[] = {
      {"empty, table form", {"vcs", "gw-1"}, ConnectionPage(fake_, {}, ""),
       {0, announce + "No gateway virual connections were found.\n", ""}},
      {"empty, JSON", {"vcs", "gw-1", "--output", "JSON"}, ConnectionPage(fake_, {}, ""), {0, "[]", ""}},
      {"JSON of two", {"vcs", "--output", "json", "gw-1"}, ConnectionPage(fake_, {kVc1, kVc2}, ""),
       {0,
        "[\n    {\n        \"created_at\": \"2019-12-18T10:20:30.120Z\",\n        \"id\": \"vc-1\",\n"
        "        \"name\": \"to-vpc\",\n        \"network_account\": \"acct-9\",\n        \"network_id\": \"r006-1234\",\n"
        "        \"status\": \"attached\",\n        \"type\": \"vpc\"\n    },\n"
        "    {\n        \"created_at\": \"2019-12-18T10:20:30.000Z\",\n        \"id\": \"vc-2\",\n"
        "        \"name\": \"classic-link\",\n        \"status\": \"pending\",\n        \"type\": \"classic\"\n    }\n]",
        ""}},
      {"refused", {"vcs", "gw-1"}, WderrorAnswer(404, "not_found", "Gateway not found"),
       {1, announce + Failed(WderrorText("not_found", "Gateway not found")),
        "FAILED\nFailed to list virtual connections for the gateway.\n\n"}},
  };
  // Each case gets a fresh fake, so Sent sees only that case's single request.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeService fake;
    ASSERT_TRUE(fake.Start(Mode::kScripted));
    fake.Stub("GET", "/v1/gateways/gw-1/virtual_connections", c.answer);
    EXPECT_EQ(RunWithoutStdin(c.args, host_.Env(fake)), c.expected);
    EXPECT_EQ(Sent(fake), (std::vector<SentRequest>{
                              {"GET", "/v1/gateways/gw-1/virtual_connections?version=2019-12-18", ""}}));
  }
}

TEST_F(VirtualConnectionsTest, OneConnectionAsDetailViewOrJson) {
  struct Case {
    const char* id;
    std::vector<std::string> flags;
    nlohmann::json connection;
    std::string out;
  };
  const std::string announce = "Listing Virtual Connection for GatewayID:gw-1" + std::string(kAs) + "\n";
  const Case cases[] = {
      {"vc-1", {}, kVc1, announce + kVc1View},
      {"vc-2", {}, kVc2, announce + kVc2View},
      {"vc-1", {"--output", "JSON"}, kVc1, kVc1Out},
      {"vc-2", {"--output", "json"}, kVc2, kVc2Out},
  };
  for (const Case& c : cases) {
    // The cases carry no name, so the expected output labels a failure.
    SCOPED_TRACE(c.out);
    FakeService fake;
    ASSERT_TRUE(fake.Start(Mode::kScripted));
    const std::string path = std::string("/v1/gateways/gw-1/virtual_connections/") + c.id;
    fake.Stub("GET", path, JsonAnswer(200, c.connection));
    std::vector<std::string> args = {"virtual-connection", "gw-1", c.id};
    // Format flags go after the two IDs.
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    EXPECT_EQ(RunWithoutStdin(args, host_.Env(fake)), (RunResult{0, c.out, ""}));
    EXPECT_EQ(Sent(fake), (std::vector<SentRequest>{{"GET", path + "?version=2019-12-18", ""}}));
  }
}

// Bodies must hold only the members given on the command line, in key order whatever the flag
// order. The update with --status alone sends only status, and the classic create sends no
// network_id.
TEST_F(VirtualConnectionsTest, CreateAndUpdateSendOnlyTheGivenMembers) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string method;
    std::string path;
    std::string body;
    nlohmann::json answer;
    std::string out;
  };
  const std::string creating = "Creating Virtual Connection" + std::string(kAs) + "\n";
  const std::string updating = "Updating Virtual Connection vc-1" + std::string(kAs) + "\n";
  const Case cases[] = {
      {"classic without a network", {"virtual-connection-create", "gw-1", "--type", "classic", "--name", "classic-link"},
       "POST", "/v1/gateways/gw-1/virtual_connections", R"({"name":"classic-link","type":"classic"})", kVc2,
       creating + kVc2View},
      {"vpc with a network, JSON",
       {"vcc", "gw-1", "--name", "to-vpc", "--network-id", "r006-1234", "--type", "vpc", "--output", "JSON"}, "POST",
       "/v1/gateways/gw-1/virtual_connections", R"({"name":"to-vpc","network_id":"r006-1234","type":"vpc"})", kVc1,
       kVc1Out},
      {"status only", {"virtual-connection-update", "gw-1", "vc-1", "--status", "attached"}, "PATCH",
       "/v1/gateways/gw-1/virtual_connections/vc-1", R"({"status":"attached"})", kVc1, updating + kVc1View},
      {"name and status, JSON", {"vcu", "gw-1", "vc-1", "--name", "renamed", "--status", "rejected", "--output", "json"},
       "PATCH", "/v1/gateways/gw-1/virtual_connections/vc-1", R"({"name":"renamed","status":"rejected"})", kVc1,
       kVc1Out},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeService fake;
    ASSERT_TRUE(fake.Start(Mode::kScripted));
    // The fake answers a creation with 201 and an update with 200.
    fake.Stub(c.method, c.path, JsonAnswer(c.method == "POST" ? 201 : 200, c.answer));
    EXPECT_EQ(RunWithoutStdin(c.args, host_.Env(fake)), (RunResult{0, c.out, ""}));
    // Bodies compare as exact text, after Sent has dropped the trailing line feed of a JSON body.
    EXPECT_EQ(Sent(fake), (std::vector<SentRequest>{{c.method, c.path + "?version=2019-12-18", c.body}}));
  }
}

// A refusal with a target adds an "Error target name" line. Here nothing is written on standard
// error, unlike the refused listing.
TEST_F(VirtualConnectionsTest, CreateRefusedByTheService) {
  fake_.Stub("POST", "/v1/gateways/gw-1/virtual_connections",
             WderrorAnswer(400, "invalid_network", "Network not found", "network_id", "field"));
  EXPECT_EQ(RunWithoutStdin({"vcc", "gw-1", "--type", "vpc", "--network-id", "nope", "--name", "n"}, host_.Env(fake_)),
            (RunResult{1,
                       "Creating Virtual Connection" + std::string(kAs) + "\n" +
                           Failed("Error code: invalid_network\nError message: Network not found\n"
                                  "Error target name: network_id, type: field\nTrace ID: fake-trace\n"),
                       ""}));
}

// Without -f the command asks on standard output and reads the answer from standard input, and the
// expected output holds the answer after the prompt. YES in capitals confirms, No aborts with
// status 0, and any other word ends with status 1 and a message on standard error.
TEST_F(VirtualConnectionsTest, DeleteAsksFirstUnlessForced) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    RunResult expected;
    bool deletes;
  };
  const std::string prompt = "This will delete Virtual Connection vc-1 and cannot be undone. Continue [y/N] ?> ";
  const std::string deleted =
      "Deleting Virtual Connection vc-1" + std::string(kAs) + "\nOK\nVirtual Connection vc-1 is deleted.\n";
  const Case cases[] = {
      {"forced", {"virtual-connection-delete", "gw-1", "vc-1", "-f"}, "", {0, deleted, ""}, true},
      {"answered YES", {"vcd", "gw-1", "vc-1"}, "YES\n", {0, prompt + "YES\n" + deleted, ""}, true},
      {"declined", {"vcd", "gw-1", "vc-1"}, "No\n", {0, prompt + "No\nAborted.\n", ""}, false},
      {"answered maybe",
       {"vcd", "gw-1", "vc-1"},
       "maybe\n",
       {1, prompt + "maybe\n", "input must be 'y', 'n', 'yes' or 'no'\n"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeService fake;
    ASSERT_TRUE(fake.Start(Mode::kScripted));
    fake.Stub("DELETE", "/v1/gateways/gw-1/virtual_connections/vc-1", NoContent());
    // Run feeds c.input to standard input; the forced case gives none.
    EXPECT_EQ(wd::testing::Run(c.args, host_.Env(fake), c.input), c.expected);
    const std::vector<SentRequest> deletion = {
        {"DELETE", "/v1/gateways/gw-1/virtual_connections/vc-1?version=2019-12-18", ""}};
    // Only a confirmed or forced deletion may reach the service.
    EXPECT_EQ(Sent(fake), c.deletes ? deletion : std::vector<SentRequest>());
  }
}

// Each usage error exits with 2, prints the command's help on standard output and the sentence on
// standard error, and sends nothing. The "y\n" input means a run that got as far as a delete
// prompt would be answered rather than left waiting.
TEST_F(VirtualConnectionsTest, UsageErrorsShowTheHelpAndSendNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string sentence;
    std::string help;
  };
  const std::string two_ids = "GATEWAY_ID and VIRTUALCONNECTION_ID are required.";
  // Too many IDs gives the same sentence as too few. Missing create options are listed in the
  // order --type, --network-id, --name. "classic" lifts the --network-id requirement but "Classic"
  // does not. A flag does not make up for a missing ID, as the delete with -f and the update with
  // --name show.
  const Case cases[] = {
      {{"virtual-connections"}, "GATEWAY ID is required.", kListHelp},
      {{"vcs", "gw-1", "gw-2"}, "GATEWAY ID is required.", kListHelp},
      {{"virtual-connection", "gw-1"}, two_ids, kGetHelp},
      {{"vc", "gw-1", "vc-1", "vc-2"}, two_ids, kGetHelp},
      {{"virtual-connection-create", "--type", "classic", "--name", "n"}, "GATEWAY_ID is required.", kCreateHelp},
      {{"vcc", "gw-1"}, "Options '--type', '--network-id', '--name' are missing.", kCreateHelp},
      {{"vcc", "gw-1", "--type", "Classic", "--name", "n"}, "Options '--network-id' are missing.", kCreateHelp},
      {{"vcc", "gw-1", "--type", "classic"}, "Options '--name' are missing.", kCreateHelp},
      {{"vcc", "gw-1", "--network-id", "r006-1234", "--name", "n"}, "Options '--type' are missing.", kCreateHelp},
      {{"virtual-connection-delete", "gw-1", "-f"}, two_ids, kDeleteHelp},
      {{"vcd", "gw-1"}, two_ids, kDeleteHelp},
      {{"virtual-connection-update", "gw-1", "vc-1"}, "One of these flags is required: '--name', '--status'",
       kUpdateHelp},
      {{"vcu", "gw-1", "--name", "renamed"}, two_ids, kUpdateHelp},
  };
  for (const Case& c : cases) {
    // The argument list labels the failing case.
    SCOPED_TRACE(::testing::PrintToString(c.args));
    FakeService fake;
    ASSERT_TRUE(fake.Start(Mode::kScripted));
    EXPECT_EQ(wd::testing::Run(c.args, host_.Env(fake), "y\n"), (RunResult{2, c.help, UsageFailure(c.sentence)}));
    EXPECT_TRUE(Sent(fake).empty());
  }
}

}  // namespace
}  // namespace wd::testing
