// Tests of the temporary directory and whole-file helpers.
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace wd::testing {
namespace {

namespace fs = std::filesystem;

// Checks that TempDir creates its directory under /tmp and deletes it even after a test removes
// permissions, that a move hands deletion to the new owner only, and that the file helpers keep
// bytes exactly and read unreadable paths as nothing.
TEST(TempDirTest, RemovesEverythingInsideEvenWithoutPermissions) {
  fs::path kept;
  {
    TempDir dir;
    kept = dir.Path();
    ASSERT_TRUE(fs::is_directory(kept));
    EXPECT_EQ(kept.parent_path(), fs::path("/tmp"));
    ASSERT_TRUE(WriteFile(dir / "locked" / "inner" / "file.txt", "x"));
    // Without write permission on locked, inner could not be deleted unless Remove restored it.
    fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  }
  EXPECT_FALSE(fs::exists(kept));
}

TEST(TempDirTest, MovedDirectoryIsRemovedOnceByItsNewOwner) {
  TempDir first;
  const fs::path path = first.Path();
  {
    TempDir second = std::move(first);
    EXPECT_EQ(second.Path(), path);
    // The moved-from object keeps an empty path, so its destructor deletes nothing.
    EXPECT_TRUE(first.Path().empty());
    EXPECT_TRUE(fs::is_directory(path));
  }
  EXPECT_FALSE(fs::exists(path));
}

TEST(FilesTest, WriteThenReadKeepsEveryByte) {
  TempDir dir;
  // The explicit length keeps the embedded NUL, which a plain literal would end at.
  const std::string bytes("a\0b\r\n\xff", 6);
  ASSERT_TRUE(WriteFile(dir / "sub" / "data.bin", bytes));
  EXPECT_EQ(ReadFile(dir / "sub" / "data.bin"), bytes);
  // The shorter content checks that the old file is truncated, not overwritten in place.
  ASSERT_TRUE(WriteFile(dir / "sub" / "data.bin", "short"));
  EXPECT_EQ(ReadFile(dir / "sub" / "data.bin"), "short");
}

TEST(FilesTest, UnreadablePathsReadAsNothing) {
  TempDir dir;
  EXPECT_EQ(ReadFile(dir / "missing"), std::nullopt);
  EXPECT_EQ(ReadFile(dir.Path()), std::nullopt);
}

}  // namespace
}  // namespace wd::testing
