// Tests of the checked file openings on Windows: links (reparse points), devices, directories and
// sizes. Owners and the creation mask are POSIX matters; those cases say so and are skipped.
#include "kit/base/files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "kit/platform/files.hpp"
#include "support/temp_dir.hpp"

namespace kit::files {
namespace {

namespace fs = std::filesystem;
using wd::testing::ReadFile;
using wd::testing::TempDir;
using wd::testing::WriteFile;

// Return the error's text, or "ok" for a success.
template <typename T>
std::string Outcome(const Result<T>& result) {
  // Returning one string for both success and failure lets a single EXPECT_EQ check that a call
  // succeeded or failed with exactly the expected message.
  return result.ok() ? "ok" : result.error().Text();
}

// Expected messages are built from this same conversion, so they quote the path exactly as the
// functions under test are given it.
std::string Text(const fs::path& path) { return platform::Utf8FromPath(path); }

// Make a symbolic link at link to target; false when the system does not let this user make one
// (Windows asks for a privilege or developer mode).
bool MakeLink(const fs::path& target, const fs::path& link) {
  // The error_code overload does not throw on failure; the caller turns false into a skipped test
  // instead of a failure.
  std::error_code error;
  fs::create_symlink(target, link, error);
  return !error;
}

void AppendLine(Descriptor& file) {
  // A fatal assertion in a void helper returns only from the helper, so the calling test goes on;
  // a short write shows up here and again in the read-back check.
  ASSERT_EQ(platform::WriteSome(file.get(), "x\n", 2), 2);
}

TEST(OpenOwnFileForAppendTest, RefusesWhatIsNotTheUsersOwnRegularFile) {
  TempDir dir;
  const std::string fresh = Text(dir / "trace0.log");
  Result<Descriptor> created = OpenOwnFileForAppend(fresh);
  ASSERT_EQ(Outcome(created), "ok");
  AppendLine(*created);
  // The descriptor is reset before the file is read back, so the check sees the file after the
  // write.
  created->Reset();
  EXPECT_EQ(ReadFile(fresh), "x\n");

  const std::string own = Text(dir / "trace1.log");
  ASSERT_TRUE(WriteFile(own, "earlier\n"));
  Result<Descriptor> appended = OpenOwnFileForAppend(own);
  ASSERT_EQ(Outcome(appended), "ok");
  AppendLine(*appended);
  appended->Reset();
  // The earlier content is kept and the new line follows it, so an existing file is opened for
  // appending, not truncated.
  EXPECT_EQ(ReadFile(own), "earlier\nx\n");

  fs::create_directory(dir / "sub");
  EXPECT_EQ(Outcome(OpenOwnFileForAppend(Text(dir / "sub"))), "open " + Text(dir / "sub") + ": is a directory");
  // NUL is the Windows null device: it opens without any file existing, so the refusal is "is not
  // a regular file" rather than "no such file".
  EXPECT_EQ(Outcome(OpenOwnFileForAppend("NUL")), "open NUL: is not a regular file");
}

TEST(OpenOwnFileForAppendTest, ALinkIsRefusedEvenWhenItPointsNowhere) {
  TempDir dir;
  const fs::path victim = dir / "victim.log";
  ASSERT_TRUE(WriteFile(victim, "someone else's\n"));
  // Both links are made before any check; dangling.log points at planted.log, which is never
  // created, so one link has a target and one has none.
  if (!MakeLink(victim, dir / "link.log") || !MakeLink(dir / "planted.log", dir / "dangling.log")) {
    GTEST_SKIP() << "this user may not make symbolic links (Windows needs a privilege or developer mode)";
  }
  // The same refusal is expected whether or not the link's target exists.
  for (const char* name : {"link.log", "dangling.log"}) {
    SCOPED_TRACE(name);
    const std::string path = Text(dir / name);
    EXPECT_EQ(Outcome(OpenOwnFileForAppend(path)), "open " + path + ": is a symbolic link");
  }
  // The target keeps its content and planted.log is still absent, so neither open wrote through a
  // link or created a file at its far end.
  EXPECT_EQ(ReadFile(victim), "someone else's\n");
  EXPECT_FALSE(fs::exists(dir / "planted.log"));
}

TEST(OpenOwnFileForAppendTest, AFileOfAnotherUser) {
  GTEST_SKIP() << "file owners are not checked on Windows, where a profile is private to its user";
}

TEST(ReadRegularFileTest, ReadsOnlyRegularFilesUpToTheLimit) {
  TempDir dir;
  const std::string ten = Text(dir / "ten");
  ASSERT_TRUE(WriteFile(ten, "0123456789"));
  fs::create_directory(dir / "sub");
  struct Case {
    const char* name;
    std::string path;
    std::uint64_t limit;
    std::string outcome;  // the content, or the error
  };
  // The limit is inclusive: a ten-byte file is read with limit 10 and refused with limit 9.
  const Case cases[] = {
      {"a file at the limit", ten, 10, "0123456789"},
      {"a file one byte past the limit", ten, 9, "read " + ten + ": is too large"},
      {"a device", "NUL", 10, "read NUL: is not a regular file"},
      {"a directory", Text(dir / "sub"), 10, "read " + Text(dir / "sub") + ": is a directory"},
      {"a missing file", Text(dir / "none"), 10, "open " + Text(dir / "none") + ": no such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<std::string> bytes = ReadRegularFile(c.path, c.limit);
    EXPECT_EQ(bytes.ok() ? *bytes : bytes.error().Text(), c.outcome);
  }
}

TEST(ReadRegularFileTest, ALinkTheUserMadeIsFollowed) {
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir / "ten", "0123456789"));
  if (!MakeLink(dir / "ten", dir / "link")) {
    GTEST_SKIP() << "this user may not make symbolic links (Windows needs a privilege or developer mode)";
  }
  // Unlike OpenOwnFileForAppend, which refuses links, reading goes through a link to the regular
  // file behind it.
  Result<std::string> bytes = ReadRegularFile(Text(dir / "link"), 10);
  EXPECT_EQ(bytes.ok() ? *bytes : bytes.error().Text(), "0123456789");
}

// On Windows the mode comes back unchanged: 0666 in, 0666 out.
TEST(ModeUnderUmaskTest, WindowsHasNoCreationMask) { EXPECT_EQ(ModeUnderUmask(0666), 0666u); }

}  // namespace
}  // namespace kit::files
