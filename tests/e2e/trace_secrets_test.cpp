// Traces written during ordinary work, a token refresh included, never show a credential.
#include <gtest/gtest.h>

#include <set>

#include "e2e/service_e2e.hpp"

namespace wd::testing {
namespace {

TEST(TraceSecretsTest, NoTokenReachesTheTraceFile) {
  fake::FakeService fake;
  ASSERT_TRUE(fake.Start(fake::Mode::kStateful));
  fake.Wendrel().SeedDemoData();
  LoggedInHost host;
  // Starts with the default login's tokens. Each run then adds the fake's current pair, so tokens
  // issued by a refresh are searched for as well.
  std::set<std::string> secrets{MakeAccessToken(TokenIdentity{}, 0), HostLogin{}.refresh_token};
  // The first exchange meets a 401, so the plug-in refreshes the pair and retries.
  fake.Wendrel().ExpireAccessToken();
  auto env = host.Env(fake);
  const std::filesystem::path trace = host.Dir() / "trace.log";
  env["NORVCLOUD_TRACE"] = trace.string();
  TempDir work;
  WriteFile(work / "completion_notice.pdf", "%PDF-1.4 notice");
  // The runs cover a listing, JSON output, a location listing, a creation with a body and an
  // upload to an unknown gateway. Their exit statuses are not checked, only what they trace.
  const std::vector<std::vector<std::string>> lines = {
      {"gateways"},
      {"gateways", "--output", "json"},
      {"locations", "DEDICATED"},
      {"gateway-create", "gw-trace", "--bgp-asn", "64999", "--cross-connect-router", "xcr01.dal03",
       "--location-name", "dal03", "--speed-mbps", "1000", "--type", "DEDICATED"},
      {"completion-notice-update", "no-such-gateway", "-i", work.Path().string()},
  };
  for (const auto& words : lines) {
    SCOPED_TRACE(words.front());
    wd::testing::RunWithoutStdin(words, env, work.Path().string());
    secrets.insert(fake.Wendrel().AccessToken());
    secrets.insert(fake.Wendrel().RefreshToken());
  }
  std::optional<std::string> text = ReadFile(trace);
  ASSERT_TRUE(text.has_value());
  EXPECT_NE(text->find("REQUEST:"), std::string::npos);
  // The placeholder shows that request headers were traced, so a trace without headers cannot pass
  // the search below.
  EXPECT_NE(text->find("Authorization: [PRIVATE DATA HIDDEN]"), std::string::npos);
  for (const std::string& secret : secrets) {
    // An empty secret would match at position 0 of any text.
    ASSERT_FALSE(secret.empty());
    EXPECT_EQ(text->find(secret), std::string::npos) << "secret in trace: " << secret;
  }
  // Shows that the expired token forced at least one refresh, so the refreshed pair was exercised.
  EXPECT_GE(fake.Wendrel().RefreshCount(), 1);
}

}  // namespace
}  // namespace wd::testing
