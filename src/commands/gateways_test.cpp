// Tests of the gateway commands, run through the wd application against a scripted service.
#include "commands/gateways.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kit/base/build_settings.hpp"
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

// A fully populated gateway used both as a service reply and as the expected JSON output, so the
// JSON tests can compare it field for field.
const char kGatewayOne[] = R"({
  "id": "g1", "name": "gw-one", "bgp_asn": 64999, "bgp_base_cidr": "169.254.0.0/16",
  "bgp_cer_cidr": "169.254.0.10/30", "bgp_norv_asn": 13884, "bgp_norv_cidr": "169.254.0.9/30",
  "bgp_status": "active", "created_at": "2019-05-01T10:00:00.120Z", "crn": "crn:v1:gw1",
  "cross_connect_router": "xcr01.dal09", "global": true, "link_status": "up",
  "location_display_name": "Dallas 9", "location_name": "dal09", "metered": false,
  "operational_status": "provisioned", "resource_group": {"id": "rg-1"}, "speed_mbps": 1000,
  "type": "dedicated"})";

// A fresh gateway: no resource group, zero numbers, empty texts.
const char kNewGateway[] = R"({"id": "g9", "name": "new-gw", "created_at": "2019-05-01T10:00:00.000Z",
  "speed_mbps": 1000, "type": "dedicated"})";

// Return the detail view of rows with colour off; the longest gateway label,
// "Completion Notice Reject Reason", is 31 columns wide.
std::string DetailView(const std::vector<std::vector<std::string>>& rows) {
  // The detail view begins with a line of two empty cells, followed by one line per label and
  // value, with the label column padded to 31.
  std::string text = TableLine({"", ""}, {31});
  for (const auto& row : rows) text += TableLine(row, {31});
  return text;
}

// The created time 10:00:00.120Z is expected as 12:00:00.12+02:00, shown at a +02:00 offset with
// the trailing zero of the fraction dropped.
const std::string kGatewayOneView = DetailView({
    {"GatewayID", "g1"},
    {"Name", "gw-one"},
    {"BGP ASN", "64999"},
    {"BGP BASE CIDR", "169.254.0.0/16"},
    {"BGP CER CIDR", "169.254.0.10/30"},
    {"BGP NORV ASN", "13884"},
    {"BGP NORV CIDR", "169.254.0.9/30"},
    {"BGP Status", "active"},
    {"Completion Notice Reject Reason", ""},
    {"Created AT", "2019-05-01T12:00:00.12+02:00"},
    {"Cloud Resource Name", "crn:v1:gw1"},
    {"Cross Connect Router", "xcr01.dal09"},
    {"Global", "yes"},
    {"Link Status", "up"},
    {"Location Long Name", "Dallas 9"},
    {"Location Name", "dal09"},
    {"Metered", "no"},
    {"Operational Status", "provisioned"},
    {"Resource Group ID", "rg-1"},
    {"Speed(mbps)", "1000"},
    {"Type", "dedicated"},
});

// Absent numbers show as "0", absent texts and the missing resource group as empty cells, and a
// .000 fraction is dropped from the created time.
const std::string kNewGatewayView = DetailView({
    {"GatewayID", "g9"},
    {"Name", "new-gw"},
    {"BGP ASN", "0"},
    {"BGP BASE CIDR", ""},
    {"BGP CER CIDR", ""},
    {"BGP NORV ASN", "0"},
    {"BGP NORV CIDR", ""},
    {"BGP Status", ""},
    {"Completion Notice Reject Reason", ""},
    {"Created AT", "2019-05-01T12:00:00+02:00"},
    {"Cloud Resource Name", ""},
    {"Cross Connect Router", ""},
    {"Global", "no"},
    {"Link Status", ""},
    {"Location Long Name", ""},
    {"Location Name", ""},
    {"Metered", "no"},
    {"Operational Status", ""},
    {"Resource Group ID", ""},
    {"Speed(mbps)", "1000"},
    {"Type", "dedicated"},
});

const std::string kListing = std::string("Listing Gateways ") + kAsUser + "\n";

using GatewaysTest = CommandTest;

TEST_F(GatewaysTest, ListCollectsEveryPageIntoOneTable) {
  // The first next link carries "tok%202", which is sent back as start=tok+2; the second lacks
  // limit, yet limit=0 is still sent; the third page has only a first link, which ends the loop.
  http.Respond(200, R"({"gateways": [{"id": "g1", "name": "gw-one", "bgp_asn": 64999, "bgp_status": "active",
      "location_display_name": "Dallas 9", "link_status": "up", "operational_status": "provisioned",
      "speed_mbps": 1000, "type": "dedicated"}],
      "next": {"href": "https://wd.test/v1/gateways?limit=0&start=tok%202"}})")
      .Respond(200, R"({"gateways": [{"id": "g2", "name": "gw-two", "bgp_asn": 65000, "bgp_status": "idle",
      "location_display_name": "Frankfurt 2", "link_status": "down", "operational_status": "loa_created",
      "speed_mbps": 10000, "type": "dedicated"}],
      "next": {"href": "https://wd.test/v1/gateways?start=tok3"}})")
      .Respond(200, R"({"gateways": [{"id": "g3", "name": "gw-three", "operational_status": "configuring",
      "type": "connect"}], "first": {"href": "https://wd.test/v1/gateways"}})");

  cli::RunOutcome outcome = Run({"gateways"});

  EXPECT_EQ(outcome.status, 0);
  EXPECT_FALSE(outcome.error.has_value());
  // Eight widths for nine columns: each is the longest cell of its column, for example 8 for
  // "gw-three" and 18 for "Location Long Name", and the last column has none.
  const std::vector<size_t> widths{9, 8, 7, 10, 18, 11, 18, 11};
  EXPECT_EQ(out.str(),
            kListing +
                TableLine({"GatewayID", "Name", "BGP ASN", "BGP Status", "Location Long Name", "Link Status",
                           "Operational Status", "Speed(mbps)", "Type"},
                          widths) +
                TableLine({"g1", "gw-one", "64999", "active", "Dallas 9", "up", "provisioned", "1000", "dedicated"},
                          widths) +
                TableLine({"g2", "gw-two", "65000", "idle", "Frankfurt 2", "down", "loa_created", "10000", "dedicated"},
                          widths) +
                TableLine({"g3", "gw-three", "0", "", "", "", "configuring", "0", "connect"}, widths));
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(Sent(), (std::vector<std::string>{
                        "GET https://wd.test/v1/gateways?limit=0&version=2019-12-18",
                        "GET https://wd.test/v1/gateways?limit=0&start=tok+2&version=2019-12-18",
                        "GET https://wd.test/v1/gateways?limit=0&start=tok3&version=2019-12-18",
                    }));
}

TEST_F(GatewaysTest, ListWithoutGateways) {
  struct Case {
    const char* name;
    std::vector<std::string> words;
    std::string out;
  };
  // --output matches "json" in any case, stray positional words do not stop List, and any other
  // format gives the human form.
  const Case cases[] = {
      {"human form", {"gateways"}, kListing + "No Gateways were found.\n"},
      {"json in capitals", {"gateways", "--output", "JSON"}, "[]"},
      {"json in lower case, extra words ignored", {"gateways", "extra", "--output=json"}, "[]"},
      {"other formats are the human form", {"gateways", "--output", "text"}, kListing + "No Gateways were found.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Output and recorded requests are cleared for each case so that each comparison sees only its
    // own run.
    out.str("");
    http.requests.clear();
    http.Respond(200, R"({"gateways": [], "limit": 50})");
    cli::RunOutcome outcome = Run(c.words);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(out.str(), c.out);
    EXPECT_EQ(Sent(), std::vector<std::string>{"GET https://wd.test/v1/gateways?limit=0&version=2019-12-18"});
  }
}

TEST_F(GatewaysTest, ListInJSONHoldsTheGatewaysOfAllPages) {
  // The first gateway's created time keeps its .120 fraction, while the second's 10:00:00Z is
  // written back as .000Z.
  http.Respond(200, R"({"gateways": [{"id": "g1", "global": true, "created_at": "2019-05-01T10:00:00.120Z"}],
                         "next": {"href": "https://wd.test/v1/gateways?start=t2"}})")
      .Respond(200, R"({"gateways": [{"id": "g2", "speed_mbps": 100, "created_at": "2019-05-01T10:00:00Z"}]})");

  cli::RunOutcome outcome = Run({"gateways", "--output", "json"});

  EXPECT_EQ(outcome.status, 0);
  // Keys are written in sorted order, global and metered always appear even when false, and other
  // absent fields are left out.
  EXPECT_EQ(out.str(),
            "[\n"
            "    {\n"
            "        \"created_at\": \"2019-05-01T10:00:00.120Z\",\n"
            "        \"global\": true,\n"
            "        \"id\": \"g1\",\n"
            "        \"metered\": false\n"
            "    },\n"
            "    {\n"
            "        \"created_at\": \"2019-05-01T10:00:00.000Z\",\n"
            "        \"global\": false,\n"
            "        \"id\": \"g2\",\n"
            "        \"metered\": false,\n"
            "        \"speed_mbps\": 100\n"
            "    }\n"
            "]");
}

TEST_F(GatewaysTest, ListStopsWhenTheServiceRepeatsAPageToken) {
  // Both pages point to the same token "a"; the listing stops after the second request but keeps
  // the gateways of both pages.
  http.Respond(200, R"({"gateways": [{"id": "g1"}], "next": {"href": "https://wd.test/v1/gateways?start=a"}})")
      .Respond(200, R"({"gateways": [{"id": "g2"}], "next": {"href": "https://wd.test/v1/gateways?start=a"}})");

  EXPECT_EQ(Run({"gateways", "--output", "json"}).status, 0);

  // Gateways without a created time come back with the zero time 0001-01-01T00:00:00.000Z.
  EXPECT_EQ(json::parse(out.str()), json::parse(R"([{"id": "g1", "created_at": "0001-01-01T00:00:00.000Z",
      "global": false, "metered": false}, {"id": "g2", "created_at": "0001-01-01T00:00:00.000Z", "global": false,
      "metered": false}])"));
  EXPECT_EQ(Sent().size(), 2u);
}

TEST_F(GatewaysTest, ListFailingOnALaterPagePrintsNoRows) {
  http.Respond(200, R"({"gateways": [{"id": "g1"}], "next": {"href": "https://wd.test/v1/gateways?start=t2"}})")
      .Respond(404, kNotFoundBody);

  cli::RunOutcome outcome = Run({"gateways"});

  EXPECT_EQ(outcome.status, 1);
  // The rows of the first page are dropped: stdout holds the announcement and the not-found block,
  // and stderr holds the list failure message.
  EXPECT_EQ(out.str(), kListing + FailedBlock(kNotFoundText));
  EXPECT_EQ(err.str(), FailedBlock("Failed to List Gateways."));
  EXPECT_EQ(Sent().size(), 2u);
}

TEST_F(GatewaysTest, GetShowsTheDetailView) {
  http.Respond(200, kGatewayOne);

  cli::RunOutcome outcome = Run({"gateway", "g1"});

  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(out.str(), std::string("Listing Gateway for GatewayID:g1 ") + kAsUser + "\n" + kGatewayOneView);
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(Sent(), std::vector<std::string>{"GET https://wd.test/v1/gateways/g1?version=2019-12-18"});
}

TEST_F(GatewaysTest, GetInJSONWritesTheGatewayAlone) {
  http.Respond(200, kGatewayOne);

  // "gw" is another name for the gateway command, and "Json" shows that the format is matched
  // regardless of case.
  cli::RunOutcome outcome = Run({"gw", "g1", "--output", "Json"});

  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(out.str(),
            "{\n"
            "    \"bgp_asn\": 64999,\n"
            "    \"bgp_base_cidr\": \"169.254.0.0/16\",\n"
            "    \"bgp_cer_cidr\": \"169.254.0.10/30\",\n"
            "    \"bgp_norv_asn\": 13884,\n"
            "    \"bgp_norv_cidr\": \"169.254.0.9/30\",\n"
            "    \"bgp_status\": \"active\",\n"
            "    \"created_at\": \"2019-05-01T10:00:00.120Z\",\n"
            "    \"crn\": \"crn:v1:gw1\",\n"
            "    \"cross_connect_router\": \"xcr01.dal09\",\n"
            "    \"global\": true,\n"
            "    \"id\": \"g1\",\n"
            "    \"link_status\": \"up\",\n"
            "    \"location_display_name\": \"Dallas 9\",\n"
            "    \"location_name\": \"dal09\",\n"
            "    \"metered\": false,\n"
            "    \"name\": \"gw-one\",\n"
            "    \"operational_status\": \"provisioned\",\n"
            "    \"resource_group\": {\n"
            "        \"id\": \"rg-1\"\n"
            "    },\n"
            "    \"speed_mbps\": 1000,\n"
            "    \"type\": \"dedicated\"\n"
            "}");
}

TEST_F(GatewaysTest, GetFailureKeepsTheAnnouncement) {
  http.Respond(404, kNotFoundBody);

  cli::RunOutcome outcome = Run({"gateway", "nope"});

  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(out.str(), std::string("Listing Gateway for GatewayID:nope ") + kAsUser + "\n" + FailedBlock(kNotFoundText));
  // Nothing goes to stderr on a failed get; the failure block is written to stdout under the
  // announcement.
  EXPECT_EQ(err.str(), "");
}

TEST_F(GatewaysTest, SettingsComeFromTheEnvironment) {
  struct Case {
    const char* name;
    std::map<std::string, std::string, std::less<>> vars;
    std::string url;
  };
  // With no variables set, the request goes to the build's default endpoint and the default
  // version.
  const std::string default_url =
      std::string("GET https://") + kit::build::kDefaultEndpoint + "/v1/gateways/g1?version=2019-12-18";
  const Case cases[] = {
      {"defaults", {}, default_url},
      {"both set",
       {{"NORVCLOUD_WD_API_ENDPOINT", "http://127.0.0.1:8080"}, {"NORVCLOUD_WD_VERSION", "2020-02-02"}},
       "GET http://127.0.0.1:8080/v1/gateways/g1?version=2020-02-02"},
      {"empty values count as unset",
       {{"NORVCLOUD_WD_API_ENDPOINT", ""}, {"NORVCLOUD_WD_VERSION", ""}},
       default_url},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The environment is replaced before each Run, so every run builds its gateway record from
    // that case's settings.
    env = kit::MapEnvironment(c.vars);
    http.requests.clear();
    http.Respond(200, kGatewayOne);
    EXPECT_EQ(Run({"gateway", "g1", "--output", "json"}).status, 0);
    EXPECT_EQ(Sent(), std::vector<std::string>{c.url});
  }
}

TEST_F(GatewaysTest, UsageErrorsSendNothing) {
  struct Case {
    const char* name;
    std::vector<std::string> words;
    std::string message;
  };
  // create_with appends its changes after the required flags; the asn case passes "--bgp-asn 1"
  // and then "65k" and expects the error for "65k", so the later value is the one used.
  const std::vector<std::string> required{"--bgp-asn", "1", "--cross-connect-router", "r", "--location-name", "l",
                                          "--speed-mbps", "1000", "--type", "dedicated"};
  auto create_with = [&](std::vector<std::string> changes) {
    std::vector<std::string> words{"gateway-create", "new-gw"};
    words.insert(words.end(), required.begin(), required.end());
    words.insert(words.end(), changes.begin(), changes.end());
    return words;
  };
  const Case cases[] = {
      {"gateway without id", {"gateway"}, "GATEWAY_ID is required."},
      {"gateway with two ids", {"gateway", "g1", "g2"}, "GATEWAY_ID is required."},
      {"create without name", {"gateway-create"}, "GATEWAY_NAME is required."},
      {"create with name only",
       {"gateway-create", "new-gw"},
       "Options '--bgp-asn', '--cross-connect-router', '--location-name', '--speed-mbps', '--type' are missing."},
      {"create with some flags",
       {"gateway-create", "new-gw", "--type", "dedicated", "--bgp-asn", "64999"},
       "Options '--cross-connect-router', '--location-name', '--speed-mbps' are missing."},
      {"create with a word for the asn", create_with({"--bgp-asn", "65k"}), "Flag '--bgp-asn' must be an integer, not '65k'."},
      {"create with a word for the speed",
       create_with({"--speed-mbps", "fast"}),
       "Flag '--speed-mbps' must be an integer, not 'fast'."},
      {"delete without id", {"gateway-delete", "-f"}, "GATEWAY_ID is required."},
      {"update without id", {"gateway-update", "--name", "x"}, "GATEWAY_ID is required."},
      {"update without flags",
       {"gateway-update", "g1"},
       "One of these flags is required: '--name', '--loa-reject-reason', '--speed-mbps', '--global', "
       "'--operational-status'"},
      {"update with yes for global",
       {"gateway-update", "g1", "--global", "yes"},
       "Flag '--global' must be true or false, not 'yes'."},
      {"update with an empty global", {"gateway-update", "g1", "--global="}, "Flag '--global' must be true or false, not ''."},
      {"update with a word for the speed",
       {"gateway-update", "g1", "--speed-mbps", "fast"},
       "Flag '--speed-mbps' must be an integer, not 'fast'."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    out.str("");
    err.str("");
    // Input "y\n" is supplied to every run, so a prompt would not wait on an empty stdin.
    cli::RunOutcome outcome = Run(c.words, "y\n");
    // Every usage error exits with status 2, prints the command's help to stdout and sends no
    // request.
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(err.str(), UsageError(c.message));
    EXPECT_EQ(out.str(), HelpOf(c.words[0]));
    EXPECT_TRUE(http.requests.empty());
  }
}

TEST_F(GatewaysTest, CreateWithTheRequiredFlagsOnly) {
  http.Respond(201, kNewGateway);

  cli::RunOutcome outcome = Run({"gateway-create", "new-gw", "--bgp-asn", "64999", "--cross-connect-router",
                                 "xcr01.dal09", "--location-name", "dal09", "--speed-mbps", "1000", "--type",
                                 "dedicated"});

  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(out.str(), std::string("Creating Gateway ") + kAsUser + "\n" + kNewGatewayView);
  EXPECT_EQ(Sent(), std::vector<std::string>{"POST https://wd.test/v1/gateways?version=2019-12-18"});
  // Empty optional texts are left out of the body, while global and metered are false and
  // resource_group is sent as an empty object.
  EXPECT_EQ(BodyOf(0), json::parse(R"({"bgp_asn": 64999, "cross_connect_router": "xcr01.dal09", "global": false,
      "location_name": "dal09", "metered": false, "name": "new-gw", "resource_group": {}, "speed_mbps": 1000,
      "type": "dedicated"})"));
}

TEST_F(GatewaysTest, CreateWithEveryFlag) {
  http.Respond(201, kGatewayOne);

  // "0xFDE7" is 15·4096 + 13·256 + 14·16 + 7 = 64999 and "01750" is octal 1·512 + 7·64 + 5·8 =
  // 1000, which the expected body shows; bare --global and --metered give true.
  cli::RunOutcome outcome =
      Run({"gwc", "gw-one", "--bgp-asn", "0xFDE7", "--cross-connect-router", "xcr01.dal09", "--location-name",
           "dal09", "--speed-mbps", "01750", "--type", "dedicated", "--global", "--metered", "--bgp-base-cidr",
           "169.254.0.0/16", "--bgp-norv-cidr", "169.254.0.9/30", "--bgp-cer-cidr", "169.254.0.10/30",
           "--resource-group-id", "rg-1", "--carrier-name", "Carrier Co", "--customer-name", "Acme", "--output",
           "json"});

  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(json::parse(out.str()), json::parse(kGatewayOne));
  EXPECT_EQ(BodyOf(0), json::parse(R"({"bgp_asn": 64999, "bgp_base_cidr": "169.254.0.0/16",
      "bgp_cer_cidr": "169.254.0.10/30", "bgp_norv_cidr": "169.254.0.9/30", "carrier_name": "Carrier Co",
      "cross_connect_router": "xcr01.dal09", "customer_name": "Acme", "global": true, "location_name": "dal09",
      "metered": true, "name": "gw-one", "resource_group": {"id": "rg-1"}, "speed_mbps": 1000,
      "type": "dedicated"})"));
}

TEST_F(GatewaysTest, CreateFailureKeepsTheAnnouncement) {
  // A 500 with a plain-text body is reported with its status code and that text as the
  // description.
  http.Respond(500, "upstream broke");

  cli::RunOutcome outcome = Run({"gateway-create", "new-gw", "--bgp-asn", "1", "--cross-connect-router", "r",
                                 "--location-name", "l", "--speed-mbps", "1000", "--type", "dedicated"});

  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(out.str(), std::string("Creating Gateway ") + kAsUser + "\n" +
                           FailedBlock("Error response from server. Status code: 500; description: upstream broke."));
}

TEST_F(GatewaysTest, UpdateWithoutGlobalKeepsTheGatewaysSetting) {
  // Two scripted replies: the first answers the GET that reads the current setting, and the second
  // answers the PATCH.
  http.Respond(200, kGatewayOne).Respond(200, kGatewayOne);

  cli::RunOutcome outcome = Run({"gateway-update", "g1", "--name", "gw-one"});

  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(out.str(), std::string("Updating Gateway g1 ") + kAsUser + "\n" + kGatewayOneView);
  EXPECT_EQ(Sent(), (std::vector<std::string>{"GET https://wd.test/v1/gateways/g1?version=2019-12-18",
                                              "PATCH https://wd.test/v1/gateways/g1?version=2019-12-18"}));
  // Only --name was given, so "global": true in the PATCH body comes from the gateway that was
  // read first.
  EXPECT_EQ(BodyOf(1), json::parse(R"({"global": true, "name": "gw-one"})"));
}

TEST_F(GatewaysTest, UpdateWithGlobalSendsItWithoutReading) {
  struct Case {
    const char* name;
    std::vector<std::string> flags;
    json body;
  };
  const Case cases[] = {
      {"false and a speed", {"--global", "False", "--speed-mbps", "010"}, {{"global", false}, {"speed_mbps", 8}}},
      {"true", {"--global=T"}, {{"global", true}}},
      {"one as true, all text flags",
       {"--global", "1", "--loa-reject-reason", "wrong port", "--operational-status", "loa_rejected", "--name", ""},
       {{"global", true}, {"loa_reject_reason", "wrong port"}, {"operational_status", "loa_rejected"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    http.requests.clear();
    out.str("");
    http.Respond(200, kNewGateway);
    std::vector<std::string> words{"gwu", "g9", "--output", "json"};
    words.insert(words.end(), c.flags.begin(), c.flags.end());
    EXPECT_EQ(Run(words).status, 0);
    // The printed JSON is the service reply kNewGateway, not the request, so global is false here
    // even when true was sent.
    EXPECT_EQ(json::parse(out.str()), json::parse(R"({"id": "g9", "name": "new-gw", "created_at":
        "2019-05-01T10:00:00.000Z", "global": false, "metered": false, "speed_mbps": 1000, "type": "dedicated"})"));
    EXPECT_EQ(Sent(), std::vector<std::string>{"PATCH https://wd.test/v1/gateways/g9?version=2019-12-18"});
    EXPECT_EQ(BodyOf(0), c.body);
  }
}

TEST_F(GatewaysTest, UpdateStopsWhenTheGatewayCannotBeRead) {
  http.Respond(404, kNotFoundBody);

  cli::RunOutcome outcome = Run({"gateway-update", "g1", "--name", "renamed"});

  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(out.str(), std::string("Updating Gateway g1 ") + kAsUser + "\n" + FailedBlock(kNotFoundText));
  // The failed read stops the update, so only the GET is recorded and no PATCH follows.
  EXPECT_EQ(Sent(), std::vector<std::string>{"GET https://wd.test/v1/gateways/g1?version=2019-12-18"});
}

TEST_F(GatewaysTest, Delete) {
  const std::string prompt = "This will delete Gateway g1 and cannot be undone. Continue [y/N] ?> ";
  const std::string deleting = std::string("Deleting Gateway g1 ") + kAsUser + "\n";
  struct Case {
    const char* name;
    std::vector<std::string> words;
    std::string input;
    bool sends;
    int status;
    std::string out;
    std::string err;
  };
  // The prompt text ends in "> " and the typed answer appears in stdout; "Yes" confirms, "N" and
  // an empty line decline with status 0, and an unknown answer or closed input gives status 1.
  const Case cases[] = {
      {"forced", {"gateway-delete", "g1", "-f"}, "", true, 0, deleting + "OK\nGateway g1 is deleted.\n", ""},
      {"forced, long flag first", {"gwd", "--force", "g1"}, "", true, 0, deleting + "OK\nGateway g1 is deleted.\n", ""},
      {"confirmed", {"gateway-delete", "g1"}, "Yes\n", true, 0,
       prompt + "Yes\n" + deleting + "OK\nGateway g1 is deleted.\n", ""},
      {"declined", {"gateway-delete", "g1"}, "N\n", false, 0, prompt + "N\nAborted.\n", ""},
      {"empty answer declines", {"gateway-delete", "g1"}, "\n", false, 0, prompt + "\nAborted.\n", ""},
      {"other answer", {"gateway-delete", "g1"}, "maybe\n", false, 1, prompt + "maybe\n",
       "input must be 'y', 'n', 'yes' or 'no'\n"},
      {"closed input", {"gateway-delete", "g1"}, "", false, 1, prompt, "Could not read from input: EOF\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    out.str("");
    err.str("");
    http.requests.clear();
    // A 204 reply is scripted only for cases that are expected to send the DELETE.
    if (c.sends) http.Respond(204);
    cli::RunOutcome outcome = Run(c.words, c.input);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(out.str(), c.out);
    EXPECT_EQ(err.str(), c.err);
    EXPECT_EQ(Sent(), c.sends ? std::vector<std::string>{"DELETE https://wd.test/v1/gateways/g1?version=2019-12-18"}
                              : std::vector<std::string>{});
  }
}

TEST_F(GatewaysTest, DeleteFailure) {
  http.Respond(404, kNotFoundBody);

  cli::RunOutcome outcome = Run({"gateway-delete", "g1", "-f"});

  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(out.str(), std::string("Deleting Gateway g1 ") + kAsUser + "\n" + FailedBlock(kNotFoundText));
}

TEST_F(GatewaysTest, AnnouncementValuesAreColoured) {
  // With colour on, the announced values are bold cyan and the OK line is bold green, each
  // followed by a reset code.
  kit::terminal::ScopedColor colour(true);
  http.Respond(204);

  EXPECT_EQ(Run({"gateway-delete", "g1", "-f"}).status, 0);

  const std::string cyan = "\x1b[36;1m";
  const std::string reset = "\x1b[0m";
  EXPECT_EQ(out.str(), "Deleting Gateway " + cyan + "g1" + reset + " under account " + cyan + "Acme" + reset +
                           " as user " + cyan + "jo@example.com" + reset + "...\n" + "\x1b[32;1mOK" + reset +
                           "\nGateway g1 is deleted.\n");
}

}  // namespace
}  // namespace wd::commands
