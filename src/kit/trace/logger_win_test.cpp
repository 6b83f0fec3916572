// The trace file refuses links, directories and devices on Windows; file owners are not checked
// there (a profile is private to its user).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <system_error>

#include "kit/trace/logger.hpp"
#include "support/temp_dir.hpp"
#include "support/translations.hpp"

namespace kit::trace {
namespace {

namespace fs = std::filesystem;

TEST(LoggerTest, AFileThatIsNotTheUsersOwnIsRefusedAndTheTraceGoesToTheErrorStream) {
  wd::testing::ScopedFilledT kit;
  wd::testing::TempDir dir;
  const fs::path victim = dir.Path() / "victim.log";
  std::ofstream(victim, std::ios::binary) << "someone else's\n";
  std::error_code link_error;
  fs::create_symlink(victim, dir.Path() / "link.log", link_error);
  if (!link_error) fs::create_symlink(dir.Path() / "planted.log", dir.Path() / "dangling.log", link_error);
  struct Case {
    const char* name;
    fs::path path;
    const char* reason;
    bool link;
  };
  const Case cases[] = {
      {"a link to another file", dir.Path() / "link.log", "is a symbolic link", true},
      {"a link to nowhere", dir.Path() / "dangling.log", "is a symbolic link", true},
      {"a device", "NUL", "is not a regular file", false},
      {"a directory", dir.Path(), "Is a directory", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.link && link_error) {
      std::cout << "[  SKIPPED ] " << c.name << ": this user may not make symbolic links\n";
      continue;
    }
    std::ostringstream err;
    std::shared_ptr<Printer> logger = NewLogger(c.path.string(), err);
    logger->Print("then the trace");
    EXPECT_EQ(err.str(), "An error occurred when creating log file '" + c.path.string() + "':\nopen " +
                             c.path.string() + ": " + c.reason + "\n\nthen the trace\n");
  }
  EXPECT_EQ(wd::testing::ReadFile(victim), "someone else's\n");
  EXPECT_FALSE(fs::exists(dir.Path() / "planted.log"));
}

TEST(LoggerTest, AFileOfAnotherUserIsRefused) {
  GTEST_SKIP() << "file owners are not checked on Windows, where a profile is private to its user";
}

}  // namespace
}  // namespace kit::trace
