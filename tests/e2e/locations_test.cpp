// The location and offering speed commands run as the host runs them, against the scripted fake
// service: tables, JSON, empty answers, failures, paging without a limit, usage errors.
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

// kDal09 has a filled building_colocation_owner and mzr true, while kFra02 below has an empty
// owner and mzr false. In the JSON case the empty owner is left out, but false is kept.
const nlohmann::json kDal09 = {{"display_name", "Dallas 9"},
                               {"name", "dal09"},
                               {"building_colocation_owner", "MyColocationOwner"},
                               {"billing_location", "us"},
                               {"location_type", "PoP"},
                               {"market", "Dallas"},
                               {"market_geography", "N/S America"},
                               {"mzr", true},
                               {"offering_type", "DEDICATED"},
                               {"vpc_region", "us-south"}};
const nlohmann::json kFra02 = {{"display_name", "Frankfurt 2"}, {"name", "fra02"},
                               {"building_colocation_owner", ""}, {"billing_location", "eu"},
                               {"location_type", "PoP"},       {"market", "Frankfurt"},
                               {"market_geography", "Europe"}, {"mzr", false},
                               {"offering_type", "DEDICATED"},  {"vpc_region", "eu-de"}};

// A page whose list member is member; next_start names the following page, none when empty.
Answer Page(const FakeService& fake, const std::string& path, const std::string& member,
            const std::vector<nlohmann::json>& items, const std::string& next_start = "") {
  // A page always carries first, limit 1 and the item list under member. next is added only when
  // next_start is set, and its href carries both limit=1 and the start token.
  nlohmann::json page = {{"first", {{"href", fake.BaseURL() + path}}}, {"limit", 1}, {member, items}};
  if (!next_start.empty()) page["next"] = {{"href", fake.BaseURL() + path + "?limit=1&start=" + next_start}};
  return JsonAnswer(200, page);
}

constexpr char kLocationsPath[] = "/v1/offering_types/DEDICATED/locations";
constexpr char kLocationPath[] = "/v1/locations/dal09/offering_types/DEDICATED";
constexpr char kSpeedsPath[] = "/v1/offering_types/DEDICATED/speeds";

class LocationsTest : public ::testing::Test {
 protected:
  LoggedInHost host_;
};

TEST_F(LocationsTest, ListsAsTablesAndJson) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string path;
    std::string member;
    std::vector<std::vector<nlohmann::json>> pages;  // each but the last links to the next
    RunResult expected;
  };
  // These announcements are the first line of standard output of each table run; the JSON cases
  // expect none.
  const std::string locations = "Listing Wendrel Locations for OFFERING TYPE:DEDICATED" + std::string(kAs) + "\n";
  const std::string location =
      "Fetching information for Location:dal09 and OFFERING TYPE:DEDICATED" + std::string(kAs) + "\n";
  const std::string speeds = "Listing Offering Speeds for OFFERING TYPE:DEDICATED" + std::string(kAs) + "\n";
  // Each width is the longest of the heading and the values in its column. For example, "Display
  // Name" is 12, "Building Colocation Owner" is 25 and "Frankfurt" is 9. The last column gets no
  // width.
  const std::vector<size_t> w = {12, 5, 25, 16, 13, 9, 16, 5, 13};
  // router2 has total_connections 0, which the JSON case leaves out, while the table shows it as
  // "0".
  const nlohmann::json router1 = {{"router_name", "LAB-xcr01.dal09"}, {"total_connections", 3}};
  const nlohmann::json router2 = {{"router_name", "LAB-xcr02.dal09"}, {"total_connections", 0}};
  const nlohmann::json speed1 = {{"id", "s-1g"}, {"link_speed", 1000}};
  const nlohmann::json speed2 = {{"id", "s-10g"}, {"link_speed", 10000}};
  const Case cases[] = {
      {"locations over two pages", {"locations", "DEDICATED"}, kLocationsPath, "locations", {{kDal09}, {kFra02}},
       {0,
        locations +
            TableLine({"Display Name", "Name", "Building Colocation Owner", "Billing Location", "Location Type",
                       "Market", "Market Geography", "MZR", "Offering Type", "VPC Region"},
                      w) +
            TableLine({"Dallas 9", "dal09", "MyColocationOwner", "us", "PoP", "Dallas", "N/S America", "true",
                       "DEDICATED", "us-south"},
                      w) +
            TableLine({"Frankfurt 2", "fra02", "", "eu", "PoP", "Frankfurt", "Europe", "false", "DEDICATED", "eu-de"},
                      w),
        ""}},
      {"locations as JSON", {"locs", "DEDICATED", "--output", "JSON"}, kLocationsPath, "locations",
       {{kDal09}, {kFra02}},
       {0,
        "[\n"
        "    {\n"
        "        \"billing_location\": \"us\",\n"
        "        \"building_colocation_owner\": \"MyColocationOwner\",\n"
        "        \"display_name\": \"Dallas 9\",\n"
        "        \"location_type\": \"PoP\",\n"
        "        \"market\": \"Dallas\",\n"
        "        \"market_geography\": \"N/S America\",\n"
        "        \"mzr\": true,\n"
        "        \"name\": \"dal09\",\n"
        "        \"offering_type\": \"DEDICATED\",\n"
        "        \"vpc_region\": \"us-south\"\n"
        "    },\n"
        "    {\n"
        "        \"billing_location\": \"eu\",\n"
        "        \"display_name\": \"Frankfurt 2\",\n"
        "        \"location_type\": \"PoP\",\n"
        "        \"market\": \"Frankfurt\",\n"
        "        \"market_geography\": \"Europe\",\n"
        "        \"name\": \"fra02\",\n"
        "        \"offering_type\": \"DEDICATED\",\n"
        "        \"vpc_region\": \"eu-de\"\n"
        "    }\n"
        "]",
        ""}},
      {"no locations", {"locations", "DEDICATED"}, kLocationsPath, "locations", {{}},
       {0, locations + "No Wendrel locations were found for specified offering type.\n", ""}},
      {"routers of a location", {"location", "dal09", "DEDICATED"}, kLocationPath, "cross_connect_routers",
       {{router1, router2}},
       {0,
        location + TableLine({"Router Name", "Total Connections"}, {15}) +
            TableLine({"LAB-xcr01.dal09", "3"}, {15}) + TableLine({"LAB-xcr02.dal09", "0"}, {15}),
        ""}},
      {"routers as JSON", {"loc", "dal09", "DEDICATED", "--output", "Json"}, kLocationPath, "cross_connect_routers",
       {{router1, router2}},
       {0,
        "[\n    {\n        \"router_name\": \"LAB-xcr01.dal09\",\n        \"total_connections\": 3\n    },\n"
        "    {\n        \"router_name\": \"LAB-xcr02.dal09\"\n    }\n]",
        ""}},
      {"location without routers", {"location", "dal09", "DEDICATED"}, kLocationPath, "cross_connect_routers", {{}},
       {0, location + "No locations were found for specified offering type.\n", ""}},
      {"location without routers, JSON", {"location", "dal09", "DEDICATED", "--output", "json"}, kLocationPath,
       "cross_connect_routers", {{}}, {0, "[]", ""}},
      {"speeds over two pages", {"offering-speeds", "DEDICATED"}, kSpeedsPath, "speeds", {{speed1}, {speed2}},
       {0,
        speeds + TableLine({"Offering Speed ID", "Link Speed (Mbps)"}, {17}) + TableLine({"s-1g", "1000"}, {17}) +
            TableLine({"s-10g", "10000"}, {17}),
        ""}},
      {"speeds as JSON", {"ospeeds", "DEDICATED", "--output", "JSON"}, kSpeedsPath, "speeds", {{speed1, speed2}},
       {0,
        "[\n    {\n        \"id\": \"s-1g\",\n        \"link_speed\": 1000\n    },\n"
        "    {\n        \"id\": \"s-10g\",\n        \"link_speed\": 10000\n    }\n]",
        ""}},
      {"no speeds", {"offering-speeds", "DEDICATED"}, kSpeedsPath, "speeds", {{}},
       {0, speeds + "No offering speeds were found for specified offering type.\n", ""}},
  };
  // Each case starts its own FakeService, so stubs and recorded requests never carry over from one
  // case to the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeService fake;
    ASSERT_TRUE(fake.Start(Mode::kScripted));
    std::vector<SentRequest> expected_requests;
    for (size_t i = 0; i < c.pages.size(); ++i) {
      // Page i links to "page" plus (i + 2), and the last page links to nothing. With two pages,
      // the first names page2 and the second has no next.
      const std::string next = i + 1 < c.pages.size() ? "page" + std::to_string(i + 2) : "";
      fake.Stub("GET", c.path, Page(fake, c.path, c.member, c.pages[i], next));
      // No request carries a limit; later ones carry the previous page's start token.
      expected_requests.push_back(
          {"GET", c.path + (i == 0 ? "" : "?start=page" + std::to_string(i + 1)) + (i == 0 ? "?" : "&") +
                      "version=2019-12-18",
           ""});
    }
    EXPECT_EQ(RunWithoutStdin(c.args, host_.Env(fake)), c.expected);
    // The recorded requests must match in number and order, so a missing, extra or repeated page
    // request fails the case.
    EXPECT_EQ(Sent(fake), expected_requests);
  }
}

TEST_F(LocationsTest, FailuresNameTheCommandOnStandardError) {
  struct Case {
    std::vector<std::string> args;
    std::string path;
    std::string announcement;
    std::string failure;
  };
  const Case cases[] = {
      {{"locations", "DEDICATED"}, kLocationsPath, "Listing Wendrel Locations for OFFERING TYPE:DEDICATED",
       "Failed to list Wendrel locations for the given offering type."},
      {{"location", "dal09", "DEDICATED"}, kLocationPath,
       "Fetching information for Location:dal09 and OFFERING TYPE:DEDICATED",
       "Failed to retrieve information for the given location."},
      {{"offering-speeds", "DEDICATED"}, kSpeedsPath, "Listing Offering Speeds for OFFERING TYPE:DEDICATED",
       "Failed to list offering speeds for the offering type."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    FakeService fake;
    ASSERT_TRUE(fake.Start(Mode::kScripted));
    // A 500 answer with a service error body is used for each command.
    fake.Stub("GET", c.path, WderrorAnswer(500, "internal_error", "Catalogue unavailable"));
    // The announcement and the service error go to standard output, and the command's own failure
    // sentence goes to standard error after FAILED, followed by a blank line.
    EXPECT_EQ(RunWithoutStdin(c.args, host_.Env(fake)),
              (RunResult{1, c.announcement + kAs + "\n" + Failed(WderrorText("internal_error", "Catalogue unavailable")),
                         "FAILED\n" + c.failure + "\n\n"}));
    // Exactly one request was sent, so a failed first page is neither retried nor followed.
    EXPECT_EQ(Sent(fake).size(), 1u);
  }
}

TEST_F(LocationsTest, OfferingTypeIsPassedAsTyped) {
  FakeService fake;
  ASSERT_TRUE(fake.Start(Mode::kScripted));
  // The blank in the offering type is sent percent-encoded in the path. The stub's first href uses
  // "/x", which does not matter because an empty page without next ends the listing.
  fake.Stub("GET", "/v1/offering_types/dedicated%20hosting/speeds", Page(fake, "/x", "speeds", {}));
  EXPECT_EQ(RunWithoutStdin({"offering-speeds", "dedicated hosting", "--output", "json"}, host_.Env(fake)),
            (RunResult{0, "[]", ""}));
  EXPECT_EQ(Sent(fake), (std::vector<SentRequest>{
                            {"GET", "/v1/offering_types/dedicated%20hosting/speeds?version=2019-12-18", ""}}));
}

TEST_F(LocationsTest, UsageErrorsShowTheHelpAndSendNothing) {
  const std::string locations_help = CommandHelp(
      "locations, locs - Lists locations for Wendrel offering type. OFFERING_TYPE can be one of "
      "DEDICATED|DEDICATED_HOSTING.",
      "locations OFFERING_TYPE [--output format]", {kOutputFlag}, 16);
  const std::string location_help = CommandHelp(
      "location, loc - Retrives location specific information for the given offering type. OFFERING_TYPE can be "
      "one of DEDICATED|DEDICATED_HOSTING.",
      "location NAME OFFERING_TYPE [--output format]", {kOutputFlag}, 16);
  const std::string speeds_help = CommandHelp(
      "offering-speeds, ospeeds - List all Offering Speeds for an offering type. OFFERING_TYPE can be one of "
      "DEDICATED|DEDICATED_HOSTING",
      "offering-speeds OFFERING_TYPE [--output format]", {kOutputFlag}, 16);
  struct Case {
    std::vector<std::string> args;
    std::string sentence;
    std::string help;
  };
  // Too few and too many positional arguments give the same sentence, and "--output json" is not
  // counted as a positional argument. Every case exits 2, prints the help on standard output and
  // sends nothing.
  const Case cases[] = {
      {{"locations"}, "OFFERING_TYPE is required.", locations_help},
      {{"locs", "DEDICATED", "DEDICATED_HOSTING"}, "OFFERING_TYPE is required.", locations_help},
      {{"location", "dal09"}, "NAME and OFFERING_TYPE are required.", location_help},
      {{"loc", "dal09", "DEDICATED", "extra", "--output", "json"}, "NAME and OFFERING_TYPE are required.",
       location_help},
      {{"offering-speeds"}, "OFFERING TYPE is required.", speeds_help},
      {{"ospeeds", "a", "b"}, "OFFERING TYPE is required.", speeds_help},
  };
  for (const Case& c : cases) {
    // PrintToString turns the argument vector into a readable label for the trace.
    SCOPED_TRACE(::testing::PrintToString(c.args));
    FakeService fake;
    ASSERT_TRUE(fake.Start(Mode::kScripted));
    EXPECT_EQ(RunWithoutStdin(c.args, host_.Env(fake)), (RunResult{2, c.help, UsageFailure(c.sentence)}));
    EXPECT_TRUE(Sent(fake).empty());
  }
}

}  // namespace
}  // namespace wd::testing
