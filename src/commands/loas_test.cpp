// Tests of the document commands (loa, completion-notice, completion-notice-update), run through the
// wd application against a scripted service and a temporary directory.
#include "commands/loas.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/completion_notices.hpp"
#include "kit/platform/process.hpp"
#include "kit/rest/transport.hpp"
#include "support/command_harness.hpp"
#include "support/temp_dir.hpp"

namespace wd::commands {
namespace {

namespace fs = std::filesystem;
using testing::CommandTest;
using testing::FailedBlock;
using testing::kAsUser;
using testing::kNotFoundBody;
using testing::kNotFoundText;
using wd::testing::ReadFile;
using wd::testing::TempDir;
using wd::testing::WriteFile;

// A document with bytes that a text conversion would damage: a NUL, high bytes, CR LF.
const char kPDFBytes[] = "%PDF-1.4\r\n\0\xff\xfe\x80 body\n%%EOF";
// Building the string with an explicit length drops only the literal's terminating NUL and keeps
// the NUL inside the bytes; a plain C-string constructor would stop at that NUL.
const std::string kPDF(kPDFBytes, sizeof kPDFBytes - 1);

// A gateway answer whose state is `state` inserted as given, so tests can vary its case.
std::string GatewayIn(const std::string& state) {
  return R"({"id": "g1", "name": "gw-one", "operational_status": ")" + state + R"("})";
}

// Every request these commands send carries the version query; Sent() is compared against these
// method-and-URL strings.
const char kGatewayURL[] = "GET https://wd.test/v1/gateways/g1?version=2019-12-18";
const char kLOAURL[] = "GET https://wd.test/v1/gateways/g1/loas?version=2019-12-18";
const char kNoticeURL[] = "GET https://wd.test/v1/gateways/g1/completion_notices?version=2019-12-18";
const char kUploadURL[] = "PUT https://wd.test/v1/gateways/g1/completion_notices?version=2019-12-18";

// kAsUser supplies the account and user part that Announce adds after the gateway ID.
const std::string kFetchingLOA = std::string("Fetching LOA for GatewayID:g1 ") + kAsUser + "\n";
const std::string kFetchingNotice = std::string("Fetching Completion Notice for GatewayID:g1 ") + kAsUser + "\n";
const std::string kUpdatingNotice = std::string("Updating Completion Notice for GatewayID:g1 ") + kAsUser + "\n";

// Return the names in the directory, sorted.
std::vector<std::string> Entries(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  // The error_code form of the iterator does not throw, so a missing directory yields an empty
  // list instead of a failed test.
  for (const fs::directory_entry& entry : fs::directory_iterator(dir, ec)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Return the permission bits of the file.
unsigned Mode(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (ec || !fs::exists(status)) return 0;
  // Masking with perms::all keeps only the nine permission bits, so 0644 compares equal whatever
  // else the status carries. A missing file gives 0.
  return static_cast<unsigned>(status.permissions() & fs::perms::all);
}

// Makes the directory the working directory and puts the previous one back afterwards.
class ScopedWorkingDir {
 public:
  // The previous directory is saved before the change, so the destructor can put it back.
  explicit ScopedWorkingDir(const fs::path& dir) : saved_(fs::current_path()) { fs::current_path(dir); }
  ~ScopedWorkingDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing while a failed test unwinds.
    fs::current_path(saved_, ec);
  }
  // Copying is deleted so that only one object restores the saved directory.
  ScopedWorkingDir(const ScopedWorkingDir&) = delete;
  ScopedWorkingDir& operator=(const ScopedWorkingDir&) = delete;

 private:
  fs::path saved_;
};

// Return the multipart body an upload of `content` sends, with the request's own boundary.
std::string UploadBody(const kit::rest::HttpRequest& request, const std::string& content) {
  const std::string type = kit::rest::HeaderValue(request.headers, "Content-Type");
  const std::string prefix = "multipart/form-data; boundary=";
  // The header must start with the prefix; rfind at 0 returns 0 only for a match at the start.
  EXPECT_EQ(type.rfind(prefix, 0), 0u) << type;
  // std::min keeps substr from throwing out_of_range when the header is shorter than the prefix;
  // the boundary is then empty and the body comparison fails instead.
  const std::string boundary = type.substr(std::min(prefix.size(), type.size()));
  return "--" + boundary + "\r\n" +
         "Content-Disposition: form-data; name=\"upload\"; filename=\"completion_notice.pdf\"\r\n" +
         "Content-Type: application/octet-stream\r\n\r\n" + content + "\r\n--" + boundary + "--\r\n";
}

using DocumentsTest = CommandTest;

TEST_F(DocumentsTest, LOAIntoTheGivenDirectory) {
  TempDir dir;
  // Answers are consumed in order: the gateway lookup first, then the download.
  http.Respond(200, GatewayIn("LOA_CREATED")).Respond(200, kPDF);

  cli::RunOutcome outcome = Run({"loa", "g1", "--file", dir.Path().string()});

  const std::string target = dir.Path().string() + "/loa_cfa.pdf";
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(out.str(), kFetchingLOA + "The LOA has been downloaded at path: " + target + "\n");
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(Sent(), (std::vector<std::string>{kGatewayURL, kLOAURL}));
  EXPECT_EQ(ReadFile(target), kPDF);
  if (kit::platform::OperatingSystemName() != "windows") {  // Windows sets no POSIX modes
    // The file is expected to be readable by everyone and writable only by its owner.
    EXPECT_EQ(Mode(target), 0644u);
  }
  // A single entry shows that the download leaves no other file behind in the directory.
  EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"loa_cfa.pdf"});
}

TEST_F(DocumentsTest, LOAIntoTheWorkingDirectoryReplacesAnOldFile) {
  TempDir dir;
  // The old content is longer than kPDF, so a file overwritten in place without truncation would
  // keep a tail and fail the comparison below.
  ASSERT_TRUE(WriteFile(dir / "loa_cfa.pdf", "an older, longer letter of authorisation"));
  ScopedWorkingDir cwd(dir.Path());
  http.Respond(200, GatewayIn("loa_created")).Respond(200, kPDF);

  cli::RunOutcome outcome = Run({"loa", "g1"});

  // The printed path is the working directory joined to the file name with "/".
  const std::string target = fs::current_path().string() + "/loa_cfa.pdf";
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(out.str(), kFetchingLOA + "The LOA has been downloaded at path: " + target + "\n");
  EXPECT_EQ(ReadFile(dir / "loa_cfa.pdf"), kPDF);
  EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"loa_cfa.pdf"});
}

TEST_F(DocumentsTest, LOAPathKeepsATrailingSeparator) {
  TempDir dir;
  http.Respond(200, GatewayIn("loa_created")).Respond(200, "%PDF");

  // The directory is passed with a trailing "/", which is kept as given, so the printed path
  // contains "//".
  EXPECT_EQ(Run({"loa", "g1", "--file", dir.Path().string() + "/"}).status, 0);

  EXPECT_EQ(out.str(), kFetchingLOA + "The LOA has been downloaded at path: " + dir.Path().string() +
                           "//loa_cfa.pdf\n");
  EXPECT_EQ(ReadFile(dir / "loa_cfa.pdf"), "%PDF");
}

TEST_F(DocumentsTest, LOANotAvailableInOtherStates) {
  TempDir dir;
  http.Respond(200, GatewayIn("awaiting_completion_notice"));

  cli::RunOutcome outcome = Run({"loa", "g1", "--file", dir.Path().string()});

  EXPECT_EQ(outcome.status, 1);
  // The refusal goes to standard output, not the error stream, and no file is created.
  EXPECT_EQ(out.str(), "The LOA for GatewayID:g1 is not available for download\n");
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(Sent(), std::vector<std::string>{kGatewayURL});
  EXPECT_TRUE(Entries(dir.Path()).empty());
}

TEST_F(DocumentsTest, LOAIntoAMissingDirectoryWritesNothing) {
  TempDir dir;
  const std::string missing = (dir / "no-such-dir").string();
  http.Respond(200, GatewayIn("loa_created")).Respond(200, kPDF);

  cli::RunOutcome outcome = Run({"loa", "g1", "--file", missing});

  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(out.str(), kFetchingLOA + FailedBlock("open " + missing + "/loa_cfa.pdf: no such file or directory"));
  // Both requests are sent because the target is only opened once the answer arrives; the open
  // error then ends the command.
  EXPECT_EQ(Sent(), (std::vector<std::string>{kGatewayURL, kLOAURL}));
  EXPECT_TRUE(Entries(dir.Path()).empty());
}

// Each case sets up its own directory and clears the output and the recorded requests, so the
// cases do not see each other's traffic.
TEST_F(DocumentsTest, FailedDownloadsLeaveAnExistingFileAlone) {
  struct Case {
    const char* name;
    std::vector<std::string> words;
    std::vector<std::string> sent;
    std::string file;
    std::string announcement;
  };
  const Case cases[] = {
      {"loa", {"loa", "g1"}, {kGatewayURL, kLOAURL}, "loa_cfa.pdf", kFetchingLOA},
      {"completion notice", {"completion-notice", "g1"}, {kNoticeURL}, "completion_notice.pdf", kFetchingNotice},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / c.file, "keep me"));
    out.str("");
    http.requests.clear();
    // Only the loa case looks up the gateway first; the completion notice download goes straight
    // to the document, so a gateway answer is scripted only when two requests are expected.
    if (c.sent.size() == 2) http.Respond(200, GatewayIn("loa_created"));
    http.Respond(404, kNotFoundBody);
    std::vector<std::string> words = c.words;
    words.insert(words.end(), {"--file", dir.Path().string()});

    EXPECT_EQ(Run(words).status, 1);

    EXPECT_EQ(out.str(), c.announcement + FailedBlock(kNotFoundText));
    EXPECT_EQ(Sent(), c.sent);
    EXPECT_EQ(ReadFile(dir / c.file), "keep me");
    EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{c.file});
  }
}

// A failed lookup ends both commands before their announcement, so the output is only the failure
// block.
TEST_F(DocumentsTest, GatewayLookupFailure) {
  struct Case {
    const char* name;
    std::vector<std::string> words;
  };
  const Case cases[] = {{"loa", {"loa", "g1"}}, {"upload", {"completion-notice-update", "g1"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    out.str("");
    http.requests.clear();
    http.Respond(404, kNotFoundBody);
    EXPECT_EQ(Run(c.words).status, 1);
    EXPECT_EQ(out.str(), FailedBlock(kNotFoundText));
    EXPECT_EQ(Sent(), std::vector<std::string>{kGatewayURL});
  }
}

// "cn" runs completion-notice, which needs no gateway lookup, so one answer is enough and any
// state works.
TEST_F(DocumentsTest, CompletionNoticeDownloadInAnyState) {
  TempDir dir;
  http.Respond(200, kPDF);

  cli::RunOutcome outcome = Run({"cn", "g1", "--file", dir.Path().string()});

  const std::string target = dir.Path().string() + "/completion_notice.pdf";
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(out.str(), kFetchingNotice + "The Completion Notice has been downloaded at path: " + target + "\n");
  EXPECT_EQ(Sent(), std::vector<std::string>{kNoticeURL});
  EXPECT_EQ(ReadFile(target), kPDF);
  if (kit::platform::OperatingSystemName() != "windows") {  // Windows sets no POSIX modes
    EXPECT_EQ(Mode(target), 0644u);
  }
}

TEST_F(DocumentsTest, UploadFromTheInputDirectory) {
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir / "sub" / "completion_notice.pdf", kPDF));
  // The state is matched regardless of case, and a 201 answer with an empty body counts as
  // success.
  http.Respond(200, GatewayIn("AWAITING_COMPLETION_NOTICE")).Respond(201, "");

  // The directory is normalised before the file name is joined to it.
  cli::RunOutcome outcome = Run({"completion-notice-update", "g1", "-i", dir.Path().string() + "/sub/../sub/."});

  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(out.str(), kUpdatingNotice + "Completion Notice updated successfully for GatewayID: g1 ...\n");
  EXPECT_EQ(err.str(), "");
  ASSERT_EQ(Sent(), (std::vector<std::string>{kGatewayURL, kUploadURL}));
  // The expected body is built with the boundary the request itself declared, because the boundary
  // differs from request to request.
  EXPECT_EQ(http.requests[1].body, UploadBody(http.requests[1], kPDF));
}

TEST_F(DocumentsTest, UploadFromTheWorkingDirectory) {
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir / "completion_notice.pdf", "notice"));
  ScopedWorkingDir cwd(dir.Path());
  http.Respond(200, GatewayIn("awaiting_completion_notice")).Respond(201, R"({"ok": true})");

  // "cnu" runs completion-notice-update, which reads the notice from the working directory when -i
  // is not given.
  EXPECT_EQ(Run({"cnu", "g1"}).status, 0);

  EXPECT_EQ(out.str(), kUpdatingNotice + "Completion Notice updated successfully for GatewayID: g1 ...\n");
  ASSERT_EQ(Sent().size(), 2u);
  EXPECT_EQ(http.requests[1].body, UploadBody(http.requests[1], "notice"));
}

TEST_F(DocumentsTest, UploadWithoutAReadableFileSendsNothing) {
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir / "other.pdf", "not the notice"));
  // Here completion_notice.pdf is a directory, so opening it succeeds and the failure comes from
  // reading it.
  fs::create_directories(dir / "dir-named-like-the-file" / "completion_notice.pdf");
  struct Case {
    const char* name;
    std::string input_dir;
    std::string error;
  };
  const Case cases[] = {
      // The file name is joined with the system's separator.
      {"missing file", dir.Path().string(),
       "open " + (dir / "completion_notice.pdf").string() + ": no such file or directory"},
      {"missing directory", (dir / "nowhere").string(),
       "open " + (dir / "nowhere" / "completion_notice.pdf").string() + ": no such file or directory"},
      {"a directory of that name", (dir / "dir-named-like-the-file").string(),
       "read " + (dir / "dir-named-like-the-file" / "completion_notice.pdf").string() + ": is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    out.str("");
    http.requests.clear();
    http.Respond(200, GatewayIn("awaiting_completion_notice"));
    // In every case only the gateway lookup is sent; the upload request never goes out when the
    // file cannot be read.
    EXPECT_EQ(Run({"completion-notice-update", "g1", "-i", c.input_dir}).status, 1);
    EXPECT_EQ(out.str(), kUpdatingNotice + FailedBlock(c.error));
    EXPECT_EQ(Sent(), std::vector<std::string>{kGatewayURL});
  }
}

TEST_F(DocumentsTest, UploadRefusedInOtherStates) {
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir / "completion_notice.pdf", "notice"));
  // loa_created is not a state in which completion-notice-update uploads, so it prints the refusal
  // without reading the file.
  http.Respond(200, GatewayIn("loa_created"));

  cli::RunOutcome outcome = Run({"completion-notice-update", "g1", "-i", dir.Path().string()});

  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(out.str(), "The Completion Notice for GatewayID:g1 can not be uploaded\n");
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(Sent(), std::vector<std::string>{kGatewayURL});
}

TEST_F(DocumentsTest, UploadRefusedByTheService) {
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir / "completion_notice.pdf", "notice"));
  // The service's error body is expected to be reported as code, message and trace ID lines inside
  // the failure block.
  http.Respond(200, GatewayIn("awaiting_completion_notice"))
      .Respond(400, R"({"errors": [{"code": "bad_file", "message": "Not a PDF"}], "trace": "t-2"})");

  EXPECT_EQ(Run({"completion-notice-update", "g1", "-i", dir.Path().string()}).status, 1);

  EXPECT_EQ(out.str(), kUpdatingNotice + FailedBlock("Error code: bad_file\nError message: Not a PDF\nTrace ID: t-2\n"));
}

TEST_F(DocumentsTest, UsageErrorsSendNothing) {
  for (const char* command : {"loa", "completion-notice", "completion-notice-update"}) {
    // Each command is tried with no gateway ID and with two, and both counts are rejected.
    for (const std::vector<std::string>& extra : {std::vector<std::string>{}, std::vector<std::string>{"g1", "g2"}}) {
      SCOPED_TRACE(std::string(command) + " with " + std::to_string(extra.size()) + " words");
      out.str("");
      err.str("");
      std::vector<std::string> words{command};
      words.insert(words.end(), extra.begin(), extra.end());
      EXPECT_EQ(Run(words).status, 2);
      EXPECT_EQ(err.str(), testing::UsageError("GATEWAY_ID is required."));
      EXPECT_EQ(out.str(), HelpOf(command));
      // A usage error shows the command's help on standard output and sends no request.
      EXPECT_TRUE(http.requests.empty());
    }
  }
}

}  // namespace
}  // namespace wd::commands
