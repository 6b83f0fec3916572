// The home directory, system name, arguments and environment on Windows.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "kit/platform/process.hpp"

namespace kit::platform {
namespace {

TEST(PlatformProcessWinTest, HomeIsHomeDrivePlusHomePathElseUserProfile) {
  struct Case {
    std::map<std::string, std::string> vars;
    std::string home;
  };
  // The cases show the drive and path joined, either one returned alone without USERPROFILE,
  // USERPROFILE used only when both are absent, and HOME never read, so the last case yields empty
  // text.
  const Case cases[] = {
      {{{"HOMEDRIVE", "D:"}, {"HOMEPATH", "\\Users\\kaz"}, {"USERPROFILE", "C:\\Users\\other"}}, "D:\\Users\\kaz"},
      {{{"HOMEPATH", "\\Users\\kaz"}, {"USERPROFILE", "C:\\Users\\other"}}, "\\Users\\kaz"},
      {{{"HOMEDRIVE", "D:"}}, "D:"},
      {{{"USERPROFILE", "C:\\Users\\other"}, {"HOME", "/home/unused"}}, "C:\\Users\\other"},
      {{{"HOME", "/home/unused"}}, ""},
  };
  for (const Case& c : cases) {
    // Failures are labelled with the expected home.
    SCOPED_TRACE(c.home);
    auto get = [&](std::string_view name) {
      auto it = c.vars.find(std::string(name));
      return it == c.vars.end() ? std::string() : it->second;
    };
    EXPECT_EQ(UserHomeDirectory(get), c.home);
  }
}

TEST(PlatformProcessWinTest, SystemNameIsWindows) { EXPECT_EQ(OperatingSystemName(), "windows"); }

TEST(PlatformProcessWinTest, EnvironmentValuesAreUtf8) {
  // Non-ASCII UTF-8 bytes, as the trailing comment shows, must survive the round trip through
  // UTF-16.
  const std::string value = "\xe6\x8e\xa5\xe7\xb6\x9a \xc3\xa9t\xc3\xa9";  // 接続 été
  // The variable stays set in this process after the test.
  ASSERT_TRUE(SetEnvironmentValue("WD_PLATFORM_TEST_VALUE", value));
  EXPECT_EQ(EnvironmentValue("WD_PLATFORM_TEST_VALUE"), value);
  // An unset variable gives nothing, not empty text.
  EXPECT_EQ(EnvironmentValue("WD_PLATFORM_TEST_UNSET_VARIABLE"), std::nullopt);
}

}  // namespace
}  // namespace kit::platform
