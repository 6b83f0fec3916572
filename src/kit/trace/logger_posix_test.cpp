// The trace file refuses planted links, FIFOs, directories and other users' files (POSIX).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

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
  const fs::path fifo = dir.Path() / "fifo.log";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path theirs = dir.Path() / "theirs.log";
  std::ofstream(theirs, std::ios::binary) << "theirs\n";
  // Only a privileged run can give a file away; an unprivileged one leaves that case out.
  const bool given_away = ::chown(theirs.c_str(), ::geteuid() == 12345 ? 12346 : 12345, static_cast<gid_t>(-1)) == 0;
  fs::create_symlink(victim, dir.Path() / "link.log");
  fs::create_symlink(dir.Path() / "planted.log", dir.Path() / "dangling.log");
  struct Case {
    const char* name;
    fs::path path;
    const char* reason;
  };
  const Case cases[] = {
      {"a link to another file", dir.Path() / "link.log", "is a symbolic link"},
      {"a link to nowhere", dir.Path() / "dangling.log", "is a symbolic link"},
      {"a FIFO", fifo, "is not a regular file"},
      {"a directory", dir.Path(), "Is a directory"},
      {"a file of another user", theirs, "is owned by another user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.path == theirs && !given_away) continue;
    std::ostringstream err;
    std::shared_ptr<Printer> logger = NewLogger(c.path.string(), err);
    logger->Print("then the trace");
    EXPECT_EQ(err.str(), "An error occurred when creating log file '" + c.path.string() + "':\nopen " +
                             c.path.string() + ": " + c.reason + "\n\nthen the trace\n");
  }
  EXPECT_EQ(wd::testing::ReadFile(victim), "someone else's\n");
  EXPECT_EQ(wd::testing::ReadFile(theirs), "theirs\n");
  EXPECT_FALSE(fs::exists(dir.Path() / "planted.log"));
}

}  // namespace
}  // namespace kit::trace
