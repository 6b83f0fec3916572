// Tests of the checked file openings: planted links, FIFOs, devices, other users' files and sizes.
#include "kit/base/files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/temp_dir.hpp"

namespace kit::files {
namespace {

namespace fs = std::filesystem;
using wd::testing::ReadFile;
using wd::testing::TempDir;
using wd::testing::WriteFile;

// A user id that is not the process's own.
uid_t OtherUser() { return ::geteuid() == 12345 ? 12346 : 12345; }

// Return the error's text, or "ok" for a success.
template <typename T>
std::string Outcome(const Result<T>& result) {
  return result.ok() ? "ok" : result.error().Text();
}

TEST(OpenOwnFileForAppendTest, RefusesWhatIsNotTheUsersOwnRegularFile) {
  TempDir dir;
  const std::string victim = (dir / "victim.log").string();
  ASSERT_TRUE(WriteFile(victim, "someone else's\n"));
  struct Case {
    const char* name;
    // Prepares the path (nothing to do for a new file); false when this run cannot show the case.
    std::function<bool(const std::string& path)> make;
    std::string outcome;  // "ok", or the reason after "open <path>: "
  };
  const Case cases[] = {
      {"a new file", [](const std::string&) { return true; }, "ok"},
      {"an own file", [](const std::string& p) { return WriteFile(p, "earlier\n"); }, "ok"},
      {"a link to a file",
       [&](const std::string& p) {
         fs::create_symlink(victim, p);
         return true;
       },
       "is a symbolic link"},
      {"a link to nowhere",
       [&](const std::string& p) {
         fs::create_symlink(dir / "planted.log", p);
         return true;
       },
       "is a symbolic link"},
      {"a FIFO without a reader", [](const std::string& p) { return ::mkfifo(p.c_str(), 0600) == 0; },
       "is not a regular file"},
      {"a directory", [](const std::string& p) { return fs::create_directory(p); }, "is a directory"},
      // Only a privileged run can give a file away; an unprivileged one skips the case.
      {"a file of another user",
       [](const std::string& p) {
         return WriteFile(p, "theirs\n") && ::chown(p.c_str(), OtherUser(), static_cast<gid_t>(-1)) == 0;
       },
       "is owned by another user"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (dir / ("trace" + std::to_string(n++) + ".log")).string();
    if (!c.make(path)) {
      ASSERT_STREQ(c.name, "a file of another user") << "could not prepare the case";
      continue;
    }
    Result<Descriptor> file = OpenOwnFileForAppend(path);
    EXPECT_EQ(Outcome(file), c.outcome == "ok" ? "ok" : "open " + path + ": " + c.outcome);
    if (file.ok()) {
      ASSERT_EQ(::write(file->get(), "x\n", 2), 2);
    }
  }
  // The new file is the user's alone; the own file was appended to.
  struct stat info {};
  ASSERT_EQ(::stat((dir / "trace0.log").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(ReadFile(dir / "trace0.log"), "x\n");
  EXPECT_EQ(ReadFile(victim), "someone else's\n");
  EXPECT_FALSE(fs::exists(dir / "planted.log"));
  EXPECT_EQ(ReadFile(dir / "trace1.log"), "earlier\nx\n");
}

TEST(OpenOwnFileForAppendTest, ADeviceIsRefused) {
  Result<Descriptor> file = OpenOwnFileForAppend("/dev/null");
  EXPECT_EQ(Outcome(file), "open /dev/null: is not a regular file");
}

TEST(ReadRegularFileTest, ReadsOnlyRegularFilesUpToTheLimit) {
  TempDir dir;
  const std::string ten = (dir / "ten").string();
  ASSERT_TRUE(WriteFile(ten, "0123456789"));
  fs::create_symlink(ten, dir / "link");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::create_directory(dir / "sub");
  struct Case {
    const char* name;
    std::string path;
    std::uint64_t limit;
    std::string outcome;  // the content, or the error
  };
  const Case cases[] = {
      {"a file at the limit", ten, 10, "0123456789"},
      {"a link the user made is followed", (dir / "link").string(), 10, "0123456789"},
      {"a file one byte past the limit", ten, 9, "read " + ten + ": is too large"},
      {"a FIFO is not waited on", (dir / "fifo").string(), 10,
       "read " + (dir / "fifo").string() + ": is not a regular file"},
      {"an endless device", "/dev/zero", 10, "read /dev/zero: is not a regular file"},
      {"a directory", (dir / "sub").string(), 10, "read " + (dir / "sub").string() + ": is a directory"},
      {"a missing file", (dir / "none").string(), 10,
       "open " + (dir / "none").string() + ": no such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<std::string> bytes = ReadRegularFile(c.path, c.limit);
    EXPECT_EQ(bytes.ok() ? *bytes : bytes.error().Text(), c.outcome);
  }
}

TEST(ModeUnderUmaskTest, ClearsTheMasksBits) {
  const mode_t saved = ::umask(022);
  EXPECT_EQ(ModeUnderUmask(0666), 0644u);
  ::umask(077);
  EXPECT_EQ(ModeUnderUmask(0666), 0600u);
  ::umask(0);
  EXPECT_EQ(ModeUnderUmask(0666), 0666u);
  // The mask is left as it was found.
  EXPECT_EQ(::umask(saved), 0);
}

}  // namespace
}  // namespace kit::files
