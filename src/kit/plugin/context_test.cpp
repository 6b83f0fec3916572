// Tests of the plug-in context over real host configuration files.
#include "kit/plugin/context.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "kit/base/config_fault.hpp"
#include "support/temp_dir.hpp"

namespace kit::plugin {
namespace {

namespace fs = std::filesystem;
using wd::testing::ReadFile;
using wd::testing::TempDir;
using wd::testing::WriteFile;
using Vars = std::map<std::string, std::string, std::less<>>;

// base64url of {"email":"ada@example.com","account":{"ims":"1234"}}
const std::string kIAMToken = "Bearer h.eyJlbWFpbCI6ImFkYUBleGFtcGxlLmNvbSIsImFjY291bnQiOnsiaW1zIjoiMTIzNCJ9fQ.s";

// Each test gets a fresh temporary directory, and the config home points at its "cfg"
// subdirectory, which the fixture does not create; all host files and plug-in directories live
// beneath it.
class ContextTest : public ::testing::Test {
 protected:
  // env_ is declared after tmp_, so tmp_ is already built when its path is read here; swapping the
  // two members would read it unconstructed.
  ContextTest() : env_(Vars{{"NORVCLOUD_CONFIG_HOME", tmp_.Path("cfg")}}) {}

  std::string HostPath() const { return tmp_.Path("cfg/config.json"); }
  std::string CFPath() const { return tmp_.Path("cfg/.cf/config.json"); }
  // Replaces the whole host file, so members left out of a call are gone rather than kept from an
  // earlier write.
  void WriteHost(const nlohmann::json& members) { WriteFile(HostPath(), members.dump()); }

  TempDir tmp_;
  MapEnvironment env_;
};

TEST(CompareVersionTest, ComparesPartByPart) {
  struct Case {
    const char* a;
    const char* b;
    int want;
  };
  // Empty text is one part 0, so "" equals "0" but is below "0.1.1"; "x", an empty part between
  // dots, a leading space and overflow all read as 0, while leading zeros and one '+' are ignored.
  const Case cases[] = {
      {"0.1.1", "0.1.1", 0},  {"0.1.0", "0.1.1", -1}, {"0.2", "0.1.1", 1},   {"0.1.1.0", "0.1.1", 0},
      {"0.1.1.1", "0.1.1", 1}, {"", "0.1.1", -1},      {"", "", 0},           {"", "0", 0},
      {"0.x.5", "0.1.1", -1}, {"0.x.5", "0.0.4", 1},   {"1.10", "1.9", 1},    {"010", "10", 0},
      {"1..2", "1.0.2", 0},   {"-1", "0", -1},         {"+2", "2", 0},        {" 1", "1", -1},
      {"99999999999999999999", "1", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(compareVersion(c.a, c.b), c.want);
    // Swapping the arguments must negate the result, so each case checks both orders.
    EXPECT_EQ(compareVersion(c.b, c.a), -c.want);
  }
}

TEST_F(ContextTest, CreationReadsNothingAndFixesThePluginDirectory) {
  auto context = InitPluginContext("wd-cli", env_, {});
  EXPECT_EQ(context->PluginDirectory(), tmp_.Path("cfg/plugins/wd-cli"));
  EXPECT_FALSE(fs::exists(tmp_.Path("cfg")));

  // The first reader call loads the host configuration; the checks after it show that loading
  // writes the host file but leaves the Cloud Foundry file and plug-in tree absent.
  EXPECT_EQ(context->Locale(), "");
  EXPECT_TRUE(fs::exists(HostPath()));
  EXPECT_FALSE(fs::exists(CFPath()));
  EXPECT_FALSE(fs::exists(tmp_.Path("cfg/plugins")));

  // First use of the plug-in store creates its directory and writes an empty JSON object to
  // "config.json".
  EXPECT_FALSE(context->PluginConfig().Exists("k"));
  EXPECT_EQ(ReadFile(tmp_.Path("cfg/plugins/wd-cli/config.json")), "{}");
}

TEST_F(ContextTest, APIEndpointFollowsTheKitVersionThatWroteTheHostFile) {
  // The Cloud Foundry file carries its own Target, unlike the host endpoint, so each case shows
  // which source was used.
  WriteFile(CFPath(), R"({"ConfigVersion": 3, "Target": "https://cf.example", "APIVersion": "2.1"})");
  struct Case {
    const char* sdk_version;
    std::string want;
  };
  // Stamps below 0.1.1, including an empty one and "0.x.5", take the Cloud Foundry target; stamps
  // at or above it take the host file's endpoint.
  const Case cases[] = {
      {"", "https://cf.example"},          {"0.1.0", "https://cf.example"}, {"0.x.5", "https://cf.example"},
      {"0.1.1", "https://host.example"},   {"0.2", "https://host.example"}, {"0.1.1.0", "https://host.example"},
      {"0.3.0", "https://host.example"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sdk_version);
    // Each case rewrites the host file and builds a new context, so the stamp is loaded afresh.
    WriteHost({{"APIEndpoint", "https://host.example"}, {"SDKVersion", c.sdk_version}});
    auto context = InitPluginContext("wd-cli", env_, {});
    EXPECT_EQ(context->APIEndpoint(), c.want);
    // HasAPIEndpoint follows whichever endpoint APIEndpoint chose, so it holds in both branches.
    EXPECT_TRUE(context->HasAPIEndpoint());
  }

  WriteHost({{"APIEndpoint", ""}, {"SDKVersion", "0.3.0"}});
  // A current stamp with an empty host endpoint has no endpoint, even though the Cloud Foundry
  // file still names a target.
  EXPECT_FALSE(InitPluginContext("wd-cli", env_, {})->HasAPIEndpoint());
}

TEST_F(ContextTest, EnvironmentOverridesTraceAndColour) {
  WriteHost({{"Trace", "host-trace"}, {"ColorEnabled", "host-color"}});
  struct Case {
    const char* name;
    Vars vars;
    std::string want_trace;
    std::string want_color;
    std::string want_cli;
    std::string want_namespace;
  };
  // The NORVCLOUD_ variable wins over the HALVANE_ one, and an empty first variable falls through;
  // with neither set, Trace and ColorEnabled use the host file, while the name and namespace stay
  // empty.
  const Case cases[] = {
      {"nothing set: host file, no name", {}, "host-trace", "host-color", "", ""},
      {"first variables",
       {{"NORVCLOUD_TRACE", "true"}, {"HALVANE_TRACE", "false"}, {"NORVCLOUD_COLOR", "false"},
        {"HALVANE_COLOR", "true"}, {"NORVCLOUD_CLI", "nc"}, {"HALVANE_CLI", "hv"},
        {"NORVCLOUD_PLUGIN_NAMESPACE", "wd"}, {"HALVANE_PLUGIN_NAMESPACE", "old"}},
       "true", "false", "nc", "wd"},
      {"empty first variables fall through",
       {{"NORVCLOUD_TRACE", ""}, {"HALVANE_TRACE", "/tmp/trace.log"}, {"NORVCLOUD_COLOR", ""},
        {"HALVANE_COLOR", "true"}, {"NORVCLOUD_CLI", ""}, {"HALVANE_CLI", "hv"},
        {"NORVCLOUD_PLUGIN_NAMESPACE", ""}, {"HALVANE_PLUGIN_NAMESPACE", "old"}},
       "/tmp/trace.log", "true", "hv", "old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Vars vars = c.vars;
    // The case's variables replace the fixture's environment, so the config home must be added
    // again.
    vars["NORVCLOUD_CONFIG_HOME"] = tmp_.Path("cfg");
    // env lives on the stack for the whole iteration, as long as the context that refers to it.
    MapEnvironment env(vars);
    auto context = InitPluginContext("wd-cli", env, {});
    EXPECT_EQ(context->Trace(), c.want_trace);
    EXPECT_EQ(context->ColorEnabled(), c.want_color);
    EXPECT_EQ(context->CLIName(), c.want_cli);
    EXPECT_EQ(context->CommandNamespace(), c.want_namespace);
  }
}

TEST_F(ContextTest, ReadersPassTheHostFileThrough) {
  // UserEmail and IMSAccountID are checked against the token's payload, since no other member
  // holds them.
  WriteHost({{"IAMToken", kIAMToken},
             {"IAMRefreshToken", "refresh"},
             {"IAMEndpoint", "https://iam.example"},
             {"Account", {{"GUID", "a-1"}, {"Name", "Acme"}, {"Owner", "o@x"}}},
             {"CloudType", "public"},
             {"CloudName", "norv"},
             {"ConsoleEndpoint", "https://console.example"},
             {"ZURMEnvID", "z-1"},
             {"Locale", "fr_FR"},
             {"HTTPTimeout", 45},
             {"SSLDisabled", true},
             {"CheckCLIVersionDisabled", true}});
  auto context = InitPluginContext("wd-cli", env_, {});
  EXPECT_EQ(context->IAMToken(), kIAMToken);
  EXPECT_EQ(context->IAMRefreshToken(), "refresh");
  EXPECT_EQ(context->IAMEndpoint(), "https://iam.example");
  EXPECT_EQ(context->CurrentAccount(), (config::Account{"a-1", "Acme", "o@x"}));
  EXPECT_TRUE(context->HasTargetedAccount());
  EXPECT_EQ(context->CloudType(), "public");
  EXPECT_EQ(context->CloudName(), "norv");
  EXPECT_EQ(context->ConsoleEndpoint(), "https://console.example");
  EXPECT_EQ(context->ZURMEnvID(), "z-1");
  EXPECT_EQ(context->Locale(), "fr_FR");
  EXPECT_EQ(context->HTTPTimeout(), 45);
  EXPECT_TRUE(context->IsSSLDisabled());
  EXPECT_FALSE(context->VersionCheckEnabled());
  // An IAM token without a service ID counts as logged in, but not as logged in with a service ID.
  EXPECT_TRUE(context->IsLoggedIn());
  EXPECT_FALSE(context->IsLoggedInWithServiceID());
  EXPECT_EQ(context->UserEmail(), "ada@example.com");
  EXPECT_EQ(context->IMSAccountID(), "1234");
  EXPECT_FALSE(context->HasTargetedCF());
}

TEST_F(ContextTest, HostFileWithoutAccount) {
  WriteHost({{"Locale", "en_US"}});
  auto context = InitPluginContext("wd-cli", env_, {});
  // Without an Account member, the account is the default value and counts as untargeted; a
  // missing CheckCLIVersionDisabled leaves the version check on.
  EXPECT_EQ(context->CurrentAccount(), config::Account{});
  EXPECT_FALSE(context->HasTargetedAccount());
  EXPECT_TRUE(context->VersionCheckEnabled());
}

TEST_F(ContextTest, CloudFoundrySubContext) {
  // base64url of {"email":"cf@example.com","user_name":"cfuser","user_id":"u-7"}
  const std::string cf_token =
      "bearer h.eyJlbWFpbCI6ImNmQGV4YW1wbGUuY29tIiwidXNlcl9uYW1lIjoiY2Z1c2VyIiwidXNlcl9pZCI6InUtNyJ9.s";
  // The space has a GUID but no Name, which reads below as an empty name and an untargeted space,
  // while the organisation with both is targeted.
  WriteFile(CFPath(), nlohmann::json{{"ConfigVersion", 3},
                                     {"Target", "https://cf.example"},
                                     {"APIVersion", "2.1"},
                                     {"DopplerEndpoint", "wss://doppler"},
                                     {"UaaEndpoint", "https://uaa"},
                                     {"AccessToken", cf_token},
                                     {"RefreshToken", "cf-refresh"},
                                     {"OrganizationFields", {{"GUID", "o-1"}, {"Name", "org"}}},
                                     {"SpaceFields", {{"GUID", "s-1"}}}}
                          .dump());
  // An empty IAM token leaves the host context to answer from the Cloud Foundry state.
  WriteHost({{"IAMToken", ""}});
  auto context = InitPluginContext("wd-cli", env_, {});
  CFContext& cf = context->CF();
  EXPECT_EQ(cf.APIEndpoint(), "https://cf.example");
  EXPECT_EQ(cf.APIVersion(), "2.1");
  EXPECT_EQ(cf.CurrentOrganizationGUID(), "o-1");
  EXPECT_EQ(cf.CurrentOrganizationName(), "org");
  EXPECT_EQ(cf.CurrentSpaceGUID(), "s-1");
  EXPECT_EQ(cf.CurrentSpaceName(), "");
  EXPECT_EQ(cf.DopplerEndpoint(), "wss://doppler");
  EXPECT_TRUE(cf.HasAPIEndpoint());
  EXPECT_TRUE(cf.HasTargetedOrganization());
  EXPECT_FALSE(cf.HasTargetedSpace());
  EXPECT_TRUE(cf.IsLoggedIn());
  EXPECT_EQ(cf.UAAEndpoint(), "https://uaa");
  EXPECT_EQ(cf.UAAToken(), cf_token);
  EXPECT_EQ(cf.UAARefreshToken(), "cf-refresh");
  EXPECT_EQ(cf.UserEmail(), "cf@example.com");
  EXPECT_EQ(cf.UserGUID(), "u-7");
  EXPECT_EQ(cf.Username(), "cfuser");

  // Logged in through the Cloud Foundry token alone: no host token to send.
  EXPECT_TRUE(context->IsLoggedIn());
  EXPECT_EQ(context->IAMToken(), "");
  // With no IAM token, the host context's email comes from the Cloud Foundry token.
  EXPECT_EQ(context->UserEmail(), "cf@example.com");
  EXPECT_TRUE(context->HasTargetedPublicCF());

  // No UAA refresher was given, so the refresh fails with an error result rather than a throw.
  Result<std::string> refreshed = cf.RefreshUAAToken();
  ASSERT_FALSE(refreshed.ok());
  EXPECT_EQ(refreshed.error().Text(), "token refresh is not available");
}

TEST_F(ContextTest, RefreshStoresTheNewPairThroughTheRepository) {
  // "Custom" is a member the repository does not use; the saved file below shows it is kept.
  WriteHost({{"IAMToken", "Bearer old"}, {"IAMRefreshToken", "old"}, {"Custom", 1}});
  int calls = 0;
  // The refresher gets the context as PluginContext and must cast to pluginContext to reach
  // Repository(); its return value is what RefreshIAMToken returns.
  auto context = InitPluginContext("wd-cli", env_, [&](PluginContext& ctx) -> Result<std::string> {
    ++calls;
    EXPECT_EQ(ctx.IAMRefreshToken(), "old");
    dynamic_cast<pluginContext&>(ctx).Repository().SetIAMTokens("Bearer new", "new");
    return std::string("Bearer new");
  });
  Result<std::string> token = context->RefreshIAMToken();
  ASSERT_TRUE(token.ok());
  EXPECT_EQ(*token, "Bearer new");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(context->IAMToken(), "Bearer new");
  EXPECT_EQ(context->IAMRefreshToken(), "new");
  // The saved file lists members in name order with a two-space indent, unknown members included.
  EXPECT_EQ(ReadFile(HostPath()), "{\n  \"Custom\": 1,\n  \"IAMRefreshToken\": \"new\",\n  \"IAMToken\": \"Bearer new\"\n}");

  auto without = InitPluginContext("wd-cli", env_, {});
  Result<std::string> refused = without->RefreshIAMToken();
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().Text(), "token refresh is not available");
}

TEST_F(ContextTest, ConfigurationFailuresRaiseTheFault) {
  // A string where an integer belongs makes the host file fail to load; it is written raw, not
  // through WriteHost.
  WriteFile(HostPath(), R"({"HTTPTimeout": "soon"})");
  auto context = InitPluginContext("wd-cli", env_, {});
  // The fault surfaces at the first reader call, not at creation, carrying the handler's prefix,
  // the path and the decoding error.
  try {
    (void)context->Locale();
    ADD_FAILURE() << "no fault raised";
  } catch (const ConfigFault& fault) {
    EXPECT_EQ(std::string(fault.what()), "configuration error: cannot load " + HostPath() +
                                             ": cannot decode member \"HTTPTimeout\" as integer: got string");
  }
  EXPECT_EQ(ReadFile(HostPath()), R"({"HTTPTimeout": "soon"})");

  // A write that fails after a good load: the directory is gone by the time the token is stored.
  WriteHost({{"IAMToken", "Bearer old"}});
  auto writer = InitPluginContext("wd-cli", env_, [](PluginContext& ctx) -> Result<std::string> {
    dynamic_cast<pluginContext&>(ctx).Repository().SetIAMTokens("Bearer new", "new");
    return std::string("Bearer new");
  });
  // This read loads the file while its directory still exists, so only the later save fails.
  EXPECT_EQ(writer->IAMToken(), "Bearer old");
  // Removing the whole config directory leaves no place for the temporary file that the save
  // writes first.
  fs::remove_all(tmp_.Path("cfg"));
  try {
    (void)writer->RefreshIAMToken();
    ADD_FAILURE() << "no fault raised";
  } catch (const ConfigFault& fault) {
    // The save fault passes out through RefreshIAMToken, naming the temporary-file step that
    // failed.
    EXPECT_EQ(std::string(fault.what()),
              "configuration error: create temporary file for " + HostPath() + ": no such file or directory");
  }
  EXPECT_EQ(writer->IAMToken(), "Bearer new");  // the in-memory change stays
}

TEST_F(ContextTest, PluginStoreFaultCarriesTheLoadErrorAlone) {
  // A directory where the plug-in store file belongs makes the store's read fail.
  fs::create_directories(tmp_.Path("cfg/plugins/wd-cli/config.json"));
  auto context = InitPluginContext("wd-cli", env_, {});
  try {
    (void)context->PluginConfig().Get("k");
    ADD_FAILURE() << "no fault raised";
  } catch (const ConfigFault& fault) {
    // The file name is joined to the plug-in directory with the system's separator.
    const std::string file = (fs::path(tmp_.Path("cfg/plugins/wd-cli")) / "config.json").string();
    // The plug-in store's fault lacks the "configuration error:" prefix that the host repository's
    // handler adds.
    EXPECT_EQ(std::string(fault.what()), "read " + file + ": is a directory");
  }
}

}  // namespace
}  // namespace kit::plugin
