// The plug-in's files against a hostile service and hostile file-system objects: a download that
// never ends, files the user did not mean (a FIFO, an endless device, a huge file) where the
// completion notice should be, a trace path planted as a link or a FIFO, a token answer that would
// break the host file, and a host file that is a link to nowhere. Each run ends by itself, says what
// went wrong and leaves every file that was there before as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "e2e/fault_e2e.hpp"

namespace wd::testing {
namespace {

namespace fs = std::filesystem;
using fake::FaultServer;
using fake::Framing;
using fake::RawAnswer;
using fake::RawBody;

// Sets the process's file creation mask, which the plug-in's runs inherit, and puts it back.
class ScopedUmask {
 public:
  // ::umask returns the mask that was in force, so saved_ holds the mask from before this object
  // was made. The destructor puts it back even when an ASSERT leaves a loop early, so a later case
  // or test never inherits a changed mask.
  explicit ScopedUmask(mode_t mask) : saved_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(saved_); }
  // Copying is forbidden so that one saved_ is restored by exactly one destructor; a copy would
  // restore the same mask a second time, possibly after a later ScopedUmask had set another.
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t saved_;
};

// Every case reaches its service, work directory and host file through server_, work_ and host_ of
// FaultServerRun; this fixture adds nothing of its own.
class HostileFilesTest : public FaultServerRun {};

TEST_F(HostileFilesTest, ADownloadPastTwoHundredFiftySixMiBIsStoppedAndKeepsAnEarlierFile) {
  // unit holds 1 << 16 = 65,536 bytes, so (256u << 20) / unit.size() + 1 = 4,096 + 1 = 4,097
  // units. That makes 268,500,992 bytes, which is exactly one unit past the 268,435,456 of 256
  // MiB.
  const std::string unit(1 << 16, '\xA7');
  // One unit more than 256 MiB, produced while sent, so the server holds none of it.
  server_.On("/v1/gateways/gw-2", JsonRaw(R"({"id":"gw-2","operational_status":"loa_created"})"));
  // The LOA body is sent chunked, so no length is announced in advance and the limit can only be
  // noticed while reading. The completion notice below carries the same body with no Framed call,
  // so the two cases use different framings.
  server_.On("/v1/gateways/gw-2/loas", RawAnswer()
                                           .Header("Content-Type", "application/pdf")
                                           .Body(RawBody::Repeated("", unit, (256u << 20) / unit.size() + 1))
                                           .Framed(Framing::kChunked));
  server_.On("/v1/gateways/gw-2/completion_notices",
             RawAnswer()
                 .Header("Content-Type", "application/pdf")
                 .Body(RawBody::Repeated("", unit, (256u << 20) / unit.size() + 1)));
  // Each case names the command, the file name the plug-in picks inside the directory given to
  // --file, and the announcement it prints before the download.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string file;
    std::string announcement;
    std::string earlier;  // empty: no earlier file
  };
  const std::string dir = work_.Path().string();
  const Case cases[] = {
      {"LOA over an earlier file",
       {"loa", "gw-2", "--file", dir},
       "loa_cfa.pdf",
       "Fetching LOA for GatewayID:gw-2",
       "the LOA downloaded last week"},
      {"completion notice, no earlier file",
       {"completion-notice", "gw-2", "--file", dir},
       "completion_notice.pdf",
       "Fetching Completion Notice for GatewayID:gw-2",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The earlier file is written before the run, so the test can see whether a stopped download
    // overwrites or truncates it.
    if (!c.earlier.empty()) {
      ASSERT_TRUE(WriteFile(work_ / c.file, c.earlier));
    }
    const RunResult r = Wd(c.args);
    // The run must exit with status 1, print the announcement and the failure on standard output,
    // and leave standard error empty.
    EXPECT_EQ(r, (RunResult{1,
                            c.announcement + kAs + "\n" +
                                Failed("The download was stopped: the document is larger than 256 MiB."),
                            ""}));
    EXPECT_TRUE(MemoryBounded(r));
    // With no earlier file, an empty listing shows that neither a partial nor a temporary file is
    // left behind.
    if (c.earlier.empty()) {
      EXPECT_TRUE(Listing(work_.Path()).empty());
    } else {
      EXPECT_EQ(ReadFile(work_ / c.file), c.earlier);
      // The earlier file must be the only entry and must be unchanged. Removing it afterwards lets
      // the next case start from an empty directory.
      EXPECT_EQ(Listing(work_.Path()), std::vector<std::string>{c.file});
      fs::remove(work_ / c.file);
    }
  }
}

TEST_F(HostileFilesTest, ADownloadGetsTheModeOfAnyNewFile) {
  if (PluginUnderWine()) GTEST_SKIP() << "POSIX permission bits and the creation mask do not apply on Windows";
  server_.On("/v1/gateways/gw-2/completion_notices",
             RawAnswer().Header("Content-Type", "application/pdf").Body(RawBody::Text("%PDF-1.7\n%%EOF\n")));
  struct Case {
    mode_t mask;
    fs::perms mode;
  };
  const fs::perms rw = fs::perms::owner_read | fs::perms::owner_write;
  // The expected modes follow from the mask. 077 clears every group and others bit, which leaves
  // 0600. 022 clears only group and others write, which leaves 0644.
  const Case cases[] = {
      {077, rw},
      {022, rw | fs::perms::group_read | fs::perms::others_read},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    // The mask is set before Wd starts the run, so the plug-in inherits it. It is restored when
    // the iteration ends.
    ScopedUmask mask(c.mask);
    const RunResult r = Wd({"completion-notice", "gw-2"});
    // This is an ASSERT so that a failed run stops the case before it checks the mode of a file
    // that may not exist. The run's output is printed with the failure.
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    // Masking with perms::all drops the set-uid, set-gid and sticky bits, so only the nine
    // permission bits are compared.
    EXPECT_EQ(fs::status(work_ / "completion_notice.pdf").permissions() & fs::perms::all, c.mode);
    // The file is removed so that the next case creates a new file, instead of writing into one
    // whose mode was already set.
    fs::remove(work_ / "completion_notice.pdf");
  }
}

TEST_F(HostileFilesTest, AnUploadOfAnythingButARegularFileOfAtMostSixtyFourMiBSendsNothing) {
  server_.On("/v1/gateways/gw-3", JsonRaw(R"({"id":"gw-3","operational_status":"awaiting_completion_notice"})"));
  server_.On("/v1/gateways/gw-3/completion_notices", RawAnswer().Status(201));
  struct Case {
    const char* name;
    // make returns false when the object cannot be created, and ASSERT_TRUE then stops the case
    // before the run.
    std::function<bool(const fs::path& file)> make;  // makes completion_notice.pdf at file
    std::string failure;                             // after the path; empty: the upload is sent
  };
  const Case cases[] = {
      {"a FIFO", [](const fs::path& f) { return ::mkfifo(f.c_str(), 0600) == 0; },
       " is not a regular file and cannot be uploaded."},
      {"a link to an endless device",
       [](const fs::path& f) {
         // create_symlink throws instead of returning an error, so the lambda simply returns true.
         fs::create_symlink("/dev/zero", f);
         return true;
       },
       " is not a regular file and cannot be uploaded."},
      {"a file one byte past 64 MiB",
       [](const fs::path& f) {
         // This creates an empty file, and resize_file then extends it to 67,108,865 bytes, one
         // byte past 64 MiB.
         std::ofstream(f).close();
         fs::resize_file(f, (64u << 20) + 1);
         return true;
       },
       " is larger than 64 MiB and cannot be uploaded."},
      // A link the user made to a document elsewhere is followed, as before.
      {"a link to a regular file",
       [this](const fs::path& f) {
         // The link is made before its target, so it dangles until WriteFile writes the document;
         // only the run needs to see the link resolve.
         fs::create_symlink(work_ / "signed" / "notice.pdf", f);
         return WriteFile(work_ / "signed" / "notice.pdf", "%PDF-1.7\n%%EOF\n");
       },
       ""},
  };
  const std::string announcement = "Updating Completion Notice for GatewayID:gw-3" + std::string(kAs) + "\n";
  const std::string get = "GET /v1/gateways/gw-3?version=2019-12-18";
  const std::string put = "PUT /v1/gateways/gw-3/completion_notices?version=2019-12-18";
  // n gives each case its own directory (in0, in1, ...), so the objects made by one case never
  // meet those of another.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path in = work_ / ("in" + std::to_string(n++));
    fs::create_directories(in);
    ASSERT_TRUE(c.make(in / "completion_notice.pdf"));
    // Only requests recorded after this count belong to this run; the erase below drops the ones
    // from earlier cases.
    const size_t before = server_.Requests().size();
    const RunResult r = Wd({"completion-notice-update", "gw-3", "-i", in.string()});
    if (c.failure.empty()) {
      EXPECT_EQ(r,
                (RunResult{0, announcement + "Completion Notice updated successfully for GatewayID: gw-3 ...\n", ""}));
    } else {
      // The upload source is joined and normalised with the system's separator.
      const std::string shown = PluginNativePath((in / "completion_notice.pdf").string());
      EXPECT_EQ(r, (RunResult{1, announcement + Failed(shown + c.failure), ""}));
    }
    EXPECT_TRUE(MemoryBounded(r));
    std::vector<std::string> targets = Targets(server_);
    targets.erase(targets.begin(), targets.begin() + static_cast<std::ptrdiff_t>(before));
    // A refused upload must still read the gateway, but it must send no PUT. So the check on the
    // file comes after the GET and before any upload.
    const std::vector<std::string> expected =
        c.failure.empty() ? std::vector<std::string>{get, put} : std::vector<std::string>{get};
    EXPECT_EQ(targets, expected);
  }
}

TEST_F(HostileFilesTest, ATracePathThatIsNotTheUsersOwnFileIsRefusedAndTheTraceGoesToStandardError) {
  server_.On("/v1/gateways", JsonRaw(R"({"gateways":[]})"));
  const fs::path victim = work_ / "victim.log";
  ASSERT_TRUE(WriteFile(victim, "another user's log\n"));
  fs::create_symlink(victim, work_ / "link.log");
  // The dangling link points at planted.log, which does not exist. The final check that it still
  // does not exist shows that the run never created a file through the link.
  fs::create_symlink(work_ / "planted.log", work_ / "dangling.log");
  ASSERT_EQ(::mkfifo((work_ / "fifo.log").c_str(), 0600), 0);
  const fs::path theirs = work_ / "theirs.log";
  ASSERT_TRUE(WriteFile(theirs, "theirs\n"));
  // Only a privileged run can give a file away; an unprivileged one leaves that case out.
  const bool given_away = ::chown(theirs.c_str(), ::geteuid() == 12345 ? 12346 : 12345, static_cast<gid_t>(-1)) == 0;
  struct Case {
    const char* name;
    fs::path path;
    std::string reason;
  };
  const Case cases[] = {
      {"a link to another file", work_ / "link.log", "is a symbolic link"},
      {"a link to nowhere", work_ / "dangling.log", "is a symbolic link"},
      {"a FIFO", work_ / "fifo.log", "is not a regular file"},
      {"a file of another user", theirs, "is owned by another user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.path == theirs && !given_away) continue;
    // Under the Windows build only the FIFO case runs, and the skip is reported on standard
    // output.
    if (PluginUnderWine() && c.reason != "is not a regular file") {
      // Wine follows a Linux symbolic link for a Windows program (which refuses Windows reparse
      // points), and file owners are not checked on Windows.
      std::cout << "[  SKIPPED ] " << c.name << ": does not apply to the Windows build under Wine\n";
      continue;
    }
    const RunResult r = Wd({"gateways"}, {{"NORVCLOUD_TRACE", c.path.string()}});
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_FALSE(r.timed_out);
    // Refusing the trace path is not fatal: the command still lists gateways and exits 0.
    EXPECT_EQ(r.out, ListingGateways() + "No Gateways were found.\n");
    // The refusal must be the very start of standard error, followed by a blank line.
    const std::string refusal = "An error occurred when creating log file '" + c.path.string() + "':\nopen " +
                                c.path.string() + ": " + c.reason + "\n\n";
    EXPECT_EQ(r.err.substr(0, refusal.size()), refusal);
    // The trace follows on standard error.
    EXPECT_NE(r.err.find("GET /v1/gateways?limit=0&version=2019-12-18", refusal.size()), std::string::npos) << r.err;
  }
  // After all cases the link's target is unchanged. The owner and planted-file checks run only
  // outside the Windows build, where those cases were skipped.
  EXPECT_EQ(ReadFile(victim), "another user's log\n");
  if (!PluginUnderWine()) {
    EXPECT_EQ(ReadFile(theirs), "theirs\n");
    EXPECT_FALSE(fs::exists(work_ / "planted.log"));
  }
}

TEST_F(HostileFilesTest, ATokenAnswerThatCouldNotBeSentBackIsNotStored) {
  // Every gateway listing answers 401, so the run has to refresh its token through
  // /identity/token, whose answer each case replaces.
  server_.On("/v1/gateways", RawAnswer().Status(401));
  // ok_rest closes the refresh token string and adds the remaining fields, so the cases differ
  // only in the token text in front of it.
  const std::string ok_rest = R"(","token_type":"Bearer","expires_in":3600})";
  struct Case {
    const char* name;
    std::string answer;
  };
  const Case cases[] = {
      {"line break in the access token", R"({"access_token":"a\r\nX-Injected: 1","refresh_token":"r)" + ok_rest},
      {"blank in the refresh token", R"({"access_token":"a","refresh_token":"r r)" + ok_rest},
      {"non-ASCII in the refresh token", R"({"access_token":"a","refresh_token":"r\u00e9)" + ok_rest},
  };
  // The host file is read once, before any case runs. Each run must leave it exactly as it was,
  // compared as an optional so that its presence is compared as well.
  const std::optional<std::string> before = ReadFile(host_.ConfigFile());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.On("/identity/token", JsonRaw(c.answer));
    const RunResult r = Wd({"gateways"});
    EXPECT_EQ(r, (RunResult{1,
                            ListingGateways() +
                                Failed("\nAuthentication failed. Unable to refresh auth token: the token service "
                                       "answered with a token holding control characters, blanks or non-ASCII "
                                       "characters. Try again later.\n"),
                            kListFailure}));
    EXPECT_EQ(ReadFile(host_.ConfigFile()), before);
  }
}

TEST_F(HostileFilesTest, AHostFileThatIsALinkToNowhereIsAConfigurationFault) {
  if (PluginUnderWine()) {
    GTEST_SKIP() << "Wine shows a Linux symbolic link to a Windows program as a missing file, not as a link "
                    "(the Windows build refuses reparse points; its unit tests cover that where links can be made)";
  }
  const fs::path config = host_.ConfigFile();
  fs::remove(config);
  // The host file is replaced by a link into a directory that does not exist.
  fs::create_symlink(host_.Dir() / "elsewhere" / "config.json", config);
  const RunResult r = Wd({"gateways"});
  EXPECT_EQ(r, (RunResult{1, "",
                          "configuration error: open " + config.string() +
                              ": a symbolic link to a file that does not exist\n"}));
  // After the refusal the link is still there, nothing was created at its target, and no request
  // reached the service.
  EXPECT_TRUE(fs::is_symlink(config));
  EXPECT_FALSE(fs::exists(host_.Dir() / "elsewhere"));
  EXPECT_TRUE(server_.Requests().empty());
}

}  // namespace
}  // namespace wd::testing
