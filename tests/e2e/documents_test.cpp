// The LOA and completion notice commands run as the host runs them, against the scripted fake
// service: the provisioning-state checks, the files written (or left alone) on disk, the multipart
// upload byte for byte, and the upload's retry after a token refresh.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "e2e/service_e2e.hpp"

namespace wd::testing {
namespace {

namespace fs = std::filesystem;
using fake::Answer;
using fake::FakeService;
using fake::JsonAnswer;
using fake::Mode;
using fake::WderrorAnswer;

// Document bytes with a NUL and bytes above 127, so that any text handling would show.
constexpr char kLoaText[] = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<<>>\nendobj\n\0\xff\xfe trailer\n%%EOF\n";
// Carriage return and line feed, a NUL, low control bytes and 0x80, so any line-ending or text
// conversion in the download or in the multipart upload would change the bytes that are compared.
constexpr char kNoticeText[] = "%PDF-1.7\nnotice\r\n\0\x01\x02\x80 signed by the carrier\n%%EOF\n";
// sizeof minus one drops only the literal's closing NUL. Building from a pointer and a length
// keeps the NULs inside the text, which a constructor reading up to the first NUL would cut off.
const std::string kLoaBytes(kLoaText, sizeof kLoaText - 1);
const std::string kNoticeBytes(kNoticeText, sizeof kNoticeText - 1);

// A gateway answer whose operational_status is the state given; every other member is fixed, so
// tests differ only by id and state.
nlohmann::json GatewayIn(const std::string& id, const std::string& state) {
  return {{"id", id}, {"name", "branch"}, {"operational_status", state}, {"created_at", "2019-12-18T10:20:30Z"},
          {"global", false}, {"metered", false}};
}

// A 200 answer carrying the bytes unchanged as an application/pdf body.
Answer PdfAnswer(const std::string& bytes) { return Answer{200, {{"Content-Type", "application/pdf"}}, bytes, {}}; }

// Return the names in dir, sorted.
std::vector<std::string> Listing(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  // The error_code overload makes a missing or unreadable directory give an empty listing instead
  // of throwing.
  for (const auto& entry : fs::directory_iterator(dir, ec)) names.push_back(entry.path().filename().string());
  // Sorted, so comparisons do not depend on the order in which the directory yields its entries.
  std::sort(names.begin(), names.end());
  return names;
}

// Masked with perms::all, so only the nine permission bits are compared and setuid, setgid and
// sticky are ignored.
fs::perms Permissions(const fs::path& file) { return fs::status(file).permissions() & fs::perms::all; }

// 0644: the owner reads and writes, the group and others read.
constexpr fs::perms kReadWriteReadRead =
    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;

// Return whether out is the announcement followed by a "FAILED" block whose message is a system error
// for a missing file or directory (the error's wording is the platform's).
::testing::AssertionResult IsMissingFileFailure(const std::string& out, const std::string& announcement) {
  const std::string head = announcement + "FAILED\n";
  // out must start with the announcement and "FAILED\n", end with an empty line, and be at least
  // three characters longer than that head. The three leave room for a message of one character
  // plus the final two line feeds.
  if (out.rfind(head, 0) != 0 || out.size() < head.size() + 3 || out.substr(out.size() - 2) != "\n\n") {
    return ::testing::AssertionFailure() << "not an announcement and a FAILED block: " << out;
  }
  // The message lies between the head and the final two line feeds. For out = head + "No such file
  // or directory\n\n" it is "No such file or directory".
  std::string message = out.substr(head.size(), out.size() - head.size() - 2);
  // Lower-cased through unsigned char, so a platform that capitalises the message still matches
  // and bytes above 127 are valid input to tolower.
  std::transform(message.begin(), message.end(), message.begin(), [](unsigned char c) { return std::tolower(c); });
  // The message must be a single line; a second line would mean more than one error was printed.
  if (message.find('\n') != std::string::npos || message.find("no such file or directory") == std::string::npos) {
    return ::testing::AssertionFailure() << "not a missing-file error: " << message;
  }
  return ::testing::AssertionSuccess();
}

// The fixture's fake serves tests that need one fake. Table tests start their own fake for each
// case, so one case's stubs and recorded requests never reach the next.
class DocumentsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(fake_.Start(Mode::kScripted)); }

  LoggedInHost host_;
  FakeService fake_;
  TempDir work_;  // where documents are downloaded to and uploaded from
};

TEST_F(DocumentsTest, LoaIsWrittenIntoTheDirectoryGivenOrTheWorkingDirectory) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool from_working_directory;
    std::string printed_path;
  };
  const std::string dir = work_.Path().string();
  // dir is passed to --file verbatim. cwd is resolved with canonical for the case that prints the
  // working directory the plug-in finds for itself.
  const std::string cwd = fs::canonical(work_.Path()).string();
  const Case cases[] = {
      {"--file", {"loa", "gw-2", "--file", dir}, false, dir + "/loa_cfa.pdf"},
      // The directory is joined with "/" as given, not normalised.
      {"--file with a trailing slash", {"loa", "--file", dir + "/", "gw-2"}, false, dir + "//loa_cfa.pdf"},
      // The plug-in finds the working directory itself (under Wine on its Z: drive); "/" joins.
      {"working directory, over an existing file", {"loa", "gw-2"}, true, PluginSystemPath(cwd) + "/loa_cfa.pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeService fake;
    ASSERT_TRUE(fake.Start(Mode::kScripted));
    // The state is compared after lower-casing it.
    fake.Stub("GET", "/v1/gateways/gw-2", JsonAnswer(200, GatewayIn("gw-2", "LOA_CREATED")));
    fake.Stub("GET", "/v1/gateways/gw-2/loas", PdfAnswer(kLoaBytes));
    // An older file of the same name is written before each case, so each case shows that the
    // download replaces it.
    ASSERT_TRUE(WriteFile(work_ / "loa_cfa.pdf", "an older LOA that is replaced without asking"));
    // A working directory is given only to the case without --file; the other cases pass empty
    // text.
    EXPECT_EQ(RunWithoutStdin(c.args, host_.Env(fake), c.from_working_directory ? dir : ""),
              (RunResult{0,
                         "Fetching LOA for GatewayID:gw-2" + std::string(kAs) +
                             "\nThe LOA has been downloaded at path: " + c.printed_path + "\n",
                         ""}));
    // Exactly two requests: the lookup, then the download, each carrying the version query.
    EXPECT_EQ(Sent(fake), (std::vector<SentRequest>{{"GET", "/v1/gateways/gw-2?version=2019-12-18", ""},
                                                    {"GET", "/v1/gateways/gw-2/loas?version=2019-12-18", ""}}));
    // Compared as bytes, so the NUL and the high bytes of kLoaBytes must come through unchanged.
    EXPECT_EQ(ReadFile(work_ / "loa_cfa.pdf"), kLoaBytes);
    // Checked in every case, including those that write over the older file.
    EXPECT_EQ(Permissions(work_ / "loa_cfa.pdf"), kReadWriteReadRead);
    // Only the document remains; no temporary file is left beside it.
    EXPECT_EQ(Listing(work_.Path()), std::vector<std::string>{"loa_cfa.pdf"});
  }
}

TEST_F(DocumentsTest, LoaOfAGatewayInAnotherStateIsNotRequested) {
  // "provisioned" is not loa_created, so the command stops after the lookup, with status 1 and its
  // message on standard output.
  fake_.Stub("GET", "/v1/gateways/gw-1", JsonAnswer(200, GatewayIn("gw-1", "provisioned")));
  EXPECT_EQ(RunWithoutStdin({"loa", "gw-1", "--file", work_.Path().string()}, host_.Env(fake_)),
            (RunResult{1, "The LOA for GatewayID:gw-1 is not available for download\n", ""}));
  EXPECT_EQ(Sent(fake_), (std::vector<SentRequest>{{"GET", "/v1/gateways/gw-1?version=2019-12-18", ""}}));
  EXPECT_TRUE(Listing(work_.Path()).empty());
}

TEST_F(DocumentsTest, LoaLookupFailure) {
  fake_.Stub("GET", "/v1/gateways/gw-9", WderrorAnswer(404, "not_found", "Gateway not found"));
  // The run starts in work_, so a document written to the working directory would show in the
  // listing.
  EXPECT_EQ(RunWithoutStdin({"loa", "gw-9"}, host_.Env(fake_), work_.Path().string()),
            (RunResult{1, Failed(WderrorText("not_found", "Gateway not found")), ""}));
  // The lookup's service error ends the run before any download is asked for.
  EXPECT_EQ(Sent(fake_).size(), 1u);
  EXPECT_TRUE(Listing(work_.Path()).empty());
}

TEST_F(DocumentsTest, LoaIntoAMissingDirectoryWritesNothing) {
  // The lower-case "loa_created" is accepted here just as "LOA_CREATED" is in the first test.
  fake_.Stub("GET", "/v1/gateways/gw-2", JsonAnswer(200, GatewayIn("gw-2", "loa_created")));
  fake_.Stub("GET", "/v1/gateways/gw-2/loas", PdfAnswer(kLoaBytes));
  // --file names a directory under work_ that does not exist.
  RunResult r = RunWithoutStdin({"loa", "gw-2", "--file", (work_ / "missing").string()}, host_.Env(fake_));
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(IsMissingFileFailure(r.out, "Fetching LOA for GatewayID:gw-2" + std::string(kAs) + "\n"));
  // The document was downloaded; the directory is not created.
  EXPECT_EQ(Sent(fake_).size(), 2u);
  EXPECT_TRUE(Listing(work_.Path()).empty());
}

TEST_F(DocumentsTest, FailedDownloadLeavesTheExistingFileAsItWas) {
  struct Case {
    std::vector<std::string> args;
    std::string file;
    std::string announcement;
  };
  const std::string dir = work_.Path().string();
  const Case cases[] = {
      {{"loa", "gw-2", "--file", dir}, "loa_cfa.pdf", "Fetching LOA for GatewayID:gw-2"},
      {{"completion-notice", "gw-2", "--file", dir}, "completion_notice.pdf",
       "Fetching Completion Notice for GatewayID:gw-2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    FakeService fake;
    ASSERT_TRUE(fake.Start(Mode::kScripted));
    // Every fake carries all three stubs. The loa case uses the lookup and the LOA path, while the
    // completion notice case uses only its own path.
    fake.Stub("GET", "/v1/gateways/gw-2", JsonAnswer(200, GatewayIn("gw-2", "loa_created")));
    fake.Stub("GET", "/v1/gateways/gw-2/loas", WderrorAnswer(500, "internal_error", "Document store unavailable"));
    fake.Stub("GET", "/v1/gateways/gw-2/completion_notices",
              WderrorAnswer(500, "internal_error", "Document store unavailable"));
    // An existing document that the failed download must leave untouched.
    ASSERT_TRUE(WriteFile(work_ / c.file, "the document downloaded last week"));
    EXPECT_EQ(RunWithoutStdin(c.args, host_.Env(fake)),
              (RunResult{1,
                         c.announcement + kAs + "\n" +
                             Failed(WderrorText("internal_error", "Document store unavailable")),
                         ""}));
    EXPECT_EQ(ReadFile(work_ / c.file), "the document downloaded last week");
    // Nothing but the old file: a failed download leaves no temporary file behind.
    EXPECT_EQ(Listing(work_.Path()), std::vector<std::string>{c.file});
    // Removed, so the next case starts with an empty directory.
    fs::remove(work_ / c.file);
  }
}

TEST_F(DocumentsTest, TimedOutDownloadLeavesTheExistingFileAsItWas) {
  fake_.Stub("GET", "/v1/gateways/gw-2", JsonAnswer(200, GatewayIn("gw-2", "loa_created")));
  fake_.Stub("GET", "/v1/gateways/gw-2/loas", PdfAnswer(kLoaBytes));
  // Only the document request stalls, far beyond the time limit; stopping the fake ends the stall.
  fake_.StallRequests(std::chrono::seconds(30), "/v1/gateways/gw-2/loas");
  ASSERT_TRUE(WriteFile(work_ / "loa_cfa.pdf", "the LOA downloaded last week"));
  // The limit holds for the gateway lookup too, which must come in time on a loaded machine.
  auto env = host_.Env(fake_);
  // Far below the 30-second stall, so every download attempt times out on this limit rather than
  // on the stall.
  env["NORVCLOUD_HTTP_TIMEOUT"] = "5";
  EXPECT_EQ(RunWithoutStdin({"loa", "gw-2", "--file", work_.Path().string()}, env),
            (RunResult{1,
                       "Fetching LOA for GatewayID:gw-2" + std::string(kAs) + "\n" +
                           Failed("Timed out trying to connect to Norv Cloud WD services."),
                       ""}));
  // The lookup was answered and the download itself timed out, at every attempt.
  const SentRequest download{"GET", "/v1/gateways/gw-2/loas?version=2019-12-18", ""};
  // One lookup, then three identical download requests: the first attempt and the two that follow
  // its timeouts.
  EXPECT_EQ(Sent(fake_), (std::vector<SentRequest>{{"GET", "/v1/gateways/gw-2?version=2019-12-18", ""}, download,
                                                   download, download}));
  // Even after three timed-out attempts, the old file keeps its content and stands alone.
  EXPECT_EQ(ReadFile(work_ / "loa_cfa.pdf"), "the LOA downloaded last week");
  EXPECT_EQ(Listing(work_.Path()), std::vector<std::string>{"loa_cfa.pdf"});
}

TEST_F(DocumentsTest, CompletionNoticeIsDownloadedWithoutALookup) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool from_working_directory;
    std::string printed_path;
  };
  const std::string dir = work_.Path().string();
  const std::string cwd = fs::canonical(work_.Path()).string();
  const Case cases[] = {
      {"--file", {"completion-notice", "gw-1", "--file", dir}, false, dir + "/completion_notice.pdf"},
      {"working directory", {"cn", "gw-1"}, true, PluginSystemPath(cwd) + "/completion_notice.pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeService fake;
    ASSERT_TRUE(fake.Start(Mode::kScripted));
    // Only the document path is stubbed; a lookup request would show up in the recorded list.
    fake.Stub("GET", "/v1/gateways/gw-1/completion_notices", PdfAnswer(kNoticeBytes));
    EXPECT_EQ(RunWithoutStdin(c.args, host_.Env(fake), c.from_working_directory ? dir : ""),
              (RunResult{0,
                         "Fetching Completion Notice for GatewayID:gw-1" + std::string(kAs) +
                             "\nThe Completion Notice has been downloaded at path: " + c.printed_path + "\n",
                         ""}));
    // No gateway lookup comes first.
    EXPECT_EQ(Sent(fake), (std::vector<SentRequest>{
                              {"GET", "/v1/gateways/gw-1/completion_notices?version=2019-12-18", ""}}));
    // The notice bytes, with CR LF, NUL and high bytes, must arrive unchanged.
    EXPECT_EQ(ReadFile(work_ / "completion_notice.pdf"), kNoticeBytes);
    EXPECT_EQ(Permissions(work_ / "completion_notice.pdf"), kReadWriteReadRead);
    // Removed, so the next case cannot pass on the file the previous case wrote.
    fs::remove(work_ / "completion_notice.pdf");
  }
}

TEST_F(DocumentsTest, CompletionNoticeRefusedByTheService) {
  fake_.Stub("GET", "/v1/gateways/gw-1/completion_notices",
             WderrorAnswer(404, "not_found", "No completion notice for this gateway"));
  // Run from work_, so a file written to the working directory after the 404 would show in the
  // listing.
  EXPECT_EQ(RunWithoutStdin({"completion-notice", "gw-1"}, host_.Env(fake_), work_.Path().string()),
            (RunResult{1,
                       "Fetching Completion Notice for GatewayID:gw-1" + std::string(kAs) + "\n" +
                           Failed(WderrorText("not_found", "No completion notice for this gateway")),
                       ""}));
  // A refused notice writes nothing.
  EXPECT_TRUE(Listing(work_.Path()).empty());
}

// The multipart body of an upload of bytes, with the boundary taken from the request's content type.
std::string MultipartBody(const std::string& boundary, const std::string& bytes) {
  // Every line ends in CR LF. The single part is named "upload", carries the fixed file name and
  // an octet-stream type, and the closing delimiter adds "--" after the boundary. The plug-in
  // picks the boundary, so tests read it from the recorded request.
  return "--" + boundary + "\r\n" +
         "Content-Disposition: form-data; name=\"upload\"; filename=\"completion_notice.pdf\"\r\n"
         "Content-Type: application/octet-stream\r\n"
         "\r\n" +
         bytes + "\r\n--" + boundary + "--\r\n";
}

// Return the boundary of a multipart request, or empty text (and a test failure) when it has none.
std::string BoundaryOf(const fake::RecordedRequest& request) {
  const std::string prefix = "multipart/form-data; boundary=";
  const std::string type = request.Header("Content-Type");
  // EXPECT_EQ records a failure but lets the caller go on. Returning empty text then also makes
  // the later body comparison fail, which shows what was actually sent.
  EXPECT_EQ(type.rfind(prefix, 0), 0u) << type;
  return type.rfind(prefix, 0) == 0 ? type.substr(prefix.size()) : "";
}

TEST_F(DocumentsTest, CompletionNoticeUploadSendsTheFileAsOneMultipartPart) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool from_working_directory;
  };
  const std::string dir = work_.Path().string();
  const Case cases[] = {
      {"-i", {"completion-notice-update", "gw-3", "-i", dir}, false},
      {"-i with a trailing slash", {"cnu", "-i", dir + "/", "gw-3"}, false},
      {"working directory", {"completion-notice-update", "gw-3"}, true},
  };
  // Written once for all three cases; each upload reads the file and never removes it.
  ASSERT_TRUE(WriteFile(work_ / "completion_notice.pdf", kNoticeBytes));
  // Only the fixed file name is uploaded.
  ASSERT_TRUE(WriteFile(work_ / "notice-final.pdf", "another document"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeService fake;
    ASSERT_TRUE(fake.Start(Mode::kScripted));
    // The upper-case state passes, just as the lower-case one does in later tests.
    fake.Stub("GET", "/v1/gateways/gw-3", JsonAnswer(200, GatewayIn("gw-3", "AWAITING_COMPLETION_NOTICE")));
    fake.Stub("PUT", "/v1/gateways/gw-3/completion_notices", Answer{201, {}, "", {}});
    EXPECT_EQ(RunWithoutStdin(c.args, host_.Env(fake), c.from_working_directory ? dir : ""),
              (RunResult{0,
                         "Updating Completion Notice for GatewayID:gw-3" + std::string(kAs) +
                             "\nCompletion Notice updated successfully for GatewayID: gw-3 ...\n",
                         ""}));
    const auto requests = fake.Requests();
    // requests[0] is the lookup and requests[1] the PUT whose boundary is read.
    ASSERT_EQ(requests.size(), 2u);
    const std::string boundary = BoundaryOf(requests[1]);
    EXPECT_EQ(Sent(fake),
              (std::vector<SentRequest>{
                  {"GET", "/v1/gateways/gw-3?version=2019-12-18", ""},
                  {"PUT", "/v1/gateways/gw-3/completion_notices?version=2019-12-18",
                   MultipartBody(boundary, kNoticeBytes)}}));
    // A content type ending in "boundary=" with nothing after it passes BoundaryOf, so an empty
    // boundary is rejected here.
    EXPECT_FALSE(boundary.empty());
  }
}

TEST_F(DocumentsTest, UploadOfAGatewayInAnotherStateOpensNoFile) {
  // loa_created is not the state an upload needs. No completion_notice.pdf exists, so a plug-in
  // that opened the file first would fail with a missing-file error instead.
  fake_.Stub("GET", "/v1/gateways/gw-2", JsonAnswer(200, GatewayIn("gw-2", "loa_created")));
  // No file to upload: the state check must come first.
  EXPECT_EQ(RunWithoutStdin({"completion-notice-update", "gw-2", "-i", work_.Path().string()}, host_.Env(fake_)),
            (RunResult{1, "The Completion Notice for GatewayID:gw-2 can not be uploaded\n", ""}));
  // Only the lookup is sent.
  EXPECT_EQ(Sent(fake_), (std::vector<SentRequest>{{"GET", "/v1/gateways/gw-2?version=2019-12-18", ""}}));
}

TEST_F(DocumentsTest, UploadWithoutTheFileSendsNothing) {
  fake_.Stub("GET", "/v1/gateways/gw-3", JsonAnswer(200, GatewayIn("gw-3", "awaiting_completion_notice")));
  // Only a file of another name exists, so the fixed name is missing.
  ASSERT_TRUE(WriteFile(work_ / "notice-final.pdf", "not the fixed name"));
  RunResult r = RunWithoutStdin({"completion-notice-update", "gw-3", "-i", work_.Path().string()}, host_.Env(fake_));
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, "");
  // The missing-file message comes after the announcement, and its wording is left to the
  // platform.
  EXPECT_TRUE(IsMissingFileFailure(r.out, "Updating Completion Notice for GatewayID:gw-3" + std::string(kAs) + "\n"));
  // The lookup is the only request; no PUT goes out without the file.
  EXPECT_EQ(Sent(fake_), (std::vector<SentRequest>{{"GET", "/v1/gateways/gw-3?version=2019-12-18", ""}}));
}

// The completion notice upload stores the same bytes again, so a 503 is retried with the very
// same body and boundary.
TEST_F(DocumentsTest, UploadRetriedAfterA503SendsTheSameBody) {
  fake_.Stub("GET", "/v1/gateways/gw-3", JsonAnswer(200, GatewayIn("gw-3", "awaiting_completion_notice")));
  // Retry-After of 0 asks for no wait before the retry.
  fake_.Stub("PUT", "/v1/gateways/gw-3/completion_notices",
             Answer{503, {{"Content-Type", "text/plain"}, {"Retry-After", "0"}}, "busy", {}});
  // A second stub on the same path answers the retry, as the three expected requests bear out.
  fake_.Stub("PUT", "/v1/gateways/gw-3/completion_notices", Answer{201, {}, "", {}});
  ASSERT_TRUE(WriteFile(work_ / "completion_notice.pdf", kNoticeBytes));

  EXPECT_EQ(RunWithoutStdin({"cnu", "gw-3", "-i", work_.Path().string()}, host_.Env(fake_)),
            (RunResult{0,
                       "Updating Completion Notice for GatewayID:gw-3" + std::string(kAs) +
                           "\nCompletion Notice updated successfully for GatewayID: gw-3 ...\n",
                       ""}));
  const auto requests = fake_.Requests();
  ASSERT_EQ(requests.size(), 3u);
  // One body, built with the first PUT's boundary, is expected for both PUTs, so a retry that used
  // a new boundary or rebuilt the bytes differently would fail the comparison.
  const std::string body = MultipartBody(BoundaryOf(requests[1]), kNoticeBytes);
  EXPECT_EQ(Sent(fake_), (std::vector<SentRequest>{
                             {"GET", "/v1/gateways/gw-3?version=2019-12-18", ""},
                             {"PUT", "/v1/gateways/gw-3/completion_notices?version=2019-12-18", body},
                             {"PUT", "/v1/gateways/gw-3/completion_notices?version=2019-12-18", body}}));
  // The same boundary also means the two Content-Type headers are identical.
  EXPECT_EQ(requests[2].Header("Content-Type"), requests[1].Header("Content-Type"));
}

TEST_F(DocumentsTest, UploadRetriedAfterARefreshSendsTheSameBodyWithTheNewToken) {
  // A host file with members that the plug-in does not know; the refresh must keep them.
  nlohmann::json config = HostConfigJson(HostLogin{});
  // In byte order, "AUnknown" comes before "Account" because 'U' (0x55) sorts before 'c' (0x63);
  // the expected text checks this.
  config["AUnknown"] = "kept";
  // Written as b before a; the stored file must list a first, keep the null and keep 2.5 as it is.
  config["Nested"] = nlohmann::json::parse(R"({"b": [1, 2.5], "a": null})");
  LoggedInHost host;
  WriteHostConfig(host.Dir().Path(), config);

  // Serial 1 pairs with the refresh token "fake-refresh-1" that the token stub hands out.
  const std::string new_access = MakeAccessToken(TokenIdentity{}, 1);
  fake_.Stub("GET", "/v1/gateways/gw-3", JsonAnswer(200, GatewayIn("gw-3", "awaiting_completion_notice")));
  // Only the first PUT is refused with 401; the stub below answers the retry.
  fake_.StubUnauthorizedOnce("PUT", "/v1/gateways/gw-3/completion_notices");
  fake_.Stub("PUT", "/v1/gateways/gw-3/completion_notices", JsonAnswer(201, {{"status", "received"}}));
  fake_.Stub("POST", "/identity/token", fake::TokenAnswer(new_access, "fake-refresh-1"));
  ASSERT_TRUE(WriteFile(work_ / "completion_notice.pdf", kNoticeBytes));

  EXPECT_EQ(RunWithoutStdin({"cnu", "gw-3", "-i", work_.Path().string()}, host.Env(fake_)),
            (RunResult{0,
                       "Updating Completion Notice for GatewayID:gw-3" + std::string(kAs) +
                           "\nCompletion Notice updated successfully for GatewayID: gw-3 ...\n",
                       ""}));

  const auto requests = fake_.Requests();
  // Lookup, refused PUT, token request, retried PUT.
  ASSERT_EQ(requests.size(), 4u);
  const std::string boundary = BoundaryOf(requests[1]);
  const std::string body = MultipartBody(boundary, kNoticeBytes);
  // The token request sends "fake-refresh-0", the refresh token of the host file written above.
  EXPECT_EQ(Sent(fake_),
            (std::vector<SentRequest>{
                {"GET", "/v1/gateways/gw-3?version=2019-12-18", ""},
                {"PUT", "/v1/gateways/gw-3/completion_notices?version=2019-12-18", body},
                {"POST", "/identity/token",
                 "grant_type=refresh_token&refresh_token=fake-refresh-0&response_type=cloud_iam"},
                {"PUT", "/v1/gateways/gw-3/completion_notices?version=2019-12-18", body}}));
  // The retry is the same request but for the token: the same boundary, so the same content type.
  EXPECT_EQ(requests[3].Header("Content-Type"), requests[1].Header("Content-Type"));
  // The first PUT carries the login's token and the retry carries the refreshed one.
  EXPECT_EQ(requests[1].Header("Authorization"), DefaultAuthorization());
  EXPECT_EQ(requests[3].Header("Authorization"), "Bearer " + new_access);

  // The new pair is stored through the raw path: every member kept, keys in byte order, two-space
  // indentation, no line feed at the end.
  EXPECT_EQ(ReadFile(host.ConfigFile()),
            "{\n"
            "  \"AUnknown\": \"kept\",\n"
            "  \"Account\": {\n"
            "    \"GUID\": \"0f3c5a9e7d2b4c61a8e0b1d2c3f4a5b6\",\n"
            "    \"Name\": \"Example Account\",\n"
            "    \"Owner\": \"owner@example.com\"\n"
            "  },\n"
            "  \"CloudType\": \"public\",\n"
            "  \"IAMEndpoint\": \"\",\n"
            "  \"IAMRefreshToken\": \"fake-refresh-1\",\n"
            "  \"IAMToken\": \"Bearer " +
                new_access +
                "\",\n"
                "  \"Locale\": \"en_US\",\n"
                "  \"Nested\": {\n"
                "    \"a\": null,\n"
                "    \"b\": [\n"
                "      1,\n"
                "      2.5\n"
                "    ]\n"
                "  }\n"
                "}");
}

// A missing GATEWAY_ID and an extra one both end with status 2, the command's help on standard
// output and the usage failure on standard error.
TEST_F(DocumentsTest, UsageErrorsNameTheGatewayId) {
  struct Case {
    std::vector<std::string> args;
    std::string help;
  };
  // 14 and 10 are each option's text length plus two: 12 + 2 for "--file value" and 8 + 2 for "-i
  // value".
  const Case cases[] = {
      {{"loa"}, CommandHelp("loa - Download LOA for a specified gateway", "loa GATEWAY_ID",
                            {{"--file value", "Output Directory Path"}}, 14)},
      {{"loa", "gw-1", "gw-2", "--file", "/tmp"},
       CommandHelp("loa - Download LOA for a specified gateway", "loa GATEWAY_ID",
                   {{"--file value", "Output Directory Path"}}, 14)},
      {{"completion-notice"},
       CommandHelp("completion-notice, cn - Download Completion Notice for a specified gateway",
                   "completion-notice GATEWAY_ID", {{"--file value", "Output Directory Path"}}, 14)},
      {{"cnu", "gw-1", "gw-2"},
       CommandHelp("completion-notice-update, cnu - Update Completion Notice for a specified gateway",
                   "completion-notice-update GATEWAY_ID", {{"-i value", "Input Directory Path"}}, 10)},
  };
  for (const Case& c : cases) {
    // The cases have no names, so the trace prints their arguments.
    SCOPED_TRACE(::testing::PrintToString(c.args));
    FakeService fake;
    ASSERT_TRUE(fake.Start(Mode::kScripted));
    // Run from work_, so anything written to the working directory would show in the listing.
    EXPECT_EQ(RunWithoutStdin(c.args, host_.Env(fake), work_.Path().string()),
              (RunResult{2, c.help, UsageFailure("GATEWAY_ID is required.")}));
    // No request reaches the fake: the argument check comes before any call to the service.
    EXPECT_TRUE(Sent(fake).empty());
    EXPECT_TRUE(Listing(work_.Path()).empty());
  }
}

}  // namespace
}  // namespace wd::testing
