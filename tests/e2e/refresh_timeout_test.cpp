// A token service that never answers cannot hold a command for ever.
#include <gtest/gtest.h>

#include "e2e/service_e2e.hpp"

namespace wd::testing {
namespace {

TEST(RefreshTimeoutTest, SilentTokenServiceEndsWithTheAuthenticationFailure) {
  fake::FakeService fake;
  ASSERT_TRUE(fake.Start(fake::Mode::kScripted));
  fake.Stub("GET", "/v1/gateways/gw-1", fake::UnauthorizedAnswer());
  fake.StallRequests(std::chrono::seconds(60), "/identity/token");
  LoggedInHost host;
  auto env = host.Env(fake);
  // The limit holds for the service's 401 too, which must come in time on a loaded machine; the
  // runner's limit is far beyond the plug-in's own and only bounds the wait.
  env["NORVCLOUD_HTTP_TIMEOUT"] = "5";
  RunOptions options;
  options.args = {"gateway", "gw-1"};
  options.env = env;
  options.time_limit = std::chrono::seconds(120);
  RunResult r = RunProcess(options);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_status, 1);
  const std::string head = std::string("Listing Gateway for GatewayID:gw-1") + kAs +
                           "\nFAILED\n\nAuthentication failed. Unable to refresh auth token: ";
  EXPECT_EQ(r.out.substr(0, head.size()), head) << r.out;
  EXPECT_EQ(r.out.substr(r.out.size() - std::string(". Try again later.\n\n\n").size()), ". Try again later.\n\n\n");
  EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace wd::testing
