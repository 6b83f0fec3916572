// Tests of the lock between processes. flock belongs to an open file description, so two
// acquisitions in one process exclude each other exactly as two processes would.
#include "kit/config/file_lock.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "kit/i18n/i18n.hpp"
#include "support/file_modes.hpp"
#include "support/temp_dir.hpp"

namespace kit::config {
namespace {

using namespace std::chrono_literals;
using wd::testing::Mode;
using wd::testing::PosixFiles;
using wd::testing::TempDir;

TEST(FileLockTest, OneHolderAtATimeAndTheFileStays) {
  TempDir tmp;
  const std::string path = tmp.Path("config.json.lock");
  Result<FileLock> first = FileLock::Acquire(path, 0ms);
  ASSERT_TRUE(first.ok()) << first.error().Text();
  EXPECT_TRUE(first->Held());
  if (PosixFiles()) {
    EXPECT_EQ(Mode(path), 0600);
  }

  i18n::ScopedTranslations restore;
  i18n::SetKitT([](std::string_view id, const i18n::TemplateData& data) {
    return std::string(id) + " " + data.at("Path") + " " + data.at("Seconds");
  });
  Result<FileLock> second = FileLock::Acquire(path, 30ms);
  ASSERT_FALSE(second.ok());
  ASSERT_TRUE(second.error().Is<LockTimeoutError>());
  EXPECT_EQ(second.error().Text(),
            "Another process held the lock {{.Path}} for more than {{.Seconds}} seconds " + path + " 1");

  // A moved lock is still held; destroying it lets the next one in.
  FileLock moved = std::move(*first);
  EXPECT_TRUE(moved.Held());
  EXPECT_FALSE(FileLock::Acquire(path, 0ms).ok());
  moved = FileLock();
  Result<FileLock> third = FileLock::Acquire(path, 0ms);
  EXPECT_TRUE(third.ok());
  if (PosixFiles()) {
    EXPECT_EQ(Mode(path), 0600);
  }
}

TEST(FileLockTest, AnUnopenableLockFileIsAnError) {
  TempDir tmp;
  const std::string path = tmp.Path("missing/config.json.lock");
  Result<FileLock> lock = FileLock::Acquire(path, 1s);
  ASSERT_FALSE(lock.ok());
  EXPECT_FALSE(lock.error().Is<LockTimeoutError>());
  EXPECT_EQ(lock.error().Text(), "open " + path + ": no such file or directory");
}

}  // namespace
}  // namespace kit::config
