// The plug-in killed (SIGKILL) at random moments must never leave a damaged file: the host file it
// rewrites after a token refresh always decodes and holds either the old or the new token pair, and
// a document downloaded over an existing file leaves either the old or the new document. Two
// plug-ins refreshing the same host file at once both succeed with one refresh and leave a valid
// file. A killed plug-in's lock on the host file goes with it, so the next run proceeds.
//
// Each test runs WD_CRASH_RUNS kills (default 60); the moments come from a generator seeded with
// WD_CRASH_SEED (default 1), printed so a failure can be replayed. bench/crash_safety.sh runs many
// more.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "e2e/e2e_env.hpp"
#include "e2e/service_e2e.hpp"

namespace wd::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int Runs() { return static_cast<int>(EnvNumber("WD_CRASH_RUNS", 60)); }

std::mt19937 SeededGenerator() {
  const long seed = EnvNumber("WD_CRASH_SEED", 1);
  std::cout << "[ crash   ] seed " << seed << ", " << Runs() << " runs\n";
  return std::mt19937(static_cast<unsigned>(seed));
}

// How long a whole run of the plug-in takes here, so that kill moments spread over all of it.
std::chrono::microseconds TimeOneRun(const RunOptions& options) {
  auto start = Clock::now();
  RunProcess(options);
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
}

// What a kill loop saw.
struct Tally {
  int killed = 0;    // the kill came before the plug-in ended
  int finished = 0;  // the plug-in ended first
  int old_state = 0;
  int new_state = 0;
  int stray_temp_files = 0;  // temporary files a kill left beside the target (never the target)
};

std::ostream& operator<<(std::ostream& os, const Tally& t) {
  return os << "killed " << t.killed << ", finished " << t.finished << ", old " << t.old_state << ", new "
            << t.new_state << ", stray temporary files " << t.stray_temp_files;
}

// Remove and count the hidden temporary files of target's directory ("." + name + ".tmp-...").
int RemoveTempFilesOf(const fs::path& target) {
  int count = 0;
  const std::string prefix = "." + target.filename().string() + ".tmp-";
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(target.parent_path(), ec)) {
    if (entry.path().filename().string().rfind(prefix, 0) == 0) {
      fs::remove(entry.path(), ec);
      ++count;
    }
  }
  return count;
}

// The refresh tokens of the old pair a run starts from: "old-refresh-" and the run's number.
const std::string kOldRefreshPrefix = "old-refresh-";

// The access token serial that a refresh token belongs to: 0 for an old pair, N for the pair
// "fake-refresh-N" the token service handed out on its Nth refresh.
std::optional<int> SerialOf(const std::string& refresh_token) {
  if (refresh_token.rfind(kOldRefreshPrefix, 0) == 0) return 0;
  const std::string prefix = "fake-refresh-";
  if (refresh_token.rfind(prefix, 0) != 0) return std::nullopt;
  try {
    return std::stoi(refresh_token.substr(prefix.size()));
  } catch (...) {
    return std::nullopt;
  }
}

// Check that the host file decodes and holds a matching pair; return the pair's serial.
std::optional<int> CheckHostFile(const fs::path& file) {
  std::optional<std::string> text = ReadFile(file);
  if (!text) {
    ADD_FAILURE() << "host file missing";
    return std::nullopt;
  }
  nlohmann::json config = nlohmann::json::parse(*text, nullptr, false);
  if (!config.is_object()) {
    ADD_FAILURE() << "host file does not decode: " << *text;
    return std::nullopt;
  }
  std::string refresh = config.value("IAMRefreshToken", "");
  std::optional<int> serial = SerialOf(refresh);
  if (!serial) {
    ADD_FAILURE() << "unexpected refresh token: " << refresh;
    return std::nullopt;
  }
  EXPECT_EQ(config.value("IAMToken", ""), "Bearer " + MakeAccessToken(TokenIdentity{}, *serial))
      << "access and refresh tokens of different pairs";
  EXPECT_EQ(config.value("Account", nlohmann::json()).value("Name", ""), "Example Account")
      << "a member of the host file was lost";
  return serial;
}

// A logged-in host whose access token the stateful fake no longer accepts, so that `wd gateways`
// refreshes the pair and rewrites the host file.
class RefreshFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fake_.Start(fake::Mode::kStateful));
    fake_.Wendrel().SeedDemoData();
    options_.args = {"gateways"};
    options_.env = host_.Env(fake_);
  }

  // Put an old pair in the host file and in the fake, and expire its access token. Every reset
  // gives the old pair a refresh token of its own: a killed run can leave a token request on its
  // way that the fake serves only after this reset, and that request must not use up the token the
  // next run refreshes with.
  void Reset() {
    login_.refresh_token = kOldRefreshPrefix + std::to_string(++resets_);
    fake_.Wendrel().SetTokens(MakeAccessToken(TokenIdentity{}, 0), login_.refresh_token);
    fake_.Wendrel().ExpireAccessToken();
    WriteHostConfig(host_.Dir().Path(), login_);
  }

  fake::FakeService fake_;
  LoggedInHost host_;
  HostLogin login_;
  int resets_ = 0;
  RunOptions options_;
};

using CrashSafetyTest = RefreshFixture;

TEST_F(CrashSafetyTest, KilledDuringTheRefreshTheHostFileHoldsTheOldOrTheNewPair) {
  Reset();
  std::chrono::microseconds whole = TimeOneRun(options_);
  ASSERT_EQ(CheckHostFile(host_.ConfigFile()), 1) << "a run without a kill refreshes once";

  std::mt19937 random = SeededGenerator();
  std::uniform_int_distribution<long> moment(0, whole.count() * 5 / 4);
  Tally tally;
  for (int run = 0; run < Runs(); ++run) {
    Reset();
    const int before = fake_.Wendrel().RefreshCount();
    options_.time_limit = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::microseconds(moment(random)) + std::chrono::microseconds(999));
    // The runner's time limit is the kill: SIGKILL to the plug-in's process group.
    RunResult result = RunProcess(options_);
    (result.timed_out ? tally.killed : tally.finished)++;
    if (!result.timed_out) {
      EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
    }
    tally.stray_temp_files += RemoveTempFilesOf(host_.ConfigFile());
    std::optional<int> serial = CheckHostFile(host_.ConfigFile());
    if (!serial) continue;
    if (*serial == 0) {
      tally.old_state++;
    } else {
      tally.new_state++;
      // The new pair is the one the token service handed out in this run.
      EXPECT_EQ(*serial, fake_.Wendrel().RefreshCount());
      EXPECT_GT(fake_.Wendrel().RefreshCount(), before);
    }
  }
  std::cout << "[ crash   ] host file: " << tally << "\n";
  EXPECT_GT(tally.killed, 0);
}

TEST(CrashSafetyDownloadTest, KilledDuringADownloadTheExistingDocumentIsWholeOrReplacedWhole) {
  fake::FakeService fake;
  ASSERT_TRUE(fake.Start(fake::Mode::kScripted));
  // A document of a few megabytes keeps the transfer going long enough for kills to land in it.
  std::string document = "%PDF-1.4\n";
  while (document.size() < (4u << 20)) document += "stream of the signed letter of authorisation\n";
  document += "%%EOF\n";
  fake.Stub("GET", "/v1/gateways/gw-2",
            fake::JsonAnswer(200, {{"id", "gw-2"}, {"name", "branch"}, {"operational_status", "loa_created"},
                                   {"created_at", "2019-12-18T10:20:30Z"}, {"global", false}, {"metered", false}}),
            fake::Times::kRepeat);
  fake.Stub("GET", "/v1/gateways/gw-2/loas", fake::Answer{200, {{"Content-Type", "application/pdf"}}, document, {}},
            fake::Times::kRepeat);
  LoggedInHost host;
  TempDir work;
  const fs::path target = work / "loa_cfa.pdf";
  const std::string old_document = "%PDF-1.4 the LOA downloaded last week\n";
  RunOptions options;
  options.args = {"loa", "gw-2", "--file", work.Path().string()};
  options.env = host.Env(fake);

  ASSERT_TRUE(WriteFile(target, old_document));
  std::chrono::microseconds whole = TimeOneRun(options);
  ASSERT_EQ(ReadFile(target), document) << "a run without a kill replaces the document";

  std::mt19937 random = SeededGenerator();
  std::uniform_int_distribution<long> moment(0, whole.count() * 5 / 4);
  Tally tally;
  for (int run = 0; run < Runs(); ++run) {
    ASSERT_TRUE(WriteFile(target, old_document));
    options.time_limit = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::microseconds(moment(random)) + std::chrono::microseconds(999));
    RunResult result = RunProcess(options);
    (result.timed_out ? tally.killed : tally.finished)++;
    if (!result.timed_out) {
      EXPECT_EQ(result.exit_status, 0) << result.err;
    }
    tally.stray_temp_files += RemoveTempFilesOf(target);
    std::optional<std::string> now = ReadFile(target);
    ASSERT_TRUE(now.has_value()) << "the document vanished";
    if (*now == old_document) {
      tally.old_state++;
    } else if (*now == document) {
      tally.new_state++;
    } else {
      ADD_FAILURE() << "damaged document of " << now->size() << " bytes";
    }
  }
  std::cout << "[ crash   ] download: " << tally << "\n";
  EXPECT_GT(tally.killed, 0);
}

TEST_F(CrashSafetyTest, TwoPluginsRefreshingTheSameHostFileBothSucceedWithOneRefresh) {
  const int rounds = std::max(10, Runs() / 3);
  for (int round = 0; round < rounds; ++round) {
    Reset();
    const int before = fake_.Wendrel().TokenRequestCount();
    RunResult first;
    RunResult second;
    std::thread other([&] { second = RunProcess(options_); });
    first = RunProcess(options_);
    other.join();
    // The second to take the lock finds the pair the first one stored and sends no token request.
    for (const RunResult* r : {&first, &second}) {
      EXPECT_FALSE(r->timed_out);
      EXPECT_EQ(r->exit_status, 0) << r->out << r->err;
    }
    EXPECT_EQ(fake_.Wendrel().TokenRequestCount() - before, 1);
    EXPECT_EQ(RemoveTempFilesOf(host_.ConfigFile()), 0);
    std::optional<int> serial = CheckHostFile(host_.ConfigFile());
    if (serial) {
      EXPECT_EQ(*serial, fake_.Wendrel().RefreshCount()) << "the stored pair is not the one handed out";
    }
  }
  std::cout << "[ crash   ] concurrent refresh: " << rounds << " rounds\n";
}

}  // namespace
}  // namespace wd::testing
