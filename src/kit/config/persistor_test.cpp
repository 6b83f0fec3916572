// Tests of loading and atomic saving of configuration files.
#include "kit/config/persistor.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <optional>
#include <vector>

#include "support/file_modes.hpp"
#include "support/temp_dir.hpp"

namespace kit::config {
namespace {

namespace fs = std::filesystem;
using wd::testing::Mode;
using wd::testing::PosixFiles;
using wd::testing::kNoPosixFiles;
using wd::testing::ReadFile;
using wd::testing::TempDir;
using wd::testing::WriteFile;

// A record whose bytes are its text; "bad" does not decode.
struct TextRecord : DataInterface {
  // This is the record's whole content; Marshal returns it unchanged as the file's bytes.
  std::string text;
  Result<std::string> Marshal() const override { return text; }
  Status Unmarshal(std::string_view bytes) override {
    if (bytes == "bad") return Errorf("not decodable");
    text = std::string(bytes);
    return {};
  }
};

// The names are sorted, so the comparisons below do not depend on the order in which the directory
// is listed.
std::vector<std::string> DirectoryEntries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(DiskPersistorTest, LoadCreatesMissingDirectoriesAndFileOwnerOnly) {
  TempDir tmp;
  // Neither "home" nor ".halvane" exists, so Load must create both before it can create the file.
  std::string path = tmp.Path("home/.halvane/config.json");
  DiskPersistor persistor(path);
  EXPECT_FALSE(persistor.Exists());
  TextRecord record;
  record.text = "{}";

  // The file is missing, so Load saves the record, writing "{}".
  ASSERT_TRUE(persistor.Load(record).ok());
  EXPECT_TRUE(persistor.Exists());
  EXPECT_EQ(ReadFile(path), "{}");
  if (PosixFiles()) {
    // MakeDirs creates each missing level with mode 0700; the already existing temporary root is
    // left as it is.
    EXPECT_EQ(Mode(tmp.Path("home")), 0700);
    EXPECT_EQ(Mode(tmp.Path("home/.halvane")), 0700);
    // A new file gets 0600 because WriteReplacement found no existing target whose mode it could
    // copy.
    EXPECT_EQ(Mode(path), 0600);
  }
}

TEST(DiskPersistorTest, LoadFillsAnEmptyFileAndReadsAFullOne) {
  TempDir tmp;
  std::string path = tmp.Path("config.json");
  WriteFile(path, "");
  ::chmod(path.c_str(), 0644);
  TextRecord record;
  record.text = "{\"a\": 1}";
  // The file exists but is empty, so Load saves the record's text instead of decoding.
  ASSERT_TRUE(DiskPersistor(path).Load(record).ok());
  EXPECT_EQ(ReadFile(path), "{\"a\": 1}");
  if (PosixFiles()) {  // an existing file keeps its permissions
    EXPECT_EQ(Mode(path), 0644);
  }

  TextRecord loaded;
  // The second load finds bytes and decodes them into a fresh record.
  ASSERT_TRUE(DiskPersistor(path).Load(loaded).ok());
  EXPECT_EQ(loaded.text, "{\"a\": 1}");
}

TEST(DiskPersistorTest, LoadLeavesAFileThatDoesNotDecode) {
  TempDir tmp;
  std::string path = tmp.Path("config.json");
  WriteFile(path, "bad");
  TextRecord record;
  record.text = "{}";
  Status status = DiskPersistor(path).Load(record);
  ASSERT_FALSE(status.ok());
  // The message comes from Load's "cannot load <path>: " prefix followed by Unmarshal's error
  // text.
  EXPECT_EQ(status.error().Text(), "cannot load " + path + ": not decodable");
  EXPECT_EQ(ReadFile(path), "bad");
}

TEST(DiskPersistorTest, LoadReportsUnreadablePaths) {
  TempDir tmp;
  // This makes the configuration path itself a directory, so opening it for reading fails with
  // EISDIR.
  fs::create_directories(tmp.Path("dir/config.json"));
  // This makes "plain" a file, so it cannot serve as the parent directory in the second case.
  WriteFile(tmp.Path("plain"), "x");
  // Links that point nowhere: a load never creates what they name.
  const bool links = PosixFiles();
  fs::create_directories(tmp.Path("rel"));
  if (links) {
    // This link is relative and is resolved against rel/, where no target.json exists.
    fs::create_symlink("target.json", tmp.Path("rel/config.json"));
    // This link points into "elsewhere", which is never created, so the final checks can tell
    // whether Load wrote through the link.
    fs::create_symlink(tmp.Path("elsewhere/target.json"), tmp.Path("abs.json"));
  }
  struct Case {
    const char* name;
    std::string path;
    std::string want;
    bool link;
  };
  const Case cases[] = {
      {"the file is a directory", tmp.Path("dir/config.json"),
       "read " + tmp.Path("dir/config.json") + ": is a directory", false},
      {"a parent is a file", tmp.Path("plain/config.json"), "mkdir " + tmp.Path("plain") + ": not a directory",
       false},
      {"a relative link to a missing file", tmp.Path("rel/config.json"),
       "open " + tmp.Path("rel/config.json") + ": a symbolic link to a file that does not exist", true},
      {"an absolute link into a missing directory", tmp.Path("abs.json"),
       "open " + tmp.Path("abs.json") + ": a symbolic link to a file that does not exist", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Link cases need symbolic links, so without them the case is reported as skipped and the
    // directory cases still run.
    if (c.link && !links) {
      std::cout << "[  SKIPPED ] " << c.name << ": " << kNoPosixFiles << "\n";
      continue;
    }
    TextRecord record;
    Status status = DiskPersistor(c.path).Load(record);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().Text(), c.want);
  }
  // MakeDirs stops with ENOTDIR on "plain" and leaves the file as it was.
  EXPECT_EQ(ReadFile(tmp.Path("plain")), "x");
  if (links) {
    // Only the link itself is in rel/: Load refused before Save, so neither target.json nor a
    // temporary file appeared.
    EXPECT_EQ(DirectoryEntries(tmp.Path("rel")), std::vector<std::string>{"config.json"});
  }
  EXPECT_FALSE(fs::exists(tmp.Path("elsewhere")));
}

TEST(DiskPersistorTest, InterruptedWriteLeavesTheOldFileIntact) {
  TempDir tmp;
  std::string path = tmp.Path("config.json");
  WriteFile(path, "{\"old\": true}");
  ::chmod(path.c_str(), 0640);

  // The writer gets half the bytes out, then the disk fills up.
  DiskPersistor persistor(path, [](int fd, std::string_view bytes) -> Status {
    // Half the bytes really reach the temporary file before the error, so the test covers a partly
    // written file.
    RETURN_IF_ERROR(WriteAll(fd, bytes.substr(0, bytes.size() / 2)));
    return Errorf("no space left on device");
  });
  TextRecord record;
  record.text = "{\"new\": \"a much longer replacement text\"}";
  Status status = persistor.Save(record);
  ASSERT_FALSE(status.ok());
  // WriteReplacement prefixes the writer's own error text with "write <path>: ".
  EXPECT_EQ(status.error().Text(), "write " + path + ": no space left on device");
  EXPECT_EQ(ReadFile(path), "{\"old\": true}");
  if (PosixFiles()) {
    // The failed save must not touch the old file, so the 0640 set above remains.
    EXPECT_EQ(Mode(path), 0640);
  }
  // The fail lambda deleted the half-written temporary file.
  EXPECT_EQ(DirectoryEntries(tmp.Path()), std::vector<std::string>{"config.json"});  // no temporary left
}

TEST(DiskPersistorTest, FailedTemporaryFileLeavesTheOldFileIntact) {
  if (!PosixFiles()) GTEST_SKIP() << kNoPosixFiles;
  TempDir tmp;
  fs::create_directories(tmp.Path("real"));
  std::string target = tmp.Path("real/config.json");
  WriteFile(target, "old");
  // The link points into a directory that does not exist, so no temporary file can be made there.
  fs::create_symlink(tmp.Path("gone/config.json"), tmp.Path("link.json"));
  TextRecord record;
  record.text = "new";
  Status status = DiskPersistor(tmp.Path("link.json")).Save(record);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().Text(), "create temporary file for " + tmp.Path("link.json") + ": no such file or directory");
  // The link was never replaced, because the failure came before any rename.
  EXPECT_TRUE(fs::is_symlink(tmp.Path("link.json")));
  EXPECT_EQ(ReadFile(target), "old");
}

TEST(DiskPersistorTest, SaveThroughASymbolicLinkReplacesTheFileItPointsTo) {
  if (!PosixFiles()) GTEST_SKIP() << kNoPosixFiles;
  TempDir tmp;
  fs::create_directories(tmp.Path("dotfiles"));
  fs::create_directories(tmp.Path("home"));
  std::string real = tmp.Path("dotfiles/config.json");
  WriteFile(real, "old");
  ::chmod(real.c_str(), 0644);
  // A relative link, resolved against the link's own directory, and a link to that link.
  fs::create_symlink("../dotfiles/config.json", tmp.Path("home/config.json"));
  fs::create_symlink(tmp.Path("home/config.json"), tmp.Path("home/alias.json"));

  TextRecord record;
  record.text = "new";
  // alias.json leads to home/config.json, which leads to home/../dotfiles/config.json: two hops in
  // ResolveLinks.
  ASSERT_TRUE(DiskPersistor(tmp.Path("home/alias.json")).Save(record).ok());

  EXPECT_TRUE(fs::is_symlink(tmp.Path("home/alias.json")));
  EXPECT_TRUE(fs::is_symlink(tmp.Path("home/config.json")));
  // Both links keep their exact text, because only the final target was renamed over.
  EXPECT_EQ(fs::read_symlink(tmp.Path("home/config.json")), fs::path("../dotfiles/config.json"));
  EXPECT_EQ(ReadFile(real), "new");
  if (PosixFiles()) {
    // The target's 0644 was copied to the temporary file before the rename.
    EXPECT_EQ(Mode(real), 0644);
  }
  // The temporary file was created in dotfiles/ beside the real target and renamed onto it, so no
  // extra entry remains in either directory.
  EXPECT_EQ(DirectoryEntries(tmp.Path("dotfiles")), std::vector<std::string>{"config.json"});
  EXPECT_EQ(DirectoryEntries(tmp.Path("home")), (std::vector<std::string>{"alias.json", "config.json"}));
}

TEST(DiskPersistorTest, SaveThroughADanglingLinkCreatesTheTarget) {
  if (!PosixFiles()) GTEST_SKIP() << kNoPosixFiles;
  TempDir tmp;
  fs::create_symlink("target.json", tmp.Path("config.json"));
  TextRecord record;
  record.text = "{}";
  // Unlike Load, Save writes through a link that points nowhere: the resolved target is simply a
  // new file.
  ASSERT_TRUE(DiskPersistor(tmp.Path("config.json")).Save(record).ok());
  EXPECT_TRUE(fs::is_symlink(tmp.Path("config.json")));
  EXPECT_EQ(ReadFile(tmp.Path("target.json")), "{}");
  if (PosixFiles()) {
    // There was no existing target to copy a mode from, so the new file gets 0600.
    EXPECT_EQ(Mode(tmp.Path("target.json")), 0600);
  }
}

TEST(DiskPersistorTest, SaveRefusesALinkLoop) {
  if (!PosixFiles()) GTEST_SKIP() << kNoPosixFiles;
  TempDir tmp;
  fs::create_symlink("b.json", tmp.Path("a.json"));
  fs::create_symlink("a.json", tmp.Path("b.json"));
  TextRecord record;
  // Each hop lands on another link, so all 40 hops run out and ResolveLinks returns ELOOP.
  Status status = DiskPersistor(tmp.Path("a.json")).Save(record);
  ASSERT_FALSE(status.ok());
  // PathError lowers the first letter of the system's message for ELOOP.
  EXPECT_EQ(status.error().Text(), "open " + tmp.Path("a.json") + ": too many levels of symbolic links");
}

TEST(DiskPersistorTest, UpdateMergesAgainWhenAnotherWriterReplacedTheFileMeanwhile) {
  TempDir tmp;
  const std::string path = tmp.Path("config.json");
  WriteFile(path, "a");
  int writes = 0;
  // Another program replaces the file while the first merged version is being written.
  DiskPersistor persistor(path, [&](int fd, std::string_view bytes) {
    // The replacement happens only on the first write, after the first read returned "a" and
    // before the re-read.
    if (++writes == 1) WriteFile(path, "b");
    return WriteAll(fd, bytes);
  });
  std::vector<std::optional<std::string>> seen;
  Status updated =
      persistor.Update([&](const std::optional<std::string>& current) -> Result<std::optional<std::string>> {
        seen.push_back(current);
        return std::optional<std::string>(current.value_or("") + "+merged");
      });
  ASSERT_TRUE(updated.ok()) << updated.error().Text();
  // Attempt 1 merged "a", then the re-read saw "b" and retried. Attempt 2 merged "b" and the
  // re-read matched, so merge ran exactly twice.
  EXPECT_EQ(seen, (std::vector<std::optional<std::string>>{"a", "b"}));
  EXPECT_EQ(ReadFile(path), "b+merged");
  // The temporary file from attempt 1 was removed and the one from attempt 2 was renamed, so only
  // the configuration remains.
  EXPECT_EQ(DirectoryEntries(tmp.Path()), std::vector<std::string>{"config.json"});

  // A merge that declines leaves the file alone; a missing file reads as nothing.
  auto decline = [](const std::optional<std::string>&) { return Result<std::optional<std::string>>(std::nullopt); };
  ASSERT_TRUE(persistor.Update(decline).ok());
  EXPECT_EQ(ReadFile(path), "b+merged");
  fs::remove(path);
  Result<std::optional<std::string>> missing = persistor.ReadCurrent();
  ASSERT_TRUE(missing.ok());
  // The file is missing (ENOENT), so ReadCurrent succeeds and holds no value instead of failing.
  EXPECT_EQ(*missing, std::nullopt);
}

}  // namespace
}  // namespace kit::config
