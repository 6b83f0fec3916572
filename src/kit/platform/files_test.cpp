// File operations with UTF-8 names and the atomic replace, on both systems.
#include "kit/platform/files.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "kit/platform/process.hpp"
#include "support/temp_dir.hpp"

namespace kit::platform {
namespace {

using wd::testing::ReadFile;
using wd::testing::TempDir;
using wd::testing::WriteFile;

// Create a file at path holding content through the platform calls.
void Create(std::string path, const std::string& content, std::string* created = nullptr) {
  // CreateUniqueFile needs the name to end in XXXXXX; path is a copy, so the caller sees the
  // unique name only through created.
  path += ".XXXXXX";
  int fd = -1;
  // A failed ASSERT here returns from Create only; the calling test goes on with created left
  // unset.
  ASSERT_EQ(CreateUniqueFile(path, fd), 0);
  ASSERT_EQ(WriteSome(fd, content.data(), content.size()), static_cast<long>(content.size()));
  ASSERT_EQ(SyncFile(fd), 0);
  ASSERT_EQ(CloseFile(fd), 0);
  if (created != nullptr) *created = path;
}

TEST(PlatformFilesTest, Utf8NamesSurviveCreateReadAndStat) {
  TempDir dir;
  // Multi-byte UTF-8 in the name checks that every call converts path text the same way.
  const std::string name = Utf8FromPath(dir.Path()) + "/\xe6\x8e\xa5\xe7\xb6\x9a-\xc3\xa9t\xc3\xa9";  // 接続-été
  std::string created;
  Create(name, "bytes", &created);
  // The six X's must have been replaced, while the name and its dot stay as given.
  EXPECT_NE(created, name + ".XXXXXX");
  EXPECT_EQ(created.substr(0, name.size() + 1), name + ".");

  FileStatus status;
  ASSERT_EQ(StatPath(created, status), 0);
  EXPECT_TRUE(status.regular);
  EXPECT_FALSE(status.directory);
  // Reading through std::filesystem with PathFromUtf8 shows that the created name is the one the
  // standard library sees.
  EXPECT_EQ(ReadFile(PathFromUtf8(created)), "bytes");

  int fd = -1;
  ASSERT_EQ(OpenForReading(created, fd), 0);
  char buffer[16];
  // One read returns the five bytes of "bytes", fewer than the 16-byte buffer holds.
  EXPECT_EQ(ReadSome(fd, buffer, sizeof buffer), 5);
  EXPECT_EQ(CloseFile(fd), 0);
  EXPECT_EQ(RemoveFile(created), 0);
  // After removal a stat reports ENOENT, the value callers test for a missing path.
  EXPECT_EQ(StatPath(created, status), ENOENT);
}

TEST(PlatformFilesTest, DirectoriesAndMissingPaths) {
  TempDir dir;
  const std::string sub = Utf8FromPath(dir.Path() / "sub");
  EXPECT_EQ(MakeDirectory(sub, 0700), 0);
  // A second create of the same directory reports EEXIST instead of succeeding.
  EXPECT_EQ(MakeDirectory(sub, 0700), EEXIST);
  FileStatus status;
  ASSERT_EQ(StatPath(sub, status), 0);
  EXPECT_TRUE(status.directory);
  int fd = -1;
  EXPECT_EQ(OpenForReading(sub + "/missing", fd), ENOENT);
  // MakeDirectory creates one level only, so a missing parent gives ENOENT.
  EXPECT_EQ(MakeDirectory(sub + "/missing/deeper", 0700), ENOENT);
}

TEST(PlatformFilesTest, ReplaceOverAnExistingFileAndOverAReadOnlyFile) {
  // Each round uses a fresh TempDir, so the two cases never share a target.
  for (bool read_only : {false, true}) {
    SCOPED_TRACE(read_only ? "read-only target" : "writable target");
    TempDir dir;
    const auto target = dir / "config.json";
    ASSERT_TRUE(WriteFile(target, "old"));
    if (read_only) {
      // Read-only for owner, group and others, the case MoveFileExW refuses unless
      // ReplaceFileAtomically clears the attribute first.
      std::filesystem::permissions(target, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                               std::filesystem::perms::others_read);
    }
    std::string temp;
    Create(Utf8FromPath(dir / ".config.json.tmp"), "new", &temp);
    ASSERT_EQ(ReplaceFileAtomically(temp, Utf8FromPath(target)), 0);
    EXPECT_EQ(ReadFile(target), "new");
    FileStatus status;
    EXPECT_EQ(StatPath(temp, status), ENOENT) << "the temporary file is gone";
    // POSIX: the new file has the temporary file's mode (callers set it); Windows: a read-only target
    // stays read-only, as no mode is set there.
    const bool windows = OperatingSystemName() == "windows";
    const auto perms = std::filesystem::status(target).permissions();
    // Owner write is missing afterwards only in the read-only round on Windows; on POSIX the
    // replaced file carries the temporary file's mode.
    EXPECT_EQ((perms & std::filesystem::perms::owner_write) == std::filesystem::perms::none, read_only && windows);
    // Owner write is given back at the end of each round, so no read-only file is left when the
    // directory is removed.
    std::filesystem::permissions(target, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  }
}

TEST(PlatformFilesTest, ReplaceOfAMissingSourceFailsAndKeepsTheTarget) {
  TempDir dir;
  const auto target = dir / "config.json";
  ASSERT_TRUE(WriteFile(target, "old"));
  // A failed replace reports ENOENT and leaves the old content in place.
  EXPECT_EQ(ReplaceFileAtomically(Utf8FromPath(dir / "absent"), Utf8FromPath(target)), ENOENT);
  EXPECT_EQ(ReadFile(target), "old");
}

TEST(PlatformFilesTest, AppendingCreatesThenAppends) {
  TempDir dir;
  const std::string path = Utf8FromPath(dir / "trace.log");
  // Each round opens the file afresh; the second open must append, not truncate, giving both lines
  // in order.
  for (const std::string part : {"one\n", "two\n"}) {
    int fd = -1;
    ASSERT_EQ(OpenForAppending(path, 0600, fd), 0);
    ASSERT_EQ(WriteSome(fd, part.data(), part.size()), static_cast<long>(part.size()));
    ASSERT_EQ(CloseFile(fd), 0);
  }
  EXPECT_EQ(ReadFile(PathFromUtf8(path)), "one\ntwo\n");
}

}  // namespace
}  // namespace kit::platform
