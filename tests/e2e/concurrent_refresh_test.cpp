// Plug-ins that meet one expired access token together refresh it once between them, all succeed,
// and a refresh keeps whatever another program changed in the host file while the plug-in ran.
//
// WD_REFRESH_PROCESSES runs the first test with that many processes only, WD_REFRESH_ROUNDS repeats
// each expiry (default 1); bench/concurrent_refresh.sh uses them for longer campaigns.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e/e2e_env.hpp"
#include "e2e/service_e2e.hpp"

namespace wd::testing {
namespace {

using Json = nlohmann::json;

// What `wd gateways` prints for the default login against a service without gateways.
const std::string kNoGateways = "Listing Gateways" + std::string(kAs) + "\nNo Gateways were found.\n";

// A logged-in host and a stateful fake with no gateways; each Expire() puts a fresh old pair in the
// host file and the fake and expires its access token.
class ConcurrentRefreshTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fake_.Start(fake::Mode::kStateful));
    options_.args = {"gateways"};
    options_.env = host_.Env(fake_);
    options_.time_limit = std::chrono::minutes(5);
  }

  // Return the host file as written: the default login with the refresh token "old-refresh-<tag>".
  Json Expire(const std::string& tag) {
    HostLogin login;
    login.refresh_token = "old-refresh-" + tag;
    fake_.Wendrel().SetTokens(MakeAccessToken(TokenIdentity{}, 0), login.refresh_token);
    fake_.Wendrel().ExpireAccessToken();
    Json document = HostConfigJson(login);
    WriteHostConfig(host_.Dir().Path(), document);
    return document;
  }

  // The host file with the pair the fake handed out on its latest refresh.
  Json WithLatestPair(Json document) {
    const int serial = fake_.Wendrel().RefreshCount();
    document["IAMToken"] = "Bearer " + MakeAccessToken(TokenIdentity{}, serial);
    document["IAMRefreshToken"] = "fake-refresh-" + std::to_string(serial);
    return document;
  }

  Json HostFile() const {
    std::optional<std::string> text = ReadFile(host_.ConfigFile());
    return text ? Json::parse(*text, nullptr, false) : Json("missing");
  }

  fake::FakeService fake_;
  LoggedInHost host_;
  RunOptions options_;
};

TEST_F(ConcurrentRefreshTest, PluginsMeetingOneExpirySendOneTokenRequestAndAllSucceed) {
  std::vector<int> counts = {2, 8, 32};
  if (const long only = EnvNumber("WD_REFRESH_PROCESSES", 0); only > 0) counts = {static_cast<int>(only)};
  const long rounds = EnvNumber("WD_REFRESH_ROUNDS", 1);
  for (int n : counts) {
    for (long round = 1; round <= rounds; ++round) {
      SCOPED_TRACE(std::to_string(n) + " processes, round " + std::to_string(round));
      const Json before = Expire(std::to_string(n) + "-" + std::to_string(round));
      const int requests_before = fake_.Wendrel().TokenRequestCount();

      std::vector<RunResult> results(static_cast<size_t>(n));
      std::latch start(n);
      std::vector<std::thread> threads;
      for (int i = 0; i < n; ++i) {
        threads.emplace_back([&, i] {
          start.arrive_and_wait();
          results[static_cast<size_t>(i)] = RunProcess(options_);
        });
      }
      for (std::thread& t : threads) t.join();

      int failures = 0;
      for (const RunResult& r : results) {
        failures += r != RunResult{0, kNoGateways, ""};
        EXPECT_EQ(r, (RunResult{0, kNoGateways, ""}));
      }
      const int token_requests = fake_.Wendrel().TokenRequestCount() - requests_before;
      std::cout << "[ refresh ] " << n << " processes, round " << round << ": failures " << failures
                << ", token requests " << token_requests << "\n";
      EXPECT_EQ(token_requests, 1);
      EXPECT_EQ(HostFile(), WithLatestPair(before));
    }
  }
}

// Another program changes the host file while the plug-in waits for the service's 401 (before the
// refresh reads the file under the lock) or for the token service (before it stores the new pair).
TEST_F(ConcurrentRefreshTest, ARefreshKeepsWhatOthersChangedInTheHostFile) {
  const std::string kLoginToken = MakeAccessToken(TokenIdentity{}, 900);
  struct Change {
    const char* name;
    std::function<void(Json&)> apply;
    bool new_login;  // the change is a new login: the fake takes its pair, and the plug-in retries with it
  };
  const Change kChanges[] = {
      {"region", [](Json& d) { d["Region"] = "eu-de", d["RegionID"] = "mccp:eu-de"; }, false},
      {"unknown member", [](Json& d) { d["HostOnly"] = {{"kept", Json::array({1, "two", nullptr})}}; }, false},
      {"new login", [&](Json& d) { d["IAMToken"] = "Bearer " + kLoginToken, d["IAMRefreshToken"] = "login"; }, true},
  };
  struct Moment {
    const char* name;
    const char* held;    // the path prefix whose answer waits while the file changes
    int token_requests;  // when the change is a new login
  };
  const Moment kMoments[] = {{"during the refused request", "/v1/", 0}, {"during the token request", "/identity/", 1}};

  int tag = 0;
  for (const Moment& moment : kMoments) {
    for (const Change& change : kChanges) {
      SCOPED_TRACE(std::string(change.name) + " " + moment.name);
      Json expected = Expire("change-" + std::to_string(++tag));
      const int requests_before = fake_.Wendrel().TokenRequestCount();
      fake_.ClearRequests();
      fake_.HoldRequests(moment.held);

      RunResult result;
      std::thread plugin([&] { result = RunProcess(options_); });
      bool arrived = false;
      for (int wait = 0; wait < 6000 && !arrived; ++wait) {
        for (const fake::RecordedRequest& r : fake_.Requests()) arrived = arrived || r.path.rfind(moment.held, 0) == 0;
        if (!arrived) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      ASSERT_TRUE(arrived) << "the plug-in sent nothing to " << moment.held;
      change.apply(expected);
      if (change.new_login) fake_.Wendrel().SetTokens(kLoginToken, "login");
      WriteHostConfig(host_.Dir().Path(), expected);
      fake_.ReleaseHeldRequests();
      plugin.join();

      EXPECT_EQ(result, (RunResult{0, kNoGateways, ""}));
      const int token_requests = fake_.Wendrel().TokenRequestCount() - requests_before;
      if (change.new_login) {
        EXPECT_EQ(token_requests, moment.token_requests);
        EXPECT_EQ(HostFile(), expected);
      } else {
        EXPECT_EQ(token_requests, 1);
        EXPECT_EQ(HostFile(), WithLatestPair(expected));
      }
    }
  }
}

TEST_F(ConcurrentRefreshTest, APluginWaitsForTheLockOnlySoLong) {
  if (PluginUnderWine()) {
    GTEST_SKIP() << "the lock this Linux test holds (flock) is not seen by the Windows build's LockFileEx under "
                    "Wine; two plug-in processes contending under Wine are covered by the crash-safety test";
  }
  const Json before = Expire("held");
  // Another process holds the lock and never lets go.
  const std::string lock_file = host_.ConfigFile().string() + ".lock";
  const int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  // The wait is the exchange's limit plus 10 seconds. The limit holds for the service's 401 too,
  // which must come in time on a loaded machine.
  options_.env["NORVCLOUD_HTTP_TIMEOUT"] = "5";

  RunResult result = RunProcess(options_);
  ::close(fd);

  EXPECT_EQ(result, (RunResult{1,
                               "Listing Gateways" + std::string(kAs) +
                                   "\nFAILED\n\nAuthentication failed. Unable to refresh auth token: Another "
                                   "process held the lock " +
                                   lock_file + " for more than 15 seconds. Try again later.\n\n\n",
                               "FAILED\nFailed to List Gateways.\n\n"}));
  EXPECT_EQ(fake_.Wendrel().TokenRequestCount(), 0);
  EXPECT_EQ(HostFile(), before);
}

}  // namespace
}  // namespace wd::testing
