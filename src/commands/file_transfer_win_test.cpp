// Tests of the upload source's checks on Windows: devices, directories,
// links where this user may make them, and sizes.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <iterator>
#include <iostream>
#include <string>
#include <system_error>

#include "commands/file_transfer.hpp"
#include "support/command_harness.hpp"
#include "support/temp_dir.hpp"

namespace wd::commands {
namespace {

TEST(OpenUploadTest, RefusesWhatIsNotARegularFileOfAtMostTheLimit) {
  testing::EnglishTranslations english;
  // kLimit is 1 << 20 = 1,048,576 bytes, one MiB; fits.pdf holds exactly that many bytes and
  // big.pdf one byte more, so the two files sit on either side of the limit.
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 20;
  wd::testing::TempDir dir;
  const std::string fits = (dir / "fits.pdf").string();
  ASSERT_TRUE(wd::testing::WriteFile(fits, std::string(kLimit, '%')));
  const std::string big = (dir / "big.pdf").string();
  ASSERT_TRUE(wd::testing::WriteFile(big, std::string(kLimit + 1, '%')));
  // The error_code overload of create_symlink reports failure here instead of throwing, so the
  // test can go on when this user may not make links.
  std::error_code link_error;
  std::filesystem::create_symlink(fits, dir / "link.pdf", link_error);
  std::filesystem::create_directory(dir / "sub.pdf");
  const std::string sub = (dir / "sub.pdf").string();
  struct Case {
    const char* name;
    std::string path;
    std::string outcome;  // "ok" or the error
  };
  // The expectations separate three failure points: a device and an oversized file are refused by
  // name, a directory fails when read, and a missing file fails when opened.
  const Case cases[] = {
      {"a file at the limit", fits, "ok"},
      {"a link the user made", (dir / "link.pdf").string(), "ok"},
      {"a file past the limit", big, big + " is larger than 1 MiB and cannot be uploaded."},
      {"a device", "NUL", "NUL is not a regular file and cannot be uploaded."},
      {"a directory", sub, "read " + sub + ": is a directory"},
      {"a missing file", (dir / "none.pdf").string(),
       "open " + (dir / "none.pdf").string() + ": no such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the link case depends on link creation; it is reported as skipped rather than failed
    // when create_symlink set link_error.
    if (c.path == (dir / "link.pdf").string() && link_error) {
      std::cout << "[  SKIPPED ] " << c.name << ": this user may not make symbolic links\n";
      continue;
    }
    kit::Result<std::shared_ptr<std::istream>> file = OpenUpload(c.path, kLimit);
    // One comparison covers both outcomes, because the expected text is either "ok" or the exact
    // error message.
    EXPECT_EQ(file.ok() ? "ok" : file.error().Text(), c.outcome);
    if (file.ok()) {
      // Both accepted paths lead to fits.pdf, so reading the whole stream must give exactly kLimit
      // bytes; a shorter read would mean the stream was cut at or before the limit.
      std::string read((std::istreambuf_iterator<char>(**file)), std::istreambuf_iterator<char>());
      EXPECT_EQ(read.size(), kLimit);
    }
  }
}

}  // namespace
}  // namespace wd::commands
