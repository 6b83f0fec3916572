// Tests of the environment-variable lists and of where the configuration files are.
#include "kit/config/env.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "kit/platform/process.hpp"
#include "support/temp_dir.hpp"

namespace kit::config {
namespace {

using wd::testing::TempDir;

// Runs a table of variable sets through EnvTrace, whose names are NORVCLOUD_TRACE and then
// HALVANE_TRACE.
TEST(EnvTest, GetReturnsFirstNonEmptyVariable) {
  struct Case {
    const char* name;
    std::map<std::string, std::string, std::less<>> vars;
    std::string want;
  };
  // The third case shows that a variable set to empty text falls through exactly as an unset one
  // does.
  const Case cases[] = {
      {"neither set", {}, ""},
      {"first wins", {{"NORVCLOUD_TRACE", "true"}, {"HALVANE_TRACE", "/tmp/t"}}, "true"},
      {"empty first falls through", {{"NORVCLOUD_TRACE", ""}, {"HALVANE_TRACE", "/tmp/t"}}, "/tmp/t"},
      {"second alone", {{"HALVANE_TRACE", "false"}}, "false"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh map-backed environment, so the process's real variables never affect
    // the result.
    MapEnvironment env(c.vars);
    EXPECT_EQ(EnvTrace.Get(env), c.want);
  }
}

// First checks that every name in the list receives the value, then checks that Set stops at the
// first refusal.
TEST(EnvTest, SetWritesEveryVariableAndStopsAtTheFirstFailure) {
  MapEnvironment env;
  ASSERT_TRUE(EnvColor.Set(env, "false").ok());
  EXPECT_EQ(env.Get("NORVCLOUD_COLOR"), "false");
  EXPECT_EQ(env.Get("HALVANE_COLOR"), "false");

  // An environment that refuses the first name: the second must stay untouched.
  class Refusing : public MapEnvironment {
   public:
    // Refuses only NORVCLOUD_CLI and delegates every other name, so the failure is known to come
    // from the first entry of EnvCLIName.
    bool Set(std::string_view name, std::string_view value) override {
      if (name == "NORVCLOUD_CLI") return false;
      return MapEnvironment::Set(name, value);
    }
  };
  Refusing refusing;
  Status status = EnvCLIName.Set(refusing, "nc");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().Text(), "cannot set environment variable NORVCLOUD_CLI");
  // An empty read shows that HALVANE_CLI, which comes after the refused name, was never written.
  EXPECT_EQ(refusing.Get("HALVANE_CLI"), "");
}

// Pins both the names and their order, because Get's precedence follows the order and EnvConfigDir
// deliberately has a single name.
TEST(EnvTest, ListsNameTheHostVariables) {
  auto names = [](const Env& e) { return std::vector<std::string_view>(e.Names().begin(), e.Names().end()); };
  using V = std::vector<std::string_view>;
  EXPECT_EQ(names(EnvTrace), (V{"NORVCLOUD_TRACE", "HALVANE_TRACE"}));
  EXPECT_EQ(names(EnvColor), (V{"NORVCLOUD_COLOR", "HALVANE_COLOR"}));
  EXPECT_EQ(names(EnvVersionCheck), (V{"NORVCLOUD_VERSION_CHECK", "HALVANE_VERSION_CHECK"}));
  EXPECT_EQ(names(EnvAnalytics), (V{"NORVCLOUD_ANALYTICS", "HALVANE_ANALYTICS"}));
  EXPECT_EQ(names(EnvHTTPTimeout), (V{"NORVCLOUD_HTTP_TIMEOUT", "HALVANE_HTTP_TIMEOUT"}));
  EXPECT_EQ(names(EnvAPIKey), (V{"NORVCLOUD_API_KEY", "HALVANE_API_KEY"}));
  EXPECT_EQ(names(EnvConfigHome), (V{"NORVCLOUD_HOME", "HALVANE_HOME"}));
  EXPECT_EQ(names(EnvConfigDir), (V{"NORVCLOUD_CONFIG_HOME"}));
  EXPECT_EQ(names(EnvCLIName), (V{"NORVCLOUD_CLI", "HALVANE_CLI"}));
  EXPECT_EQ(names(EnvPluginNamespace), (V{"NORVCLOUD_PLUGIN_NAMESPACE", "HALVANE_PLUGIN_NAMESPACE"}));
}

// Builds one home per situation: only .norvcloud, only .halvane, a plain file at .norvcloud, and
// neither.
TEST(ConfigDirTest, ChoosesTheDirectory) {
  TempDir tmp;
  std::filesystem::create_directories(tmp.Path("with-new/.norvcloud"));
  std::filesystem::create_directories(tmp.Path("with-old/.halvane"));
  // A file rather than a directory proves that any existing entry at .norvcloud is enough to
  // choose it.
  wd::testing::WriteFile(tmp.Path("file-new/.norvcloud"), "not a directory");
  std::filesystem::create_directories(tmp.Path("empty"));
  const std::string root = tmp.Path().string();

  struct Case {
    const char* name;
    std::map<std::string, std::string, std::less<>> vars;
    std::string want;
  };
  // Each case names the home variable it exercises. For example, "NORVCLOUD_HOME before
  // HALVANE_HOME" expects .halvane because with-old, the first variable's home, has no .norvcloud.
  const Case cases[] = {
      {"config home used as given", {{"NORVCLOUD_CONFIG_HOME", root + "/cfg"}, {"NORVCLOUD_HOME", root + "/with-new"}},
       root + "/cfg"},
      {".norvcloud exists", {{"NORVCLOUD_HOME", root + "/with-new"}}, root + "/with-new/.norvcloud"},
      {"anything at .norvcloud counts", {{"NORVCLOUD_HOME", root + "/file-new"}}, root + "/file-new/.norvcloud"},
      {"only .halvane exists", {{"NORVCLOUD_HOME", root + "/with-old"}}, root + "/with-old/.halvane"},
      {"neither exists", {{"NORVCLOUD_HOME", root + "/empty"}}, root + "/empty/.halvane"},
      {"HALVANE_HOME when NORVCLOUD_HOME is empty",
       {{"NORVCLOUD_HOME", ""}, {"HALVANE_HOME", root + "/with-new"}},
       root + "/with-new/.norvcloud"},
      {"NORVCLOUD_HOME before HALVANE_HOME",
       {{"NORVCLOUD_HOME", root + "/with-old"}, {"HALVANE_HOME", root + "/with-new"}},
       root + "/with-old/.halvane"},
      {"HOME when no home variable is set", {{"HOME", root + "/with-new"}}, root + "/with-new/.norvcloud"},
  };
  // Each case is scoped by name, so a failure reports which situation went wrong.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Windows takes the home directory from other variables (the platform tests cover them).
    if (c.vars.count("HOME") != 0 && kit::platform::OperatingSystemName() == "windows") continue;
    MapEnvironment env(c.vars);
    EXPECT_EQ(ConfigDir(env), c.want);
  }
}

TEST(ConfigDirTest, FilesLieUnderTheDirectory) {
  // NORVCLOUD_CONFIG_HOME is taken as given, so "/x/cfg" need not exist, and every derived path is
  // a plain join onto it.
  MapEnvironment env(std::map<std::string, std::string, std::less<>>{{"NORVCLOUD_CONFIG_HOME", "/x/cfg"}});
  EXPECT_EQ(ConfigFilePath(env), "/x/cfg/config.json");
  EXPECT_EQ(PluginRepoDir(env), "/x/cfg/plugins");
  EXPECT_EQ(PluginDir(env, "wd-cli"), "/x/cfg/plugins/wd-cli");
  EXPECT_EQ(CFConfigDir(env), "/x/cfg/.cf");
  EXPECT_EQ(CFConfigFilePath(env), "/x/cfg/.cf/config.json");
}

}  // namespace
}  // namespace kit::config
