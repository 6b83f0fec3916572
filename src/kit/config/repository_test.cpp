// Tests of the host configuration repository over real files.
#include "kit/config/repository.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "kit/base/build_settings.hpp"
#include "kit/config/test_files.hpp"

namespace kit::config {
namespace {

namespace fs = std::filesystem;
using testing::Mode;
using testing::PosixFiles;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// The exact text the first load writes for a missing host file. It lists every typed member in
// order with its zero value, PluginRepos as null, and two-space indentation, and the tests compare
// it byte for byte.
const std::string kEmptyHostFile = R"({
  "APIEndpoint": "",
  "ConsoleEndpoint": "",
  "CloudType": "",
  "CloudName": "",
  "Region": "",
  "RegionID": "",
  "IAMEndpoint": "",
  "IAMToken": "",
  "IAMRefreshToken": "",
  "Account": {
    "GUID": "",
    "Name": "",
    "Owner": ""
  },
  "ResourceGroup": {
    "GUID": "",
    "Name": "",
    "State": "",
    "Default": false,
    "QuotaID": ""
  },
  "ZURMTargeted": false,
  "ZURMEnvID": "",
  "PluginRepos": null,
  "SSLDisabled": false,
  "Locale": "",
  "Trace": "",
  "ColorEnabled": "",
  "HTTPTimeout": 0,
  "CLIInfoEndpoint": "",
  "CheckCLIVersionDisabled": false,
  "UsageStatsDisabled": false,
  "SDKVersion": "",
  "UpdateCheckInterval": 0,
  "UpdateRetryCheckInterval": 0,
  "UpdateNotificationInterval": 0
})";

// A function rather than a constant because it splices build constants into the text. It expects
// the same UAA client and community repository that NewCoreConfigFromPersistor puts in the Cloud
// Foundry defaults.
std::string EmptyCFFile() {
  return std::string(R"({
  "ConfigVersion": 3,
  "Target": "",
  "APIVersion": "",
  "AuthorizationEndpoint": "",
  "LoggregatorEndpoint": "",
  "DopplerEndpoint": "",
  "UaaEndpoint": "",
  "RoutingAPIEndpoint": "",
  "AccessToken": "",
  "RefreshToken": "",
  "UAAOAuthClient": ")") +
         build::kCFUAAClientID + R"(",
  "UAAOAuthClientSecret": "",
  "SSHOAuthClient": "",
  "OrganizationFields": {
    "GUID": "",
    "Name": "",
    "QuotaDefinition": {
      "name": "",
      "memory_limit": 0,
      "instance_memory_limit": 0,
      "total_routes": 0,
      "total_services": 0,
      "non_basic_services_allowed": false,
      "app_instance_limit": 0
    }
  },
  "SpaceFields": {
    "GUID": "",
    "Name": "",
    "AllowSSH": false
  },
  "SSLDisabled": false,
  "AsyncTimeout": 0,
  "Trace": "",
  "ColorEnabled": "",
  "Locale": "",
  "PluginRepos": [
    {
      "Name": "CF-Community",
      "URL": ")" + build::kCFPluginRepoURL +
         R"("
    }
  ],
  "MinCLIVersion": "",
  "MinRecommendedCLIVersion": ""
})";
}

// base64url of {"email":"cf@example.com","user_name":"cfuser","user_id":"u-7"}
const std::string kCFToken =
    "bearer h.eyJlbWFpbCI6ImNmQGV4YW1wbGUuY29tIiwidXNlcl9uYW1lIjoiY2Z1c2VyIiwidXNlcl9pZCI6InUtNyJ9.s";
// base64url of {"iam_id":"NCid-9","email":"ada@example.com","sub":"ada-sub","sub_type":"ServiceId",
// "account":{"bss":"b-1","ims":"1234","valid":true}}
const std::string kIAMToken =
    "Bearer h.eyJpYW1faWQiOiJOQ2lkLTkiLCJlbWFpbCI6ImFkYUBleGFtcGxlLmNvbSIsInN1YiI6ImFkYS1zdWIiLCJzdWJfdHlwZSI6"
    "IlNlcnZpY2VJZCIsImFjY291bnQiOnsiYnNzIjoiYi0xIiwiaW1zIjoiMTIzNCIsInZhbGlkIjp0cnVlfX0.s";
// base64url of {"sub":"svc-sub"}
const std::string kIAMTokenWithoutEmail = "Bearer h.eyJzdWIiOiJzdmMtc3ViIn0.s";

// Each test gets its own temporary directory. The environment points NORVCLOUD_CONFIG_HOME at
// tmp/cfg, and the handler records error texts so that tests can assert exact messages.
class RepositoryTest : public ::testing::Test {
 protected:
  // tmp_ is declared before env_, so it already exists when this initialiser calls tmp_.Path.
  RepositoryTest()
      : env_(std::map<std::string, std::string, std::less<>>{{"NORVCLOUD_CONFIG_HOME", tmp_.Path("cfg")}}) {}

  // Each call builds a new repository over the same files. Because a repository reads each file
  // only once, a new one is the way to observe what an earlier one wrote.
  std::unique_ptr<ReadWriter> NewRepository() {
    return NewCoreConfig(env_, [this](const Error& e) { errors_.push_back(e.Text()); });
  }
  std::string HostPath() const { return tmp_.Path("cfg/config.json"); }
  std::string CFPath() const { return tmp_.Path("cfg/.cf/config.json"); }

  TempDir tmp_;
  MapEnvironment env_;
  std::vector<std::string> errors_;
};

// The file appears only on the first read. The mode checks run only where POSIX permissions exist.
TEST_F(RepositoryTest, FirstReadCreatesTheEmptyHostFile) {
  auto repo = NewRepository();
  EXPECT_FALSE(fs::exists(HostPath()));  // creation reads nothing
  EXPECT_EQ(repo->Locale(), "");
  EXPECT_EQ(ReadFile(HostPath()), kEmptyHostFile);
  if (PosixFiles()) {
    EXPECT_EQ(Mode(tmp_.Path("cfg")), 0700);
    EXPECT_EQ(Mode(HostPath()), 0600);
  }
  EXPECT_FALSE(fs::exists(CFPath()));  // the Cloud Foundry store loads on its own first use
  EXPECT_EQ(errors_, std::vector<std::string>{});
}

TEST_F(RepositoryTest, FirstCloudFoundryReadCreatesItsFileWithDefaults) {
  auto repo = NewRepository();
  // With no host token, IsLoggedIn falls through to the Cloud Foundry store, whose first load
  // writes its file with the defaults.
  EXPECT_FALSE(repo->IsLoggedIn());
  EXPECT_EQ(ReadFile(CFPath()), EmptyCFFile());
  if (PosixFiles()) {
    EXPECT_EQ(Mode(tmp_.Path("cfg/.cf")), 0700);
    EXPECT_EQ(Mode(CFPath()), 0600);
  }
  EXPECT_EQ(repo->CFConfig().PluginRepos(), (std::vector<PluginRepo>{{"CF-Community", build::kCFPluginRepoURL}}));
  EXPECT_EQ(errors_, std::vector<std::string>{});
}

// The file exists before construction, so the community repository is not added. UAAOAuthClient
// still reads as the kit's client because the file lacks that member.
TEST_F(RepositoryTest, ExistingCloudFoundryFileGetsNoDefaultRepository) {
  WriteFile(CFPath(), R"({"ConfigVersion": 3, "Target": "https://cf.example"})");
  auto repo = NewRepository();
  EXPECT_EQ(repo->CFConfig().APIEndpoint(), "https://cf.example");
  EXPECT_EQ(repo->CFConfig().PluginRepos(), std::vector<PluginRepo>{});
  EXPECT_EQ(repo->CFConfig().UAAOAuthClient(), build::kCFUAAClientID);
}

TEST_F(RepositoryTest, RawWriteKeepsEveryMemberAndTypedWriteDropsUnknownOnes) {
  // Lower-case keys such as "apiendpoint", "iamtoken" and "guid" still decode into the typed
  // members, as the getters below show.
  WriteFile(HostPath(), R"({"apiendpoint": "https://api.example", "iamtoken": "Bearer old",
    "Account": {"guid": "g-1", "Name": "Acme", "Owner": "o@x"}, "HTTPTimeout": 30,
    "PluginRepos": [{"Name": "r", "URL": "https://r"}],
    "Unknown": {"keep": [1.0, 1e21, 12345678901234567890, "<&>", "caf\u00e9"]}, "SDKVersion": "0.1.0"})");
  auto repo = NewRepository();
  EXPECT_EQ(repo->APIEndpoint(), "https://api.example");
  EXPECT_EQ(repo->IAMToken(), "Bearer old");
  EXPECT_EQ(repo->CurrentAccount(), (Account{"g-1", "Acme", "o@x"}));
  EXPECT_EQ(repo->HTTPTimeout(), 30);
  // "R" finds "r" because names match without regard to letter case.
  EXPECT_EQ(repo->PluginRepo("R"), std::optional<PluginRepo>(PluginRepo{"r", "https://r"}));
  EXPECT_EQ(repo->PluginRepo("s"), std::nullopt);

  // This raw write keeps every member and its key spelling and sorts keys. It escapes <, & and >,
  // prints 1.0 as 1 and 1e21 as 1e+21, and keeps the large integer whole.
  repo->SetIAMToken("Bearer <new>&");
  EXPECT_EQ(ReadFile(HostPath()), R"({
  "Account": {
    "Name": "Acme",
    "Owner": "o@x",
    "guid": "g-1"
  },
  "HTTPTimeout": 30,
  "IAMToken": "Bearer \u003cnew\u003e\u0026",
  "PluginRepos": [
    {
      "Name": "r",
      "URL": "https://r"
    }
  ],
  "SDKVersion": "0.1.0",
  "Unknown": {
    "keep": [
      1,
      1e+21,
      12345678901234567890,
      "\u003c\u0026\u003e",
      "café"
    ]
  },
  "apiendpoint": "https://api.example"
})");
  EXPECT_EQ(repo->IAMToken(), "Bearer <new>&");
  EXPECT_EQ(repo->SDKVersion(), "0.1.0");

  // This typed write rewrites the file in member order with canonical names, drops "Unknown" and
  // stamps SDKVersion "0.3.0".
  repo->SetLocale("de_DE");
  EXPECT_EQ(ReadFile(HostPath()), R"({
  "APIEndpoint": "https://api.example",
  "ConsoleEndpoint": "",
  "CloudType": "",
  "CloudName": "",
  "Region": "",
  "RegionID": "",
  "IAMEndpoint": "",
  "IAMToken": "Bearer \u003cnew\u003e\u0026",
  "IAMRefreshToken": "",
  "Account": {
    "GUID": "g-1",
    "Name": "Acme",
    "Owner": "o@x"
  },
  "ResourceGroup": {
    "GUID": "",
    "Name": "",
    "State": "",
    "Default": false,
    "QuotaID": ""
  },
  "ZURMTargeted": false,
  "ZURMEnvID": "",
  "PluginRepos": [
    {
      "Name": "r",
      "URL": "https://r"
    }
  ],
  "SSLDisabled": false,
  "Locale": "de_DE",
  "Trace": "",
  "ColorEnabled": "",
  "HTTPTimeout": 30,
  "CLIInfoEndpoint": "",
  "CheckCLIVersionDisabled": false,
  "UsageStatsDisabled": false,
  "SDKVersion": "0.3.0",
  "UpdateCheckInterval": 0,
  "UpdateRetryCheckInterval": 0,
  "UpdateNotificationInterval": 0
})");
  EXPECT_EQ(repo->SDKVersion(), "0.3.0");
  EXPECT_EQ(repo->CFConfig().Locale(), "de_DE");  // the locale goes to both files

  // The typed write rebuilt the member map: a later token write keeps only the typed members.
  repo->SetIAMRefreshToken("r2");
  // After the typed write, the raw member map holds only typed members, so even a raw token write
  // no longer brings "Unknown" back.
  EXPECT_EQ(ReadFile(HostPath()).find("Unknown"), std::string::npos);
  EXPECT_EQ(errors_, std::vector<std::string>{});
}

// On a fresh file the raw member map is empty, so the token writes store just the two tokens. A
// reload therefore sees an empty SDKVersion.
TEST_F(RepositoryTest, TokenWritesOnAFreshFileHoldOnlyTheTokens) {
  auto repo = NewRepository();
  repo->SetIAMToken("Bearer t");
  repo->SetIAMRefreshToken("r");
  EXPECT_EQ(ReadFile(HostPath()), "{\n  \"IAMRefreshToken\": \"r\",\n  \"IAMToken\": \"Bearer t\"\n}");

  auto reloaded = NewRepository();
  EXPECT_EQ(reloaded->IAMToken(), "Bearer t");
  EXPECT_EQ(reloaded->IAMRefreshToken(), "r");
  EXPECT_EQ(reloaded->SDKVersion(), "");
}

// One write replaces both tokens and keeps the unrelated Locale member.
TEST_F(RepositoryTest, SetIAMTokensStoresThePairInOneWrite) {
  WriteFile(HostPath(), R"({"IAMToken": "Bearer old", "IAMRefreshToken": "old", "Locale": "fr_FR"})");
  auto repo = NewRepository();
  repo->SetIAMTokens("Bearer new", "new-refresh");
  EXPECT_EQ(ReadFile(HostPath()),
            "{\n  \"IAMRefreshToken\": \"new-refresh\",\n  \"IAMToken\": \"Bearer new\",\n  \"Locale\": \"fr_FR\"\n}");
  EXPECT_EQ(repo->IAMToken(), "Bearer new");
  EXPECT_EQ(repo->IAMRefreshToken(), "new-refresh");
}

// Every malformed or mistyped file gives defaults to the readers and exactly one load error. Each
// later write repeats that error instead of saving, and the file keeps its bytes.
TEST_F(RepositoryTest, AFileThatDoesNotDecodeIsNeverOverwritten) {
  struct Case {
    const char* name;
    std::string content;
    std::string want_reason;  // after "cannot load <path>: "
  };
  // A parse error names the line, the column and the kind of fault, and quotes nothing of the file:
  // the text it stopped in may be a token.
  const Case cases[] = {
      {"truncated", R"({"Locale": "de)",
       "invalid JSON: parse error at line 1, column 15: syntax error while parsing value - invalid string: missing "
       "closing quote"},
      {"a token cut by a line feed", "{\n  \"IAMToken\": \"Bearer eyJhbGciOi.c2VjcmV0\n}",
       "invalid JSON: parse error at line 2, column 42: syntax error while parsing value - invalid string: control "
       "character U+000A (LF) must be escaped to \\u000A or \\n"},
      {"a refresh token at the end of the file", R"({"IAMRefreshToken": "r3fr3sh)",
       "invalid JSON: parse error at line 1, column 29: syntax error while parsing value - invalid string: missing "
       "closing quote"},
      {"a bad literal after a token", R"({"IAMToken": "Bearer t0k", "Locale": en})",
       "invalid JSON: parse error at line 1, column 38: syntax error while parsing value - invalid literal"},
      {"a missing colon", "{\"IAMToken\" \"Bearer t0k\"}",
       "invalid JSON: parse error at line 1, column 24: syntax error while parsing object separator - unexpected "
       "string literal; expected ':'"},
      {"number overflow", R"({"HTTPTimeout": 1e999})", "invalid JSON: parse error at line 1, column 21: number overflow"},
      {"not an object", "[1, 2]", "cannot decode as object: got array"},
      {"blank", "  \n",
       "invalid JSON: parse error at line 2, column 1: syntax error while parsing value - unexpected end of input; "
       "expected '[', '{', or a literal"},
      {"text for an integer", R"({"HTTPTimeout": "30"})", R"(cannot decode member "HTTPTimeout" as integer: got string)"},
      {"fraction for an integer", R"({"HTTPTimeout": 1.5})", R"(cannot decode member "HTTPTimeout" as integer: got number)"},
      {"number for a boolean", R"({"SSLDisabled": 1})", R"(cannot decode member "SSLDisabled" as boolean: got number)"},
      {"text for an object", R"({"Account": "acme"})", R"(cannot decode member "Account" as object: got string)"},
      {"wrong type inside an object", R"({"Account": {"Name": 7}})", R"(cannot decode member "Name" as string: got number)"},
      {"object for a list", R"({"PluginRepos": {}})", R"(cannot decode member "PluginRepos" as array: got object)"},
      {"invalid UTF-8", "{\"Locale\": \"\xff\"}",
       "invalid JSON: parse error at line 1, column 13: syntax error while parsing value - invalid string: ill-formed "
       "UTF-8 byte"},
      {"absurd nesting", "{\"x\": " + std::string(600, '[') + std::string(600, ']') + "}",
       "invalid JSON: nested deeper than 512 levels"},
  };
  // errors_ is cleared and a new repository is made for each case, so every load starts from the
  // newly written content.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(HostPath(), c.content);
    errors_.clear();
    auto repo = NewRepository();
    EXPECT_EQ(repo->Locale(), "");
    EXPECT_EQ(repo->HTTPTimeout(), 0);
    // ASSERT stops this case before errors_[0] is read if the count is wrong.
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_EQ(errors_[0], "cannot load " + HostPath() + ": " + c.want_reason);
    // Writes report the load failure again and leave the file as it is.
    repo->SetIAMToken("Bearer x");
    repo->SetLocale("en_US");
    EXPECT_EQ(ReadFile(HostPath()), c.content);
    // One report from the load plus one from each of the two writes makes three.
    EXPECT_EQ(errors_.size(), 3u);
    EXPECT_EQ(errors_.back(), errors_[0]);
  }
}

// A directory where the host file should be gives a read error. The directory is neither removed
// nor replaced.
TEST_F(RepositoryTest, UnreadableFileGoesToTheHandler) {
  fs::create_directories(HostPath());
  auto repo = NewRepository();
  EXPECT_EQ(repo->IAMToken(), "");
  EXPECT_EQ(errors_, std::vector<std::string>{"read " + HostPath() + ": is a directory"});
  EXPECT_TRUE(fs::is_directory(HostPath()));
}

// The handler throws on the first read. The failed load still counts as done, so the next read
// returns the default without loading or reporting again.
TEST_F(RepositoryTest, HandlerMayUnwindAndTheFileIsLoadedOnlyOnce) {
  WriteFile(HostPath(), "{");
  auto repo = NewCoreConfig(env_, [](const Error& e) { throw std::runtime_error(e.Text()); });
  EXPECT_THROW(repo->Locale(), std::runtime_error);
  EXPECT_EQ(repo->Locale(), "");  // no second load, no second report
}

// Each case uses its own directory and writes a host file that holds only IAMToken, empty in three
// of the cases. A Cloud Foundry file is written only when one is given.
TEST_F(RepositoryTest, LoginRule) {
  struct Case {
    const char* name;
    std::string iam_token;
    std::optional<std::string> cf_file;
    bool want_logged_in;
    bool want_cf_file_after;
  };
  const Case cases[] = {
      {"host token alone, Cloud Foundry store untouched", "Bearer x", std::nullopt, true, false},
      {"Cloud Foundry token", "", R"({"ConfigVersion": 3, "AccessToken": "bearer y"})", true, true},
      {"Cloud Foundry file of version 2", "", R"({"ConfigVersion": 2, "AccessToken": "bearer y"})", false, true},
      {"no token anywhere creates the Cloud Foundry file", "", std::nullopt, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    MapEnvironment env(std::map<std::string, std::string, std::less<>>{{"NORVCLOUD_CONFIG_HOME", dir.path().string()}});
    WriteFile(dir.Path("config.json"), nlohmann::json{{"IAMToken", c.iam_token}}.dump());
    if (c.cf_file) WriteFile(dir.Path(".cf/config.json"), *c.cf_file);
    // Any error in these cases fails the test, since all of them must load cleanly.
    auto repo = NewCoreConfig(env, [](const Error& e) { ADD_FAILURE() << e.Text(); });
    EXPECT_EQ(repo->IsLoggedIn(), c.want_logged_in);
    EXPECT_EQ(repo->IAMToken(), c.iam_token);
    // In the first case the host token answers IsLoggedIn, so the Cloud Foundry file is never
    // created. In the other cases that store loads, and a missing file gets created.
    EXPECT_EQ(fs::exists(dir.Path(".cf/config.json")), c.want_cf_file_after);
  }
}

// A ConfigVersion other than 3 is not an error. Every member reads as empty, even UAAOAuthClient,
// which then loses its default, and the file is left byte for byte.
TEST_F(RepositoryTest, CloudFoundryFileOfAnotherVersionReadsAsEmpty) {
  const std::string content = R"({"ConfigVersion": 2, "Target": "https://cf.example", "APIVersion": "2.1",
    "AccessToken": ")" + kCFToken + R"(", "UAAOAuthClient": "mine", "OrganizationFields": {"GUID": "o", "Name": "org"}})";
  WriteFile(CFPath(), content);
  auto repo = NewRepository();
  CFReadWriter& cf = repo->CFConfig();
  EXPECT_EQ(cf.APIEndpoint(), "");
  EXPECT_EQ(cf.APIVersion(), "");
  EXPECT_EQ(cf.UAAToken(), "");
  EXPECT_EQ(cf.UAAOAuthClient(), "");
  EXPECT_EQ(cf.CurrentOrganization(), CFOrganizationFields{});
  EXPECT_FALSE(cf.HasAPIEndpoint());
  EXPECT_FALSE(repo->HasTargetedCF());
  EXPECT_EQ(repo->UserEmail(), "");
  EXPECT_EQ(ReadFile(CFPath()), content);
  EXPECT_EQ(errors_, std::vector<std::string>{});
}

// A raw Cloud Foundry token write keeps the members it does not know, sorts keys at every level
// and writes the tokens under AccessToken and RefreshToken.
TEST_F(RepositoryTest, CloudFoundryTokenWritesKeepMembersAndStampTheVersion) {
  WriteFile(CFPath(), R"({"ConfigVersion": 3, "Target": "https://cf.example", "Extra": {"b": 2, "a": 1}})");
  auto repo = NewRepository();
  repo->CFConfig().SetUAATokens("bearer new", "refresh");
  EXPECT_EQ(ReadFile(CFPath()), R"({
  "AccessToken": "bearer new",
  "ConfigVersion": 3,
  "Extra": {
    "a": 1,
    "b": 2
  },
  "RefreshToken": "refresh",
  "Target": "https://cf.example"
})");

  // On a file that the first load created, the raw member map is empty; the version is still written
  // so that the token can be read back.
  TempDir other;
  MapEnvironment env(std::map<std::string, std::string, std::less<>>{{"NORVCLOUD_CONFIG_HOME", other.path().string()}});
  // This is a separate directory with no files, so the Cloud Foundry store's first load creates
  // its file.
  auto fresh = NewCoreConfig(env, {});
  fresh->CFConfig().SetUAAToken(kCFToken);
  EXPECT_EQ(ReadFile(other.Path(".cf/config.json")),
            "{\n  \"AccessToken\": \"" + kCFToken + "\",\n  \"ConfigVersion\": 3\n}");
  // A new repository reads the token back only because ConfigVersion 3 was written with it.
  EXPECT_TRUE(NewCoreConfig(env, {})->IsLoggedIn());
}

// ResourceGroup omits State and QuotaID, which read as empty strings. The missing Account reads as
// an empty record, so no account is targeted. ZURMTargeted plus a Cloud Foundry target makes ZURM
// targeted and public Cloud Foundry not.
TEST_F(RepositoryTest, DerivedReaders) {
  WriteFile(HostPath(), nlohmann::json{{"IAMToken", kIAMToken},
                                       {"Region", "eu-de"},
                                       {"RegionID", "mccp-eu-de"},
                                       {"ResourceGroup", {{"GUID", "rg-1"}, {"Name", "default"}, {"Default", true}}},
                                       {"ZURMTargeted", true},
                                       {"SSLDisabled", true},
                                       {"CheckCLIVersionDisabled", true},
                                       {"UpdateCheckInterval", 3600000000000}}
                            .dump());
  WriteFile(CFPath(), R"({"ConfigVersion": 3, "Target": "https://cf.example", "APIVersion": "2.1",
    "AccessToken": ")" + kCFToken + R"("})");
  auto repo = NewRepository();
  EXPECT_EQ(repo->CurrentRegion(), (Region{"mccp-eu-de", "eu-de"}));
  EXPECT_TRUE(repo->HasTargetedRegion());
  EXPECT_EQ(repo->CurrentResourceGroup(), (ResourceGroup{"rg-1", "default", "", true, ""}));
  EXPECT_TRUE(repo->HasTargetedResourceGroup());
  EXPECT_FALSE(repo->HasTargetedAccount());
  EXPECT_EQ(repo->CurrentAccount(), Account{});
  EXPECT_TRUE(repo->HasTargetedCF());
  EXPECT_TRUE(repo->HasTargetedZURM());
  EXPECT_FALSE(repo->HasTargetedPublicCF());
  EXPECT_TRUE(repo->IsSSLDisabled());
  EXPECT_TRUE(repo->CheckCLIVersionDisabled());
  // 3600000000000 nanoseconds is exactly one hour.
  EXPECT_EQ(repo->UpdateCheckInterval(), std::chrono::hours(1));
  EXPECT_EQ(repo->IAMID(), "NCid-9");
  EXPECT_EQ(repo->IMSAccountID(), "1234");
  EXPECT_EQ(repo->UserEmail(), "ada@example.com");
  EXPECT_EQ(repo->UserDisplayText(), "ada@example.com");
  EXPECT_TRUE(repo->IsLoggedInWithServiceID());
  EXPECT_EQ(repo->CFConfig().Username(), "cfuser");
  EXPECT_EQ(repo->CFConfig().UserGUID(), "u-7");
}

// Every case has the same Cloud Foundry token. Only the host IAM token varies, so the e-mail comes
// from Cloud Foundry whenever the host token gives none.
TEST_F(RepositoryTest, UserEmailFallsBackToTheCloudFoundryToken) {
  struct Case {
    const char* name;
    std::string iam_token;
    std::string want_email;
    std::string want_display;
  };
  const Case cases[] = {
      {"host token without e-mail", kIAMTokenWithoutEmail, "cf@example.com", "svc-sub"},
      {"host token of two parts", "Bearer h.eyJlbWFpbCI6ImFAYiJ9", "cf@example.com", ""},
      {"no host token", "", "cf@example.com", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    MapEnvironment env(std::map<std::string, std::string, std::less<>>{{"NORVCLOUD_CONFIG_HOME", dir.path().string()}});
    WriteFile(dir.Path("config.json"), nlohmann::json{{"IAMToken", c.iam_token}}.dump());
    WriteFile(dir.Path(".cf/config.json"), R"({"ConfigVersion": 3, "AccessToken": ")" + kCFToken + R"("})");
    auto repo = NewCoreConfig(env, {});
    EXPECT_EQ(repo->UserEmail(), c.want_email);
    EXPECT_EQ(repo->UserDisplayText(), c.want_display);
    // No case carries a ServiceId subject type, so this is false for all of them.
    EXPECT_FALSE(repo->IsLoggedInWithServiceID());
  }
}

// Both files start fully targeted and logged in. After UnsetAPI and ClearSession, a fresh
// repository sees every targeting and session member cleared in both files, while Locale survives.
TEST_F(RepositoryTest, UnsetAPIAndClearSessionReachBothFiles) {
  WriteFile(HostPath(), nlohmann::json{{"APIEndpoint", "https://api.example"}, {"Region", "eu-de"},
                                       {"RegionID", "r"}, {"ConsoleEndpoint", "c"}, {"IAMEndpoint", "i"},
                                       {"CloudName", "n"}, {"CloudType", "public"}, {"ZURMEnvID", "z"},
                                       {"ZURMTargeted", true}, {"IAMToken", "Bearer t"}, {"IAMRefreshToken", "r"},
                                       {"Account", {{"GUID", "g"}}}, {"ResourceGroup", {{"GUID", "rg"}}},
                                       {"Locale", "it_IT"}}
                            .dump());
  WriteFile(CFPath(), R"({"ConfigVersion": 3, "Target": "t", "APIVersion": "v", "UaaEndpoint": "u",
    "AccessToken": "a", "RefreshToken": "r", "SpaceFields": {"GUID": "s", "Name": "n"}})");
  auto repo = NewRepository();
  repo->UnsetAPI();
  repo->ClearSession();

  auto reloaded = NewRepository();
  EXPECT_EQ(reloaded->APIEndpoint(), "");
  EXPECT_EQ(reloaded->CurrentRegion(), Region{});
  EXPECT_EQ(reloaded->ConsoleEndpoint(), "");
  EXPECT_EQ(reloaded->IAMEndpoint(), "");
  EXPECT_EQ(reloaded->CloudName(), "");
  EXPECT_EQ(reloaded->CloudType(), "");
  EXPECT_EQ(reloaded->ZURMEnvID(), "");
  EXPECT_FALSE(reloaded->HasTargetedZURM());
  EXPECT_EQ(reloaded->IAMToken(), "");
  EXPECT_EQ(reloaded->IAMRefreshToken(), "");
  EXPECT_EQ(reloaded->CurrentAccount(), Account{});
  EXPECT_EQ(reloaded->CurrentResourceGroup(), ResourceGroup{});
  EXPECT_EQ(reloaded->Locale(), "it_IT");
  EXPECT_EQ(reloaded->CFConfig().APIEndpoint(), "");
  EXPECT_EQ(reloaded->CFConfig().UAAEndpoint(), "");
  EXPECT_EQ(reloaded->CFConfig().UAAToken(), "");
  EXPECT_EQ(reloaded->CFConfig().CurrentSpace(), CFSpaceFields{});
  EXPECT_FALSE(reloaded->IsLoggedIn());
  EXPECT_EQ(errors_, std::vector<std::string>{});
}

// "one" removes "One" without regard to case, and removing an absent name changes nothing. A new
// repository confirms that only "Two" was saved.
TEST_F(RepositoryTest, PluginRepositoriesAddAndRemoveWithoutRegardToCase) {
  auto repo = NewRepository();
  repo->SetPluginRepo({"One", "https://one"});
  repo->SetPluginRepo({"Two", "https://two"});
  repo->UnsetPluginRepo("one");
  repo->UnsetPluginRepo("absent");
  EXPECT_EQ(NewRepository()->PluginRepos(), (std::vector<PluginRepo>{{"Two", "https://two"}}));
}

// The second write to the file goes unseen, because the repository loaded it once and keeps the
// loaded values.
TEST_F(RepositoryTest, TheFileIsNeverReadAgain) {
  WriteFile(HostPath(), R"({"Locale": "ja_JP"})");
  auto repo = NewRepository();
  EXPECT_EQ(repo->Locale(), "ja_JP");
  WriteFile(HostPath(), R"({"Locale": "ko_KR"})");
  EXPECT_EQ(repo->Locale(), "ja_JP");
}

// A persistor in memory that counts its calls and can be told to fail saving.
class FakePersistor : public Persistor {
 public:
  // The counters are atomic because the concurrency test calls the persistor from several threads.
  // An empty content means no file, and save_failure, when non-empty, makes every Save fail with
  // that text.
  struct State {
    std::optional<std::string> content;
    std::atomic<int> loads{0};
    std::atomic<int> saves{0};
    std::string save_failure;
  };
  explicit FakePersistor(std::shared_ptr<State> state) : state_(std::move(state)) {}
  bool Exists() const override { return state_->content.has_value(); }
  Status Load(DataInterface& data) override {
    ++state_->loads;
    // A missing or empty content is treated as a new file and saved from the data's current
    // values, as a first load on disk does.
    if (!state_->content || state_->content->empty()) return Save(data);
    return data.Unmarshal(*state_->content);
  }
  Status Save(const DataInterface& data) override {
    ++state_->saves;
    // A failing save returns before content changes, so the stored text stays as it was.
    if (!state_->save_failure.empty()) return Errorf(state_->save_failure);
    ASSIGN_OR_RETURN(state_->content, data.Marshal());
    return {};
  }

 private:
  std::shared_ptr<State> state_;
};

// 8 threads run 50 iterations each, so 400 checks must all see the loaded values. SetIAMTokens
// runs at k = 0, 10, 20, 30 and 40, which is 5 times per thread and 40 in all. Loading existing
// content saves nothing, so only these 40 saves count. The host token is non-empty, so the Cloud
// Foundry store never loads.
TEST(RepositoryFakeTest, ConcurrentFirstReadsLoadOnce) {
  auto hv = std::make_shared<FakePersistor::State>();
  hv->content = R"({"Locale": "pt_BR", "IAMToken": "Bearer t"})";
  auto cf = std::make_shared<FakePersistor::State>();
  auto repo = NewCoreConfigFromPersistor(std::make_unique<FakePersistor>(cf), std::make_unique<FakePersistor>(hv), {});
  std::vector<std::thread> threads;
  std::atomic<int> right{0};
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      for (int k = 0; k < 50; ++k) {
        if (repo->Locale() == "pt_BR" && repo->IsLoggedIn()) ++right;
        if (k % 10 == 0) repo->SetIAMTokens("Bearer t", "r");
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(right.load(), 400);
  EXPECT_EQ(hv->loads.load(), 1);
  EXPECT_EQ(hv->saves.load(), 40);
  EXPECT_EQ(cf->loads.load(), 0);
}

// Each write reports the save failure, yet the in-memory change stays and the readers return it.
// The persisted text keeps its original value.
TEST(RepositoryFakeTest, FailedWriteGoesToTheHandlerAndTheChangeStays) {
  auto hv = std::make_shared<FakePersistor::State>();
  hv->content = R"({"CloudType": "dedicated"})";
  hv->save_failure = "disk full";
  auto cf = std::make_shared<FakePersistor::State>();
  std::vector<std::string> errors;
  auto repo = NewCoreConfigFromPersistor(std::make_unique<FakePersistor>(cf), std::make_unique<FakePersistor>(hv),
                                         [&](const Error& e) { errors.push_back(e.Text()); });
  repo->SetCloudType("public");
  repo->SetIAMToken("Bearer t");
  EXPECT_EQ(repo->CloudType(), "public");
  EXPECT_EQ(repo->IAMToken(), "Bearer t");
  EXPECT_EQ(errors, (std::vector<std::string>{"disk full", "disk full"}));
  EXPECT_EQ(*hv->content, R"({"CloudType": "dedicated"})");
}

}  // namespace
}  // namespace kit::config
