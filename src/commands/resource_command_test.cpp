// Tests of paging against a service that never stops handing out further pages.
#include "commands/resource_command.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/command_harness.hpp"

namespace wd::commands {
namespace {

using testing::CommandTest;
using testing::FailedBlock;
using testing::kAsUser;

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

TEST(PageLimitsTest, AreTenThousandPagesAndTwoHundredFiftySixMiB) {
  EXPECT_EQ(PageLimits{}.max_pages, 10000u);
  EXPECT_EQ(PageLimits{}.max_bytes, 256u * 1024 * 1024);
}

TEST(FetchAllPagesTest, StopsAtTheEndARepeatedTokenOrALimit) {
  testing::EnglishTranslations english;
  struct Case {
    const char* name;
    int last_page;                     // the page without a next link; 0: every page has one
    bool repeat;                       // every page hands out the same token
    std::vector<std::uint64_t> sizes;  // answer size of page 1, 2, ...; the last one repeats
    PageLimits limits;
    int requests;
    std::string outcome;  // "ok" or the error
  };
  const Case cases[] = {
      {"one page", 1, false, {100}, {3, kMiB}, 1, "ok"},
      {"exactly the page limit", 3, false, {100}, {3, kMiB}, 3, "ok"},
      {"new tokens for ever",
       0,
       false,
       {100},
       {3, kMiB},
       3,
       "The list was stopped: the service sent more than 3 pages."},
      {"one page past the page limit",
       4,
       false,
       {100},
       {3, kMiB},
       3,
       "The list was stopped: the service sent more than 3 pages."},
      {"the same token for ever", 0, true, {100}, {3, kMiB}, 2, "ok"},
      {"exactly the byte limit", 2, false, {kMiB / 2}, {10, kMiB}, 2, "ok"},
      {"one byte past the byte limit",
       3,
       false,
       {kMiB / 2, kMiB / 2, 1},
       {10, kMiB},
       3,
       "The list was stopped: the service's pages came to more than 1 MiB."},
      {"one page alone past the byte limit",
       0,
       false,
       {3 * kMiB},
       {10, 2 * kMiB},
       1,
       "The list was stopped: the service's pages came to more than 2 MiB."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int requests = 0;
    std::vector<std::string> starts;
    auto fetch = [&](const std::string& start) -> kit::Result<api::GetGatewaysOKBody> {
      starts.push_back(start);
      const int page = ++requests;
      api::GetGatewaysOKBody body;
      body.Gateways.emplace_back().ID = "g" + std::to_string(page);
      if (page != c.last_page) {
        body.Next = api::PageLink{"https://wd.test/v1/gateways?start=t" + std::to_string(c.repeat ? 1 : page)};
      }
      body.Received.bytes = c.sizes[std::min<size_t>(page - 1, c.sizes.size() - 1)];
      return body;
    };
    auto take = [](api::GetGatewaysOKBody& page, std::vector<api::Gateway>& into) {
      for (api::Gateway& gateway : page.Gateways) into.push_back(std::move(gateway));
      return page.Next;
    };
    kit::Result<std::vector<api::Gateway>> items =
        FetchAllPages<api::Gateway, api::GetGatewaysOKBody>(fetch, take, c.limits);
    EXPECT_EQ(items.ok() ? "ok" : items.error().Text(), c.outcome);
    EXPECT_EQ(requests, c.requests);
    if (items.ok()) {
      EXPECT_EQ(items->size(), static_cast<size_t>(c.requests));
    }
    // Each request carries the token of the page before it.
    for (size_t i = 1; i < starts.size(); ++i) EXPECT_EQ(starts[i], "t" + std::to_string(c.repeat ? 1 : i));
  }
}

class EndlessListTest : public CommandTest {};

// A service that hands every page a new start token is stopped after the ten thousandth page.
TEST_F(EndlessListTest, GatewaysStopAfterTenThousandPages) {
  constexpr int kPages = 10000;
  for (int page = 1; page <= kPages; ++page) {
    http.Respond(200, R"({"gateways":[{"id":"g)" + std::to_string(page) +
                          R"("}],"next":{"href":"https://wd.test/v1/gateways?start=p)" + std::to_string(page) +
                          R"("}})");
  }

  cli::RunOutcome outcome = Run({"gateways"});

  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(out.str(), std::string("Listing Gateways ") + kAsUser + "\n" +
                           FailedBlock("The list was stopped: the service sent more than 10000 pages."));
  EXPECT_EQ(err.str(), FailedBlock("Failed to List Gateways."));
  ASSERT_EQ(Sent().size(), static_cast<size_t>(kPages));
  EXPECT_EQ(Sent().back(), "GET https://wd.test/v1/gateways?limit=0&start=p9999&version=2019-12-18");
}

// Only a next link's start token is used: the following request goes to the configured endpoint,
// whatever host the link names.
TEST_F(EndlessListTest, ANextLinkToAnotherHostOnlyGivesItsToken) {
  http.Respond(200, R"({"gateways":[],"next":{"href":"https://elsewhere.example/v1/gateways?start=t2"}})")
      .Respond(200, R"({"gateways":[]})");

  EXPECT_EQ(Run({"gateways", "--output", "json"}).status, 0);

  EXPECT_EQ(Sent(), (std::vector<std::string>{"GET https://wd.test/v1/gateways?limit=0&version=2019-12-18",
                                              "GET https://wd.test/v1/gateways?limit=0&start=t2&version=2019-12-18"}));
}

}  // namespace
}  // namespace wd::commands
