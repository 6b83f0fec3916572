// Tests of the location and offering speed commands, run through the wd application against a
// scripted service.
#include "commands/locations.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/offering_speeds.hpp"
#include "support/command_harness.hpp"

namespace wd::commands {
namespace {

using testing::CommandTest;
using testing::FailedBlock;
using testing::kAsUser;
using testing::TableLine;
using testing::UsageError;

using LocationsTest = CommandTest;

TEST_F(LocationsTest, LocationsOverTwoPages) {
  // The first page's next href carries start=l2, which the second request sends ahead of the
  // version query.
  http.Respond(200, R"({"locations": [{"display_name": "Dallas 9", "name": "dal09",
      "building_colocation_owner": "Digital Realty", "billing_location": "us", "location_type": "PoP",
      "market": "Dallas", "market_geography": "N. America", "mzr": true, "offering_type": "dedicated",
      "vpc_region": "us-south"}],
      "next": {"href": "https://wd.test/v1/offering_types/DEDICATED/locations?start=l2"}})")
      .Respond(200, R"({"locations": [{"display_name": "Frankfurt 2", "name": "fra02",
      "building_colocation_owner": "Equinix", "billing_location": "eu", "location_type": "dc",
      "market": "Frankfurt", "market_geography": "Europe", "mzr": false, "offering_type": "dedicated",
      "vpc_region": "eu-de"}]})");

  cli::RunOutcome outcome = Run({"locations", "DEDICATED"});

  EXPECT_EQ(outcome.status, 0);
  // Each width is the longest cell in its column: for example 9 for Market from "Frankfurt", and 5
  // for MZR from "false". The ten columns get nine widths, so the last one has none.
  const std::vector<size_t> widths{12, 5, 25, 16, 13, 9, 16, 5, 13};
  EXPECT_EQ(out.str(),
            std::string("Listing Wendrel Locations for OFFERING TYPE:DEDICATED ") + kAsUser + "\n" +
                TableLine({"Display Name", "Name", "Building Colocation Owner", "Billing Location", "Location Type",
                           "Market", "Market Geography", "MZR", "Offering Type", "VPC Region"},
                          widths) +
                TableLine({"Dallas 9", "dal09", "Digital Realty", "us", "PoP", "Dallas", "N. America", "true",
                           "dedicated", "us-south"},
                          widths) +
                TableLine({"Frankfurt 2", "fra02", "Equinix", "eu", "dc", "Frankfurt", "Europe", "false", "dedicated",
                           "eu-de"},
                          widths));
  EXPECT_EQ(Sent(), (std::vector<std::string>{
                        "GET https://wd.test/v1/offering_types/DEDICATED/locations?version=2019-12-18",
                        "GET https://wd.test/v1/offering_types/DEDICATED/locations?start=l2&version=2019-12-18",
                    }));
}

// Each case scripts one answer and expects exactly one request.
TEST_F(LocationsTest, EmptyListsAndJSON) {
  struct Case {
    const char* name;
    std::vector<std::string> words;
    std::string answer;
    std::string url;
    std::string out;
  };
  const std::string locations_url = "GET https://wd.test/v1/offering_types/DEDICATED_HOSTING/locations?version=2019-12-18";
  const std::string location_url = "GET https://wd.test/v1/locations/dal09/offering_types/DEDICATED?version=2019-12-18";
  const std::string speeds_url = "GET https://wd.test/v1/offering_types/DEDICATED/speeds?version=2019-12-18";
  const Case cases[] = {
      {"no locations", {"locs", "DEDICATED_HOSTING"}, R"({"locations": []})", locations_url,
       std::string("Listing Wendrel Locations for OFFERING TYPE:DEDICATED_HOSTING ") + kAsUser +
           "\nNo Wendrel locations were found for specified offering type.\n"},
      {"no locations in json", {"locs", "DEDICATED_HOSTING", "--output", "json"}, R"({"locations": []})",
       locations_url, "[]"},
      {"no routers", {"location", "dal09", "DEDICATED"}, R"({"cross_connect_routers": []})", location_url,
       std::string("Fetching information for Location:dal09 and OFFERING TYPE:DEDICATED ") + kAsUser +
           "\nNo locations were found for specified offering type.\n"},
      {"no routers in json", {"location", "dal09", "DEDICATED", "--output", "JSON"}, R"({})", location_url, "[]"},
      {"no speeds", {"offering-speeds", "DEDICATED"}, R"({"speeds": []})", speeds_url,
       std::string("Listing Offering Speeds for OFFERING TYPE:DEDICATED ") + kAsUser +
           "\nNo offering speeds were found for specified offering type.\n"},
      {"speeds in json",
       {"ospeeds", "DEDICATED", "--output", "JSON"},
       R"({"speeds": [{"id": "s1", "link_speed": 1000}, {"id": "s2", "link_speed": 10000}]})",
       speeds_url,
       "[\n"
       "    {\n"
       "        \"id\": \"s1\",\n"
       "        \"link_speed\": 1000\n"
       "    },\n"
       "    {\n"
       "        \"id\": \"s2\",\n"
       "        \"link_speed\": 10000\n"
       "    }\n"
       "]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    out.str("");
    http.requests.clear();
    http.Respond(200, c.answer);
    EXPECT_EQ(Run(c.words).status, 0);
    EXPECT_EQ(out.str(), c.out);
    EXPECT_EQ(Sent(), std::vector<std::string>{c.url});
  }
}

TEST_F(LocationsTest, LocationListsTheRoutersOfAllPages) {
  // The percent-encoded start value "r%2F2" is expected back in the second request exactly as the
  // href gives it.
  http.Respond(200, R"({"cross_connect_routers": [{"router_name": "xcr01.dal09", "total_connections": 12}],
      "next": {"href": "https://wd.test/v1/locations/dal09/offering_types/DEDICATED?start=r%2F2"}})")
      .Respond(200, R"({"cross_connect_routers": [{"router_name": "xcr02.dal09"}]})");

  EXPECT_EQ(Run({"loc", "dal09", "DEDICATED"}).status, 0);

  EXPECT_EQ(out.str(), std::string("Fetching information for Location:dal09 and OFFERING TYPE:DEDICATED ") + kAsUser +
                           "\n" + TableLine({"Router Name", "Total Connections"}, {11}) +
                           TableLine({"xcr01.dal09", "12"}, {11}) + TableLine({"xcr02.dal09", "0"}, {11}));
  EXPECT_EQ(Sent(), (std::vector<std::string>{
                        "GET https://wd.test/v1/locations/dal09/offering_types/DEDICATED?version=2019-12-18",
                        "GET https://wd.test/v1/locations/dal09/offering_types/DEDICATED?start=r%2F2&version=2019-12-18",
                    }));
}

TEST_F(LocationsTest, OfferingSpeedsTable) {
  http.Respond(200, R"({"speeds": [{"id": "s1", "link_speed": 1000}, {"id": "s-big", "link_speed": 10000}]})");

  EXPECT_EQ(Run({"offering-speeds", "DEDICATED"}).status, 0);

  EXPECT_EQ(out.str(), std::string("Listing Offering Speeds for OFFERING TYPE:DEDICATED ") + kAsUser + "\n" +
                           TableLine({"Offering Speed ID", "Link Speed (Mbps)"}, {17}) +
                           TableLine({"s1", "1000"}, {17}) + TableLine({"s-big", "10000"}, {17}));
}

TEST_F(LocationsTest, PageFailures) {
  struct Case {
    const char* name;
    std::vector<std::string> words;
    std::string announcement;
    std::string failure;
  };
  const Case cases[] = {
      {"locations", {"locations", "DEDICATED"},
       std::string("Listing Wendrel Locations for OFFERING TYPE:DEDICATED ") + kAsUser + "\n",
       "Failed to list Wendrel locations for the given offering type."},
      {"location", {"location", "dal09", "DEDICATED"},
       std::string("Fetching information for Location:dal09 and OFFERING TYPE:DEDICATED ") + kAsUser + "\n",
       "Failed to retrieve information for the given location."},
      {"offering speeds", {"offering-speeds", "DEDICATED"},
       std::string("Listing Offering Speeds for OFFERING TYPE:DEDICATED ") + kAsUser + "\n",
       "Failed to list offering speeds for the offering type."},
      {"offering speeds in json", {"offering-speeds", "DEDICATED", "--output", "json"}, "",
       "Failed to list offering speeds for the offering type."},
  };
  // The recorded requests are not cleared between cases, since this test checks only the output
  // and the exit status.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    out.str("");
    err.str("");
    // A 500 answer with a plain text body is reported with its status code and body text. In JSON
    // mode the announcement is absent, but the failure blocks still appear.
    http.Respond(500, "down for maintenance");
    EXPECT_EQ(Run(c.words).status, 1);
    EXPECT_EQ(out.str(), c.announcement + FailedBlock("Error response from server. Status code: 500; description: "
                                                      "down for maintenance."));
    EXPECT_EQ(err.str(), FailedBlock(c.failure));
  }
}

TEST_F(LocationsTest, UsageErrorsSendNothing) {
  struct Case {
    const char* name;
    std::vector<std::string> words;
    std::string message;
  };
  const Case cases[] = {
      {"locations without type", {"locations"}, "OFFERING_TYPE is required."},
      {"locations with two words", {"locations", "DEDICATED", "x"}, "OFFERING_TYPE is required."},
      {"location with one word", {"location", "dal09"}, "NAME and OFFERING_TYPE are required."},
      {"location with three words", {"location", "dal09", "DEDICATED", "x"}, "NAME and OFFERING_TYPE are required."},
      {"offering speeds without type", {"offering-speeds"}, "OFFERING TYPE is required."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    out.str("");
    err.str("");
    EXPECT_EQ(Run(c.words).status, 2);
    EXPECT_EQ(err.str(), UsageError(c.message));
    EXPECT_EQ(out.str(), HelpOf(c.words[0]));
    // A usage error shows the command's help and sends no request.
    EXPECT_TRUE(http.requests.empty());
  }
}

}  // namespace
}  // namespace wd::commands
