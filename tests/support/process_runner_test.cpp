// Tests of the child-process runner that every end-to-end test relies on.
#include "support/process_runner.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "support/temp_dir.hpp"

namespace wd::testing {
namespace {

struct Case {
  const char* name;
  RunOptions options;
  RunResult expected;
};

RunOptions Shell(const std::string& script, std::map<std::string, std::string> env = {},
                 std::optional<std::string> stdin_text = std::nullopt) {
  RunOptions options;
  options.program = "/bin/sh";
  options.args = {"-c", script};
  options.env = std::move(env);
  options.stdin_text = std::move(stdin_text);
  return options;
}

TEST(RunProcessTest, CapturesStreamsStatusAndInput) {
  RunOptions env_only;
  env_only.program = "/usr/bin/env";
  env_only.env = {{"ONLY", "this"}, {"PATH", "/custom/bin"}};
  RunOptions missing;
  missing.program = "/nonexistent/program";

  const Case cases[] = {
      {"separate streams and exit code", Shell("printf out; printf err >&2; exit 3"), {3, "out", "err", false}},
      {"stdin is fed and then closed", Shell("cat; echo end", {}, "line 1\nline 2\n"),
       {0, "line 1\nline 2\nend\n", "", false}},
      {"empty stdin reads as end of file", Shell("cat; echo end", {}, ""), {0, "end\n", "", false}},
      {"no stdin means /dev/null", Shell("cat; echo end"), {0, "end\n", "", false}},
      {"environment is exactly the given one", env_only, {0, "ONLY=this\nPATH=/custom/bin\n", "", false}},
      {"killed by a signal", Shell("kill -TERM $$"), {143, "", "", false}},
      {"program that cannot start", missing, {127, "", "cannot start /nonexistent/program: No such file or directory", false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RunProcess(c.options), c.expected);
  }
}

TEST(RunProcessTest, InheritsOnlyPathWhenTheMapHasNone) {
  RunOptions options;
  options.program = "/usr/bin/env";
  options.env = {{"A", "1"}};
  RunResult result = RunProcess(options);
  const char* path = std::getenv("PATH");
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(result, (RunResult{0, "A=1\nPATH=" + std::string(path) + "\n", "", false}));
}

TEST(RunProcessTest, RunsInTheGivenDirectory) {
  TempDir dir;
  RunOptions options = Shell("pwd");
  options.cwd = dir.Path().string();
  EXPECT_EQ(RunProcess(options), (RunResult{0, dir.Path().string() + "\n", "", false}));
}

// A child that writes a lot to both streams while the runner still feeds its input deadlocks a
// runner that reads the streams one after the other.
TEST(RunProcessTest, MovesLargeStreamsBothWaysWithoutDeadlock) {
  std::string input;
  for (int i = 0; i < 100000; ++i) input += "line " + std::to_string(i) + "\n";
  RunResult result = RunProcess(Shell("tee /dev/stderr", {}, input));
  EXPECT_EQ(result, (RunResult{0, input, input, false}));
}

TEST(RunProcessTest, KillsAChildThatOutlivesTheTimeLimit) {
  // The limit leaves the shell ample time to write its line first, however loaded the machine.
  RunOptions options = Shell("echo started; exec sleep 30");
  options.time_limit = std::chrono::seconds(3);
  EXPECT_EQ(RunProcess(options), (RunResult{137, "started\n", "", true}));
}

// The peak memory is the child's own (it grows with what the child touches) and is not part of
// equality, so existing comparisons of whole results keep their meaning.
TEST(RunProcessTest, ReportsTheChildsPeakMemoryApartFromEquality) {
  RunOptions small;
  small.program = "/bin/dd";
  small.args = {"if=/dev/zero", "of=/dev/null", "bs=1M", "count=1", "status=none"};
  RunOptions large = small;
  large.args[2] = "bs=96M";  // dd reads into one buffer of the block size
  const RunResult small_run = RunProcess(small);
  const RunResult large_run = RunProcess(large);
  EXPECT_EQ(small_run, (RunResult{0, "", "", false}));
  EXPECT_EQ(large_run, (RunResult{0, "", "", false}));
  EXPECT_GT(small_run.peak_rss_kib, 0);
  EXPECT_LT(small_run.peak_rss_kib, 64 * 1024);
  EXPECT_GT(large_run.peak_rss_kib, 96 * 1024);
  EXPECT_EQ(small_run, large_run);
}

// A child forked from a large process shares its pages until exec, and wait4 would count them: the
// figure must still be the program's own.
TEST(RunProcessTest, PeakMemoryIsTheProgramsOwnHoweverLargeTheTestProcess) {
  std::vector<char> ballast(160u << 20);
  for (size_t i = 0; i < ballast.size(); i += 4096) ballast[i] = 1;
  RunOptions small;
  small.program = "/bin/dd";
  small.args = {"if=/dev/zero", "of=/dev/null", "bs=1M", "count=1", "status=none"};
  const RunResult r = RunProcess(small);
  EXPECT_EQ(r, (RunResult{0, "", "", false}));
  EXPECT_GT(r.peak_rss_kib, 0);
  EXPECT_LT(r.peak_rss_kib, 64 * 1024);
  EXPECT_EQ(static_cast<volatile char*>(ballast.data())[ballast.size() - 4096], 1);
}

TEST(RunTest, StartsTheBinaryNamedByWdBinary) {
  // ctest gives this executable no WD_BINARY; the runner says so instead of starting anything.
  if (!BinaryPath().empty()) GTEST_SKIP() << "WD_BINARY is set";
  // Inside a test body, plain Run names testing::Test::Run; the runner needs its full name.
  EXPECT_EQ(wd::testing::Run({"SendMetadata"}, {}, ""),
            (RunResult{127, "", "no program to run: WD_BINARY is not set", false}));
}

}  // namespace
}  // namespace wd::testing
