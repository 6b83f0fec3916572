// The home directory and system name on POSIX systems.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "kit/platform/process.hpp"

namespace kit::platform {
namespace {

TEST(PlatformProcessPosixTest, HomeComesFromHomeElseTheAccount) {
  // USERPROFILE is set to show that the POSIX lookup never reads it.
  std::map<std::string, std::string> vars{{"HOME", "/home/someone"}, {"USERPROFILE", "C:\\Users\\x"}};
  auto get = [&](std::string_view name) {
    auto it = vars.find(std::string(name));
    return it == vars.end() ? std::string() : it->second;
  };
  EXPECT_EQ(UserHomeDirectory(get), "/home/someone");
  vars.erase("HOME");
  // With HOME gone, the answer comes from the effective user's account entry.
  EXPECT_NE(UserHomeDirectory(get), "C:\\Users\\x");
  // This assumes the user running the tests has an account entry naming a home directory.
  EXPECT_FALSE(UserHomeDirectory(get).empty()) << "the account entry names a home directory";
}

TEST(PlatformProcessPosixTest, SystemNameIsLowerCase) {
  const std::string& name = OperatingSystemName();
  ASSERT_FALSE(name.empty());
  // Only ASCII capitals are checked, matching the byte-by-byte lower-casing.
  for (char c : name) EXPECT_FALSE(c >= 'A' && c <= 'Z') << name;
}

}  // namespace
}  // namespace kit::platform
