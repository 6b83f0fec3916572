// Tests of the virtual connection commands, run through the wd application against a scripted service.
#include "commands/virtual_connections.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/command_harness.hpp"

namespace wd::commands {
namespace {

using nlohmann::json;
using testing::CommandTest;
using testing::FailedBlock;
using testing::kAsUser;
using testing::kNotFoundBody;
using testing::kNotFoundText;
using testing::TableLine;
using testing::UsageError;

const char kConnection[] = R"({"id": "vc1", "name": "to-vpc", "type": "vpc", "status": "attached",
  "network_id": "r006-abc", "network_account": "acct-9", "created_at": "2020-01-02T03:04:05.678Z"})";

// In English the first label reads "Virtual Connection ID", the longest at 21 columns.
const std::string kConnectionView = TableLine({"", ""}, {21}) +
                                    TableLine({"Virtual Connection ID", "vc1"}, {21}) +
                                    TableLine({"Name", "to-vpc"}, {21}) + TableLine({"Type", "vpc"}, {21}) +
                                    TableLine({"Status", "attached"}, {21}) +
                                    TableLine({"NetworkID", "r006-abc"}, {21}) +
                                    TableLine({"Network Account", "acct-9"}, {21}) +
                                    TableLine({"Created", "2020-01-02T05:04:05.678+02:00"}, {21});

const std::string kListing = std::string("Listing Virtual Connections for GatewayID:g1 ") + kAsUser + "\n";
const std::string kListURL = "GET https://wd.test/v1/gateways/g1/virtual_connections?version=2019-12-18";

using VirtualConnectionsTest = CommandTest;

// The first page's next link carries start=p2&limit=1, and the second page has no next link, so
// exactly two requests are made. The second request keeps start=p2 but drops limit=1 and adds the
// version, so the service's own page size is used.
TEST_F(VirtualConnectionsTest, ListCollectsEveryPageWithoutALimit) {
  http.Respond(200, R"({"virtual_connections": [{"id": "vc1", "name": "to-vpc", "type": "vpc",
      "status": "attached", "network_id": "r006-abc", "network_account": "acct-9"}], "limit": 1,
      "next": {"href": "https://wd.test/v1/gateways/g1/virtual_connections?start=p2&limit=1"}})")
      .Respond(200, R"({"virtual_connections": [{"id": "vc2", "name": "classic-link", "type": "classic",
      "status": "pending", "network_account": "acct-9"}], "limit": 1})");

  cli::RunOutcome outcome = Run({"virtual-connections", "g1"});

  EXPECT_EQ(outcome.status, 0);
  // Each width is the longest cell of its column: "Virtual Connection ID" 21, "classic-link" 12,
  // "classic" 7, "attached" 8 and "NetworkID" 9. The sixth column, Network Account, is given no
  // width.
  const std::vector<size_t> widths{21, 12, 7, 8, 9};
  // The listing header comes first. The vc2 row has an empty NetworkID cell because the classic
  // connection's document has no network_id.
  EXPECT_EQ(out.str(), kListing +
                           TableLine({"Virtual Connection ID", "Name", "Type", "Status", "NetworkID", "Network Account"},
                                     widths) +
                           TableLine({"vc1", "to-vpc", "vpc", "attached", "r006-abc", "acct-9"}, widths) +
                           TableLine({"vc2", "classic-link", "classic", "pending", "", "acct-9"}, widths));
  EXPECT_EQ(Sent(), (std::vector<std::string>{
                        kListURL,
                        "GET https://wd.test/v1/gateways/g1/virtual_connections?start=p2&version=2019-12-18",
                    }));
}

// "vcs" is accepted in place of virtual-connections. JSON output prints only "[]": no listing
// header and no trailing line feed.
TEST_F(VirtualConnectionsTest, ListWithoutConnections) {
  struct Case {
    const char* name;
    std::vector<std::string> words;
    std::string out;
  };
  const Case cases[] = {
      {"human form", {"vcs", "g1"}, kListing + "No gateway virual connections were found.\n"},
      {"json", {"vcs", "g1", "--output", "JSON"}, "[]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture is shared by every case of the loop, so captured output and recorded requests
    // are reset before each case.
    out.str("");
    http.requests.clear();
    http.Respond(200, R"({"virtual_connections": []})");
    EXPECT_EQ(Run(c.words).status, 0);
    EXPECT_EQ(out.str(), c.out);
    EXPECT_EQ(Sent(), std::vector<std::string>{kListURL});
  }
}

// On a 404 the exit status is 1. Standard output gets the listing header and then the service's
// not-found text. The error stream gets a general failure message.
TEST_F(VirtualConnectionsTest, ListFailure) {
  http.Respond(404, kNotFoundBody);

  cli::RunOutcome outcome = Run({"virtual-connections", "g1"});

  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(out.str(), kListing + FailedBlock(kNotFoundText));
  EXPECT_EQ(err.str(), FailedBlock("Failed to list virtual connections for the gateway."));
}

// kConnection is the response body; its created_at instant of 03:04:05.678Z is expected in the
// view as 05:04:05.678+02:00.
TEST_F(VirtualConnectionsTest, GetShowsTheDetailView) {
  http.Respond(200, kConnection);

  cli::RunOutcome outcome = Run({"virtual-connection", "g1", "vc1"});

  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(out.str(),
            std::string("Listing Virtual Connection for GatewayID:g1 ") + kAsUser + "\n" + kConnectionView);
  EXPECT_EQ(Sent(), std::vector<std::string>{
                        "GET https://wd.test/v1/gateways/g1/virtual_connections/vc1?version=2019-12-18"});
}

// "vc" stands for virtual-connection, and the lower-case "json" works like "JSON" in the list
// test. The output has keys in alphabetical order, a four-space indent and no trailing line feed.
// created_at is printed as received, not in the offset form.
TEST_F(VirtualConnectionsTest, GetInJSON) {
  http.Respond(200, kConnection);

  EXPECT_EQ(Run({"vc", "g1", "vc1", "--output", "json"}).status, 0);

  EXPECT_EQ(out.str(),
            "{\n"
            "    \"created_at\": \"2020-01-02T03:04:05.678Z\",\n"
            "    \"id\": \"vc1\",\n"
            "    \"name\": \"to-vpc\",\n"
            "    \"network_account\": \"acct-9\",\n"
            "    \"network_id\": \"r006-abc\",\n"
            "    \"status\": \"attached\",\n"
            "    \"type\": \"vpc\"\n"
            "}");
}

// Every usage error gives exit status 2, the usage message on the error stream and the command's
// help on standard output, with no request made. The "y\n" input would answer a delete prompt, so
// the delete case shows the check comes before any prompt.
TEST_F(VirtualConnectionsTest, UsageErrorsSendNothing) {
  struct Case {
    const char* name;
    std::vector<std::string> words;
    std::string message;
  };
  // Too many ids are rejected with the same message as too few. Only lower-case "classic" waives
  // --network-id: "Classic" still demands it.
  const Case cases[] = {
      {"list without gateway", {"virtual-connections"}, "GATEWAY ID is required."},
      {"get with one id", {"virtual-connection", "g1"}, "GATEWAY_ID and VIRTUALCONNECTION_ID are required."},
      {"delete with one id, no prompt", {"virtual-connection-delete", "g1"},
       "GATEWAY_ID and VIRTUALCONNECTION_ID are required."},
      {"update with three ids", {"vcu", "g1", "vc1", "vc2", "--name", "n"},
       "GATEWAY_ID and VIRTUALCONNECTION_ID are required."},
      {"create without gateway", {"vcc", "--type", "vpc"}, "GATEWAY_ID is required."},
      {"create without flags", {"vcc", "g1"}, "Options '--type', '--network-id', '--name' are missing."},
      {"create classic in capitals without network", {"vcc", "g1", "--type", "Classic", "--name", "n"},
       "Options '--network-id' are missing."},
      {"create classic without name", {"vcc", "g1", "--type", "classic"}, "Options '--name' are missing."},
      {"create vpc without name", {"vcc", "g1", "--type", "vpc", "--network-id", "r006"},
       "Options '--name' are missing."},
      {"update without flags", {"vcu", "g1", "vc1"}, "One of these flags is required: '--name', '--status'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    out.str("");
    err.str("");
    EXPECT_EQ(Run(c.words, "y\n").status, 2);
    EXPECT_EQ(err.str(), UsageError(c.message));
    EXPECT_EQ(out.str(), HelpOf(c.words[0]));
    EXPECT_TRUE(http.requests.empty());
  }
}

// Each case queues a 201 with kConnection, so the printed view is the same whatever flags are
// given.
TEST_F(VirtualConnectionsTest, CreateBodies) {
  struct Case {
    const char* name;
    std::vector<std::string> flags;
    json body;
  };
  // An empty --network-id passes the presence check but is left out of the body. The type is sent
  // as typed ("VPC" stays upper-case).
  const Case cases[] = {
      {"classic without network", {"--type", "classic", "--name", "to-classic"},
       {{"name", "to-classic"}, {"type", "classic"}}},
      {"vpc", {"--name", "to-vpc", "--network-id", "r006-abc", "--type", "vpc"},
       {{"name", "to-vpc"}, {"network_id", "r006-abc"}, {"type", "vpc"}}},
      {"type passed as typed", {"--type", "VPC", "--network-id", "", "--name", "x"}, {{"name", "x"}, {"type", "VPC"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    out.str("");
    http.requests.clear();
    http.Respond(201, kConnection);
    std::vector<std::string> words{"virtual-connection-create", "g1"};
    words.insert(words.end(), c.flags.begin(), c.flags.end());
    EXPECT_EQ(Run(words).status, 0);
    EXPECT_EQ(out.str(), std::string("Creating Virtual Connection ") + kAsUser + "\n" + kConnectionView);
    EXPECT_EQ(Sent(), std::vector<std::string>{
                          "POST https://wd.test/v1/gateways/g1/virtual_connections?version=2019-12-18"});
    EXPECT_EQ(BodyOf(0), c.body);
  }
}

// The PATCH body holds only the flags that were given, never an empty or null field for the
// others.
TEST_F(VirtualConnectionsTest, UpdateSendsOnlyTheGivenFlags) {
  struct Case {
    const char* name;
    std::vector<std::string> flags;
    json body;
  };
  const Case cases[] = {
      {"status only", {"--status", "attached"}, {{"status", "attached"}}},
      {"name only", {"--name", "renamed"}, {{"name", "renamed"}}},
      {"both", {"--name", "renamed", "--status", "rejected"}, {{"name", "renamed"}, {"status", "rejected"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    out.str("");
    http.requests.clear();
    http.Respond(200, kConnection);
    std::vector<std::string> words{"virtual-connection-update", "g1", "vc1"};
    words.insert(words.end(), c.flags.begin(), c.flags.end());
    EXPECT_EQ(Run(words).status, 0);
    EXPECT_EQ(out.str(), std::string("Updating Virtual Connection vc1 ") + kAsUser + "\n" + kConnectionView);
    EXPECT_EQ(Sent(), std::vector<std::string>{
                          "PATCH https://wd.test/v1/gateways/g1/virtual_connections/vc1?version=2019-12-18"});
    EXPECT_EQ(BodyOf(0), c.body);
  }
}

// With --output json there is no "Updating" header, so standard output holds only the failure
// block.
TEST_F(VirtualConnectionsTest, UpdateFailure) {
  http.Respond(404, kNotFoundBody);

  EXPECT_EQ(Run({"vcu", "g1", "vc1", "--status", "attached", "--output", "json"}).status, 1);

  EXPECT_EQ(out.str(), FailedBlock(kNotFoundText));
}

// "-f" skips the prompt. The expected output has the typed answer right after the prompt. "no"
// prints Aborted and still exits 0. An answer that is not y/n/yes/no, or end of input, exits 1
// without a request.
TEST_F(VirtualConnectionsTest, Delete) {
  const std::string prompt = "This will delete Virtual Connection vc1 and cannot be undone. Continue [y/N] ?> ";
  const std::string deleting = std::string("Deleting Virtual Connection vc1 ") + kAsUser + "\n";
  struct Case {
    const char* name;
    std::vector<std::string> words;
    std::string input;
    bool sends;
    int status;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {"forced", {"vcd", "g1", "vc1", "-f"}, "", true, 0, deleting + "OK\nVirtual Connection vc1 is deleted.\n", ""},
      {"confirmed", {"vcd", "g1", "vc1"}, "y\n", true, 0,
       prompt + "y\n" + deleting + "OK\nVirtual Connection vc1 is deleted.\n", ""},
      {"declined", {"vcd", "g1", "vc1"}, "no\n", false, 0, prompt + "no\nAborted.\n", ""},
      {"other answer", {"vcd", "g1", "vc1"}, "maybe\n", false, 1, prompt + "maybe\n",
       "input must be 'y', 'n', 'yes' or 'no'\n"},
      {"closed input", {"vcd", "g1", "vc1"}, "", false, 1, prompt, "Could not read from input: EOF\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    out.str("");
    err.str("");
    http.requests.clear();
    // A 204 is queued only for cases expected to send the DELETE.
    if (c.sends) http.Respond(204);
    cli::RunOutcome outcome = Run(c.words, c.input);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(out.str(), c.out);
    EXPECT_EQ(err.str(), c.err);
    EXPECT_EQ(Sent(), c.sends ? std::vector<std::string>{"DELETE https://wd.test/v1/gateways/g1/virtual_connections/"
                                                         "vc1?version=2019-12-18"}
                              : std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace wd::commands
