// A name outside ASCII travels as UTF-8 from the command line to the service and back to the
// output, in tables and in JSON (on Windows through the wide command line and console).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "e2e/service_e2e.hpp"

namespace wd::testing {
namespace {

TEST(UnicodeNamesTest, AJapaneseNameSurvivesCreateListAndJson) {
  fake::FakeService fake;
  ASSERT_TRUE(fake.Start(fake::Mode::kStateful));
  LoggedInHost host;
  const auto env = host.Env(fake);
  const std::string name = "\xe6\x9d\xb1\xe4\xba\xac-\xe6\x8e\xa5\xe7\xb6\x9a";  // 東京-接続

  const RunResult created = RunWithoutStdin({"gateway-create", name, "--bgp-asn", "64999", "--cross-connect-router",
                                             "xcr01.dal09", "--location-name", "dal09", "--speed-mbps", "1000",
                                             "--type", "DEDICATED", "--output", "json"},
                                            env);
  ASSERT_EQ(created.exit_status, 0) << created.out << created.err;
  EXPECT_EQ(created.err, "");
  // JSON output carries the characters themselves, as UTF-8.
  EXPECT_NE(created.out.find("\"name\": \"" + name + "\""), std::string::npos) << created.out;
  const nlohmann::json gateway = nlohmann::json::parse(created.out, nullptr, false);
  ASSERT_TRUE(gateway.is_object()) << created.out;
  EXPECT_EQ(gateway.value("name", ""), name);

  const RunResult table = RunWithoutStdin({"gateways"}, env);
  ASSERT_EQ(table.exit_status, 0) << table.err;
  EXPECT_NE(table.out.find("\n" + gateway.value("id", "?") + "   " + name + "   "), std::string::npos) << table.out;

  const RunResult listed = RunWithoutStdin({"gateways", "--output", "json"}, env);
  ASSERT_EQ(listed.exit_status, 0) << listed.err;
  const nlohmann::json gateways = nlohmann::json::parse(listed.out, nullptr, false);
  ASSERT_TRUE(gateways.is_array()) << listed.out;
  int found = 0;
  for (const nlohmann::json& g : gateways) found += g.value("name", "") == name ? 1 : 0;
  EXPECT_EQ(found, 1) << listed.out;
}

}  // namespace
}  // namespace wd::testing
