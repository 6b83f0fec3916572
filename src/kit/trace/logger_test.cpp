// Tests of the trace setting, the stream and file printers and the line format.
#include "kit/trace/logger.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "kit/i18n/i18n.hpp"
#include "kit/platform/process.hpp"
#include "support/temp_dir.hpp"
#include "support/translations.hpp"

namespace kit::trace {
namespace {

namespace fs = std::filesystem;

using wd::testing::ReadFile;
using wd::testing::ScopedFilledT;
using wd::testing::TempDir;

// Runs the test body in another working directory and goes back afterwards.
class ScopedCwd {
 public:
  explicit ScopedCwd(const fs::path& dir) : saved_(fs::current_path()) { fs::current_path(dir); }
  ~ScopedCwd() { fs::current_path(saved_); }

 private:
  fs::path saved_;
};

TEST(LoggerTest, PrintAddsALineFeedOnlyWhenMissing) {
  std::ostringstream err;
  auto logger = NewStdLogger(err);
  logger->Print("one");
  logger->Print("two\n");
  logger->Print("");
  logger->Print("100% %s\n\n");
  EXPECT_EQ(err.str(), "one\ntwo\n\n100% %s\n\n");
  EXPECT_TRUE(logger->Close().ok());
}

// Trace messages carry outside text: controls are shown as escapes, while tabs and the carriage
// returns of header lines stay. Write takes text that is already fit to be shown.
TEST(LoggerTest, PrintShowsControlCharactersAsEscapesAndWriteDoesNot) {
  std::ostringstream err;
  auto logger = NewStdLogger(err);
  logger->Print("a\x1b]52;c;aGk=\x07\tb\r\nc\rd\xc2\x9b\xe2\x80\xae");
  logger->Println({"Failing with error: ", "x\x1b[2J"});
  logger->Write("\x1b[1mREQUEST:\x1b[0m");
  EXPECT_EQ(err.str(),
            "a\\u001b]52;c;aGk=\\u0007\tb\r\nc\\u000dd\\u009b\\u202e\n"
            "Failing with error:  x\\u001b[2J\n"
            "\x1b[1mREQUEST:\x1b[0m\n");
}

TEST(LoggerTest, PrintlnJoinsWithOneBlank) {
  std::ostringstream err;
  auto logger = NewStdLogger(err);
  logger->Println({"Failing with error: ", "gateway not found"});
  logger->Println({"a", "", "b"});
  EXPECT_EQ(err.str(), "Failing with error:  gateway not found\na  b\n");
}

TEST(LoggerTest, TraceSettings) {
  TempDir dir;
  ASSERT_FALSE(dir.Path().empty());
  ScopedCwd cwd(dir.Path());
  struct Case {
    const char* name;
    std::string setting;
    std::string err;   // what reaches the error stream
    std::string file;  // the file expected to hold the trace, if any
  };
  const Case cases[] = {
      {"empty is off", "", "", ""},
      {"false is off", "false", "", ""},
      {"False is off", "False", "", ""},
      {"FALSE is off", "FALSE", "", ""},
      {"true is the error stream", "true", "traced\n", ""},
      {"TRUE is the error stream", "TRUE", "traced\n", ""},
      {"True is the error stream", "True", "traced\n", ""},
      {"leading blank makes a file name", " true", "", " true"},
      {"file name keeps its case", "Trace.LOG", "", "Trace.LOG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream err;
    std::shared_ptr<Printer> logger = NewLogger(c.setting, err);
    logger->Print("traced");
    EXPECT_EQ(err.str(), c.err);
    if (c.file.empty()) {
      EXPECT_TRUE(fs::is_empty(dir.Path()));
    } else {
      EXPECT_EQ(ReadFile(dir.Path() / c.file), "traced\n");
      fs::remove(dir.Path() / c.file);
    }
    if (c.err.empty() && c.file.empty()) {
      EXPECT_NE(dynamic_cast<NullLogger*>(logger.get()), nullptr);
    }
  }
}

TEST(LoggerTest, FileIsAppendedToAndCreatedOwnerOnly) {
  TempDir dir;
  const fs::path existing = dir.Path() / "existing.log";
  std::ofstream(existing, std::ios::binary) << "earlier run\n";
  const fs::path fresh = dir.Path() / "fresh.log";
  std::ostringstream err;
  {
    auto a = NewFileLogger(existing.string(), err);
    a->Print("first");
    a->Print("second\n");
    auto b = NewFileLogger(fresh.string(), err);
    b->Print("x");
    EXPECT_TRUE(b->Close().ok());
    b->Print("after close is dropped");
  }
  EXPECT_EQ(ReadFile(existing), "earlier run\nfirst\nsecond\n");
  EXPECT_EQ(ReadFile(fresh), "x\n");
  if (platform::OperatingSystemName() != "windows") {  // a Windows profile is private to its user
    EXPECT_EQ(fs::status(fresh).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  }
  EXPECT_EQ(err.str(), "");
}

TEST(LoggerTest, UnopenableFileFallsBackToTheErrorStream) {
  ScopedFilledT kit;
  TempDir dir;
  // A "%" in the message is printed as it is, never taken for a directive.
  const std::string path = (dir.Path() / "missing-%s-%d" / "trace.log").string();
  std::ostringstream err;
  std::shared_ptr<Printer> logger = NewLogger(path, err);
  logger->Print("then the trace");
  EXPECT_EQ(err.str(), "An error occurred when creating log file '" + path + "':\nopen " + path +
                           ": No such file or directory\n\nthen the trace\n");
  EXPECT_FALSE(fs::exists(dir.Path() / "missing-%s-%d"));
}

TEST(LoggerTest, MessagesFromSeveralThreadsDoNotInterleave) {
  TempDir dir;
  const fs::path file = dir.Path() / "t.log";
  std::ostringstream err;
  auto logger = NewFileLogger(file.string(), err);
  std::ostringstream stream;
  auto stream_logger = NewStdLogger(stream);
  const int kThreads = 4;
  const int kMessages = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const std::string line(5000, static_cast<char>('a' + t));
      for (int i = 0; i < kMessages; ++i) {
        logger->Print(line);
        stream_logger->Print(line);
      }
    });
  }
  for (auto& th : threads) th.join();
  for (const std::string& text : {ReadFile(file).value_or(""), stream.str()}) {
    std::istringstream lines(text);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
      ++count;
      ASSERT_EQ(line.size(), 5000u);
      ASSERT_EQ(line.find_first_not_of(line[0]), std::string::npos);
    }
    EXPECT_EQ(count, kThreads * kMessages);
  }
}

}  // namespace
}  // namespace kit::trace
