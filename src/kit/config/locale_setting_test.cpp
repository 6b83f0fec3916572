// Tests of the host's Locale setting read on its own.
#include "kit/config/locale_setting.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.hpp"

namespace kit::config {
namespace {

using wd::testing::TempDir;
using wd::testing::WriteFile;

TEST(ReadLocaleSetting, TakesTheTopLevelTextOnly) {
  struct Case {
    const char* name;
    const char* file;
    const char* expected;
  };
  // Nested "Locale" keys and array strings are ignored. Malformed text, trailing bytes and invalid
  // UTF-8 all fail the parse, so a "Locale" already seen is thrown away. The empty file goes
  // through the repository load instead of the scan.
  const Case cases[] = {
      {"typed record", R"({"APIEndpoint": "", "Locale": "de_DE", "Trace": ""})", "de_DE"},
      {"empty setting", R"({"Locale": ""})", ""},
      {"nested member is not the setting", R"({"Account": {"Locale": "fr_FR"}, "Trace": ""})", ""},
      {"nested before the setting", R"({"A": [{"Locale": "x"}, "Locale"], "Locale": "ja_JP"})", "ja_JP"},
      {"not a text", R"({"Locale": 5})", ""},
      {"object value", R"({"Locale": {"Name": "it_IT"}})", ""},
      {"top level array", R"(["Locale", "de_DE"])", ""},
      {"malformed", R"({"Locale": "de_DE")", ""},
      {"trailing bytes", R"({"Locale": "de_DE"} x)", ""},
      {"invalid UTF-8", "{\"Locale\": \"de\xff\"}", ""},
      {"empty file", "", ""},
      {"escaped text", R"({"Locale": "zh_Han\u0073"})", "zh_Hans"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteFile(dir.Path("config.json"), c.file);
    kit::MapEnvironment env({{"NORVCLOUD_CONFIG_HOME", dir.Path().string()}});
    EXPECT_EQ(ReadLocaleSetting(env), c.expected) << c.name;
  }
}

TEST(ReadLocaleSetting, MissingOrEmptyFileIsCreatedAsEveryStartDoes) {
  // Both a missing home directory and an empty file take the load path, so each run checks that
  // the written file has an empty "Locale" member.
  for (bool empty_file : {false, true}) {
    TempDir dir;
    std::string home = dir.Path("home");
    if (empty_file) {
      std::filesystem::create_directory(home);
      WriteFile(home + "/config.json", "");
    }
    kit::MapEnvironment env({{"NORVCLOUD_CONFIG_HOME", home}});
    EXPECT_EQ(ReadLocaleSetting(env), "");
    // value_or("") makes a file that cannot be read fail the find instead of throwing.
    EXPECT_NE(wd::testing::ReadFile(home + "/config.json").value_or("").find("\"Locale\": \"\""), std::string::npos)
        << empty_file;
  }
}

TEST(ReadLocaleSetting, UnreadableFileCountsAsNoSettingAndStaysAsItIs) {
  TempDir dir;
  // A directory at the file's path makes the read fail with a code other than ENOENT, so the test
  // expects empty text and no attempt to create the file.
  std::filesystem::create_directory(dir.Path("config.json"));
  kit::MapEnvironment env({{"NORVCLOUD_CONFIG_HOME", dir.Path().string()}});
  EXPECT_EQ(ReadLocaleSetting(env), "");
  EXPECT_TRUE(std::filesystem::is_directory(dir.Path("config.json")));
}

TEST(ReadLocaleSetting, DeepNestingEndsWithoutTheSetting) {
  TempDir dir;
  // There are 100000 nested arrays, far past the handler's depth limit, so the parse stops before
  // the later "Locale" member is reached.
  std::string deep = "{\"A\":" + std::string(100000, '[') + std::string(100000, ']') + ",\"Locale\":\"de_DE\"}";
  WriteFile(dir.Path("config.json"), deep);
  kit::MapEnvironment env({{"NORVCLOUD_CONFIG_HOME", dir.Path().string()}});
  EXPECT_EQ(ReadLocaleSetting(env), "");
}

}  // namespace
}  // namespace kit::config
