// Shared pieces of the end-to-end tests that run the plug-in against a misbehaving service: the
// bound on the plug-in's memory, the texts every failed list shows, and a look at the files a run
// left behind.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e/e2e_env.hpp"
#include "e2e/service_e2e.hpp"
#include "fake_service/fault_server.hpp"

namespace wd::testing {

// How much more resident memory than a plain run (PlainRunPeakKib) a faulted run may take, in KiB
// (the plug-in's own peak, as the process runner measures it). A plain run takes about 13 MiB, and
// one that reads an answer up to the 32 MiB limit about 33 MiB more; under the sanitizers about
// 55 MiB and 75 MiB more, their shadow memory and quarantine growing with what the run allocates.
// A run under a tool that wraps the plug-in (valgrind) measures the tool as well and sets its own
// absolute bound in WD_PEAK_BOUND_KIB.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr long kPeakAllowanceKib = 200 * 1024;
#else
inline constexpr long kPeakAllowanceKib = 48 * 1024;
#endif

// Return the peak memory of a plain run, measured once per test process: `wd gateways` reading an
// empty page. It is what every run pays on this machine and build (the program, libcurl and its TLS
// libraries, the catalogues, one exchange), so the bound follows them. 0 when that run failed.
inline long PlainRunPeakKib() {
  static const long peak = [] {
    fake::FaultServer server;
    if (!server.Start()) return 0L;
    server.On(
        "/v1/gateways",
        fake::RawAnswer().Header("Content-Type", "application/json").Body(fake::RawBody::Text(R"({"gateways":[]})")));
    LoggedInHost host;
    TempDir work;
    RunOptions options;
    options.args = {"gateways"};
    options.env = host.Env(server.BaseURL());
    options.cwd = work.Path().string();
    const RunResult r = RunProcess(options);
    return r.exit_status == 0 && !r.timed_out ? r.peak_rss_kib : 0L;
  }();
  return peak;
}

// Return whether the run's peak memory was measured and stayed under the bound: a plain run's peak
// plus the allowance, or WD_PEAK_BOUND_KIB when that is set.
inline ::testing::AssertionResult MemoryBounded(const RunResult& r) {
  long bound = EnvNumber("WD_PEAK_BOUND_KIB", 0);
  if (bound == 0) {
    const long plain = PlainRunPeakKib();
    if (plain <= 0) return ::testing::AssertionFailure() << "the plain run that the memory bound builds on failed";
    bound = plain + kPeakAllowanceKib;
  }
  if (r.peak_rss_kib > 0 && r.peak_rss_kib < bound) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "peak resident memory " << r.peak_rss_kib << " KiB, bound " << bound
                                       << " KiB";
}

// Return a whole JSON answer of text.
inline fake::RawAnswer JsonRaw(const std::string& text) {
  return fake::RawAnswer().Header("Content-Type", "application/json").Body(fake::RawBody::Text(text));
}

// A test against the fault server, with a logged-in host and an empty working directory.
class FaultServerRun : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server_.Start()); }

  // Run the plug-in in the working directory against the fault server; the runner's time limit is
  // only a safety net (a plug-in blocked on a FIFO, say, ends there as a failure).
  RunResult Wd(const std::vector<std::string>& args, const std::map<std::string, std::string>& extra_env = {}) {
    RunOptions options;
    options.args = args;
    options.env = host_.Env(server_.BaseURL());
    for (const auto& [name, value] : extra_env) options.env[name] = value;
    options.cwd = work_.Path().string();
    return RunProcess(options);
  }

  LoggedInHost host_;
  TempDir work_;
  fake::FaultServer server_;
};

// The announcement of the gateway list.
inline std::string ListingGateways() { return "Listing Gateways" + std::string(kAs) + "\n"; }

// What a failed list leaves on standard error.
inline const std::string kListFailure = "FAILED\nFailed to List Gateways.\n\n";

// The URL of the first page of the gateway list at base_url.
inline std::string FirstPageURL(const std::string& base_url) {
  return base_url + "/v1/gateways?limit=0&version=2019-12-18";
}

// Return the names in dir, sorted (hidden temporary files included).
inline std::vector<std::string> Listing(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Return "METHOD PATH?QUERY" of every request a fault server received, in order.
inline std::vector<std::string> Targets(const fake::FaultServer& server) {
  std::vector<std::string> targets;
  for (const fake::RecordedRequest& r : server.Requests()) {
    targets.push_back(r.method + " " + r.path + (r.raw_query.empty() ? "" : "?" + r.raw_query));
  }
  return targets;
}

}  // namespace wd::testing
