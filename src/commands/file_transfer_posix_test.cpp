// Tests of the upload source's checks against the files a POSIX system has: FIFOs and devices.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <iterator>
#include <string>

#include "commands/file_transfer.hpp"
#include "support/command_harness.hpp"
#include "support/temp_dir.hpp"

namespace wd::commands {
namespace {

TEST(OpenUploadTest, RefusesWhatIsNotARegularFileOfAtMostTheLimit) {
  // English translations make the error texts equal to their English source strings.
  testing::EnglishTranslations english;
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 20;
  wd::testing::TempDir dir;
  const std::string fits = (dir / "fits.pdf").string();
  // Exactly kLimit bytes, which must pass; big.pdf is one byte more and must be refused.
  ASSERT_TRUE(wd::testing::WriteFile(fits, std::string(kLimit, '%')));
  const std::string big = (dir / "big.pdf").string();
  ASSERT_TRUE(wd::testing::WriteFile(big, std::string(kLimit + 1, '%')));
  // A link to the file at the limit, which must be followed and read like the file itself.
  std::filesystem::create_symlink(fits, dir / "link.pdf");
  const std::string fifo = (dir / "fifo.pdf").string();
  // A FIFO with no writer: reading it would wait for ever, so it must be refused by its type
  // before any read.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directory(dir / "sub.pdf");
  const std::string sub = (dir / "sub.pdf").string();
  struct Case {
    const char* name;
    std::string path;
    std::string outcome;  // "ok" or the error
  };
  const Case cases[] = {
      {"a file at the limit", fits, "ok"},
      {"a link the user made", (dir / "link.pdf").string(), "ok"},
      {"a file past the limit", big, big + " is larger than 1 MiB and cannot be uploaded."},
      {"a FIFO", fifo, fifo + " is not a regular file and cannot be uploaded."},
      {"an endless device", "/dev/zero", "/dev/zero is not a regular file and cannot be uploaded."},
      {"a directory", sub, "read " + sub + ": is a directory"},
      {"a missing file", (dir / "none.pdf").string(),
       "open " + (dir / "none.pdf").string() + ": no such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kit::Result<std::shared_ptr<std::istream>> file = OpenUpload(c.path, kLimit);
    // A failure's whole error text is compared, path included.
    EXPECT_EQ(file.ok() ? "ok" : file.error().Text(), c.outcome);
    if (file.ok()) {
      // Both cases that succeed read fits.pdf, directly or through the link, so each must yield
      // kLimit bytes.
      std::string read((std::istreambuf_iterator<char>(**file)), std::istreambuf_iterator<char>());
      EXPECT_EQ(read.size(), kLimit);
    }
  }
}

}  // namespace
}  // namespace wd::commands
