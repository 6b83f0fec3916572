// Tests of the document file helpers: download targets, upload sources and the download that only
// replaces its target once the whole document has arrived.
#include "commands/file_transfer.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kit/platform/process.hpp"
#include "kit/rest/transport.hpp"
#include "support/command_harness.hpp"
#include "support/temp_dir.hpp"

namespace wd::commands {
namespace {

namespace fs = std::filesystem;
using wd::testing::ReadFile;
using wd::testing::TempDir;
using wd::testing::WriteFile;

// Returns the directory's names, sorted, so a test can show that no temporary file was left beside
// the target.
std::vector<std::string> Entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The error a transport gives when the connection drops during the body; its text is "connection
// reset by peer".
kit::Error Aborted() {
  return kit::MakeError<kit::rest::TransportError>(kit::rest::TransportFailure::kAborted, "connection reset by peer");
}

TEST(DownloadTargetTest, JoinsWithASlashAsGiven) {
  EXPECT_EQ(DownloadTarget("out", "loa_cfa.pdf").value(), "out/loa_cfa.pdf");
  // A trailing slash is kept, so the separator is doubled.
  EXPECT_EQ(DownloadTarget("/tmp/out/", "loa_cfa.pdf").value(), "/tmp/out//loa_cfa.pdf");
  EXPECT_EQ(DownloadTarget("./a/../b", "x.pdf").value(), "./a/../b/x.pdf");
  // An empty directory means the working directory.
  EXPECT_EQ(DownloadTarget("", "loa_cfa.pdf").value(), fs::current_path().string() + "/loa_cfa.pdf");
}

TEST(UploadSourceTest, JoinsAndNormalises) {
  struct Case {
    const char* dir;
    const char* path;
  };
  // "" gives the bare name, "." disappears in normalisation and "a//b" collapses to "a/b".
  const Case cases[] = {
      {"", "completion_notice.pdf"},
      {".", "completion_notice.pdf"},
      {"/in/", "/in/completion_notice.pdf"},
      {"a/./b/../c", "a/c/completion_notice.pdf"},
      {"a//b", "a/b/completion_notice.pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    // The expectations are written with "/"; the join and the normalisation use the system's
    // separator (a backslash on Windows).
    std::string expected = c.path;
    std::replace(expected.begin(), expected.end(), '/', static_cast<char>(fs::path::preferred_separator));
    EXPECT_EQ(UploadSource(c.dir, "completion_notice.pdf"), expected);
  }
}

TEST(FileDownloadTest, StreamedBodyReplacesTheTarget) {
  TempDir dir;
  const std::string target = (dir / "doc.pdf").string();
  // The old content is longer than the new, so any leftover tail would show if the file were
  // written in place.
  ASSERT_TRUE(WriteFile(target, "old content that is longer"));
  {
    FileDownload download(target);
    ASSERT_TRUE(download.Accept(200));
    ASSERT_TRUE(download.Write("new "));
    ASSERT_TRUE(download.Write("content"));
    // Until Finish the old file stays as it was.
    EXPECT_EQ(ReadFile(target), "old content that is longer");
    // The body came through the sink, so the empty answer bytes are not written again.
    EXPECT_TRUE(download.Finish(api::Bytes()).ok());
  }
  EXPECT_EQ(ReadFile(target), "new content");
  // Only the target is left: the temporary file was renamed onto it.
  EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"doc.pdf"});
}

TEST(FileDownloadTest, TheFileGetsTheModeOfAnyNewFile) {
  struct Case {
    mode_t mask;
    fs::perms mode;
  };
  const fs::perms rw = fs::perms::owner_read | fs::perms::owner_write;
  // Each expected mode is 0666 without the mask's bits: 022 gives 0644, 077 gives 0600 and 002
  // gives 0664.
  const Case cases[] = {
      {022, rw | fs::perms::group_read | fs::perms::others_read},
      {077, rw},
      {002, rw | fs::perms::group_read | fs::perms::group_write | fs::perms::others_read},
  };
  if (kit::platform::OperatingSystemName() == "windows") {
    GTEST_SKIP() << "POSIX permission bits and the creation mask do not apply on Windows";
  }
  // The creation mask belongs to the whole process, so it is saved here and restored after the
  // cases.
  const mode_t saved = ::umask(022);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    ::umask(c.mask);
    TempDir dir;
    const std::string target = (dir / "doc.pdf").string();
    {
      FileDownload download(target);
      ASSERT_TRUE(download.Accept(200));
      ASSERT_TRUE(download.Write("pdf"));
      EXPECT_TRUE(download.Finish(api::Bytes()).ok());
    }
    // Masking with perms::all leaves only the permission bits to compare.
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, c.mode);
  }
  ::umask(saved);
}

TEST(FileDownloadTest, ADocumentPastTheLimitIsStoppedAndLeavesNoTrace) {
  testing::EnglishTranslations english;
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 20;
  const std::string at_limit(kLimit, 'a');
  struct Case {
    const char* name;
    bool existing;
    bool streamed;
    std::string body;
    bool stopped;
  };
  const Case cases[] = {
      {"streamed, one byte past, over an existing file", true, true, at_limit + "b", true},
      {"streamed, one byte past, new file", false, true, at_limit + "b", true},
      {"in memory, one byte past", true, false, at_limit + "b", true},
      {"streamed, exactly at the limit", true, true, at_limit, false},
      {"in memory, exactly at the limit", false, false, at_limit, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string target = (dir / "doc.pdf").string();
    if (c.existing) {
      ASSERT_TRUE(WriteFile(target, "keep me"));
    }
    {
      FileDownload download(target, kLimit);
      // The in-memory cases never call Accept, so Finish writes the answer itself and checks its
      // full size against the limit.
      kit::Result<api::Bytes> answer = api::Bytes(c.body);
      if (c.streamed) {
        ASSERT_TRUE(download.Accept(200));
        // Delivered in pieces, as the network does; the piece that passes the limit is refused.
        bool refused = false;
        // 4096-byte pieces: a body of 1 MiB plus one byte is 256 full pieces and a 1-byte piece,
        // and that 257th piece is the one refused.
        for (size_t at = 0; at < c.body.size() && !refused; at += 4096) {
          refused = !download.Write(std::string_view(c.body).substr(at, 4096));
        }
        EXPECT_EQ(refused, c.stopped);
        // After a refusal the transport ends the transfer, so Finish gets an aborted result; its
        // own limit error must still be the one reported.
        answer = refused ? kit::Result<api::Bytes>(Aborted()) : kit::Result<api::Bytes>(api::Bytes());
      }
      kit::Status finished = download.Finish(answer);
      EXPECT_EQ(finished.ok() ? "ok" : finished.error().Text(),
                c.stopped ? "The download was stopped: the document is larger than 1 MiB." : "ok");
    }
    if (c.stopped) {
      // A stopped download keeps an existing target as it was and creates none when there was
      // none.
      EXPECT_EQ(ReadFile(target), c.existing ? std::optional<std::string>("keep me") : std::nullopt);
      EXPECT_EQ(Entries(dir.Path()), c.existing ? std::vector<std::string>{"doc.pdf"} : std::vector<std::string>{});
    } else {
      EXPECT_EQ(ReadFile(target), c.body);
      EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"doc.pdf"});
    }
  }
}

TEST(FileTransferLimitsTest, AreTheStatedSizes) {
  EXPECT_EQ(kMaxUploadBytes, 64u * 1024 * 1024);
  EXPECT_EQ(kMaxDownloadBytes, 256u * 1024 * 1024);
}

TEST(FileDownloadTest, BytesThatBypassedTheSinkAreWritten) {
  TempDir dir;
  const std::string target = (dir / "doc.pdf").string();
  {
    FileDownload download(target);
    // No Accept was called, so the whole body reaches the file through Finish.
    EXPECT_TRUE(download.Finish(api::Bytes("in memory")).ok());
  }
  EXPECT_EQ(ReadFile(target), "in memory");
  EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"doc.pdf"});
}

TEST(FileDownloadTest, ARepeatedAnswerStartsAgain) {
  TempDir dir;
  const std::string target = (dir / "doc.pdf").string();
  {
    FileDownload download(target);
    ASSERT_TRUE(download.Accept(200));
    ASSERT_TRUE(download.Write("first try"));
    // The second Accept drops the first temporary file and its bytes, so only "second" is written.
    ASSERT_TRUE(download.Accept(200));
    ASSERT_TRUE(download.Write("second"));
    EXPECT_TRUE(download.Finish(api::Bytes()).ok());
  }
  EXPECT_EQ(ReadFile(target), "second");
  EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"doc.pdf"});
}

TEST(FileDownloadTest, AnInterruptedTransferLeavesNoTrace) {
  struct Case {
    const char* name;
    bool existing;
  };
  for (const Case& c : {Case{"new file", false}, Case{"existing file", true}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string target = (dir / "doc.pdf").string();
    if (c.existing) {
      ASSERT_TRUE(WriteFile(target, "keep me"));
    }
    {
      FileDownload download(target);
      ASSERT_TRUE(download.Accept(200));
      ASSERT_TRUE(download.Write("half a docu"));
      // With nothing wrong with the file, the transport's error is returned as it is.
      kit::Status finished = download.Finish(Aborted());
      ASSERT_FALSE(finished.ok());
      EXPECT_EQ(finished.error().Text(), "connection reset by peer");
    }
    if (c.existing) {
      EXPECT_EQ(ReadFile(target), "keep me");
      EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"doc.pdf"});
    } else {
      // A new target that was never completed leaves no file at all, not even the temporary one.
      EXPECT_TRUE(Entries(dir.Path()).empty());
    }
  }
}

TEST(FileDownloadTest, AbandonedDownloadRemovesItsTemporaryFile) {
  TempDir dir;
  {
    FileDownload download((dir / "doc.pdf").string());
    ASSERT_TRUE(download.Accept(200));
    // Leaving the scope without Finish runs the destructor, which removes the temporary file.
    ASSERT_TRUE(download.Write("never finished"));
  }
  EXPECT_TRUE(Entries(dir.Path()).empty());
}

TEST(FileDownloadTest, FileErrorsNameTheTarget) {
  TempDir dir;
  // A directory where the target should go lets the temporary file be created but makes the rename
  // fail.
  fs::create_directory(dir / "taken.pdf");
  struct Case {
    const char* name;
    std::string target;
    std::string error;
  };
  const Case cases[] = {
      {"missing directory", (dir / "nowhere" / "doc.pdf").string(),
       "open " + (dir / "nowhere" / "doc.pdf").string() + ": no such file or directory"},
      {"a directory in the way", (dir / "taken.pdf").string(),
       "rename " + (dir / "taken.pdf").string() + ": is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileDownload download(c.target);
    // A sink that cannot open its file refuses the body, which then arrives in memory.
    const bool accepted = download.Accept(200);
    if (accepted) {
      EXPECT_TRUE(download.Write("pdf"));
    }
    kit::Status finished = download.Finish(api::Bytes(accepted ? "" : "pdf"));
    ASSERT_FALSE(finished.ok());
    EXPECT_EQ(finished.error().Text(), c.error);
  }
  // Both failures removed their temporary files, leaving only the directory made above.
  EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"taken.pdf"});
}

TEST(OpenUploadTest, ReadsTheWholeFile) {
  TempDir dir;
  // Embedded NUL and 0xff bytes show the file is read whole and as bytes; sizeof - 1 drops only
  // the literal's final NUL.
  const char bytes[] = "bytes\0with\xff nul";
  const std::string content(bytes, sizeof bytes - 1);
  ASSERT_TRUE(WriteFile(dir / "completion_notice.pdf", content));

  kit::Result<std::shared_ptr<std::istream>> file = OpenUpload((dir / "completion_notice.pdf").string());

  ASSERT_TRUE(file.ok());
  std::string read((std::istreambuf_iterator<char>(**file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(read, content);
}

}  // namespace
}  // namespace wd::commands
