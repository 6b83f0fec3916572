// Shared pieces of the end-to-end tests that run the plug-in against the fake Wendrel service: a
// logged-in host with the plug-in pointed at the fake, the requests the fake received in a form that
// compares whole, and builders for the help, table and failure texts that many tests expect.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "e2e/e2e_env.hpp"
#include "fake_service/fake_service.hpp"
#include "support/host_config.hpp"
#include "support/process_runner.hpp"
#include "support/temp_dir.hpp"

namespace wd::testing {

// The end of every announcement line of the default login.
inline constexpr char kAs[] = " under account Example Account as user user@example.com...";

// The access token that a host configuration written with default values holds, with its type word.
inline std::string DefaultAuthorization() { return "Bearer " + MakeAccessToken(TokenIdentity{}, 0); }

// A logged-in user's configuration directory and the environment that points the plug-in at a fake.
class LoggedInHost {
 public:
  explicit LoggedInHost(const HostLogin& login = HostLogin{}) { WriteHostConfig(dir_.Path(), login); }

  const TempDir& Dir() const { return dir_; }
  std::filesystem::path ConfigFile() const { return dir_ / "config.json"; }

  // The host's variables plus the service endpoint and the token service, both at fake (its base URL
  // keeps its scheme), and a fixed time zone two hours east of UTC for the dates of detail views.
  std::map<std::string, std::string> Env(const fake::FakeService& fake) const { return Env(fake.BaseURL()); }
  // The same with both addresses at base_url ("http://127.0.0.1:PORT").
  std::map<std::string, std::string> Env(const std::string& base_url) const {
    auto env = HostEnv(dir_.Path());
    env["NORVCLOUD_WD_API_ENDPOINT"] = base_url;
    env["IAM_ENDPOINT"] = base_url;
    env["TZ"] = "XST-2";
    return env;
  }

 private:
  TempDir dir_;
};

// One request as the service received it, reduced to what the tests compare whole.
struct SentRequest {
  std::string method;
  std::string target;  // the path and, after "?", the query as sent
  std::string body;

  bool operator==(const SentRequest&) const = default;
};

inline void PrintTo(const SentRequest& request, std::ostream* os) {
  *os << request.method << " " << request.target;
  if (!request.body.empty()) *os << " body " << ::testing::PrintToString(request.body);
}

// Return the requests fake received, in order. A JSON encoder may end its document with one line
// feed; that line feed is not part of the document, so it is dropped from JSON bodies.
inline std::vector<SentRequest> Sent(const fake::FakeService& fake) {
  std::vector<SentRequest> sent;
  for (const fake::RecordedRequest& r : fake.Requests()) {
    SentRequest s{r.method, r.path + (r.raw_query.empty() ? "" : "?" + r.raw_query), r.body};
    if (r.Header("Content-Type") == "application/json" && !s.body.empty() && s.body.back() == '\n') {
      s.body.pop_back();
    }
    sent.push_back(std::move(s));
  }
  return sent;
}

// The help of one command: title is the name, aliases and description ("gateways, gws - List all
// Gateways"), usage follows "norvcloud wd ", and every flag's rendering is padded to flag_width
// (the longest rendering plus two blanks) before its usage text.
inline std::string CommandHelp(const std::string& title, const std::string& usage,
                               const std::vector<std::pair<std::string, std::string>>& flags = {},
                               size_t flag_width = 0) {
  std::string text = "NAME:\n    " + title + "\n\nUSAGE:\n    norvcloud wd " + usage + "\n";
  if (!flags.empty()) {
    text += "\nOPTIONS:\n";
    for (const auto& [flag, usage_text] : flags) text += "   " + Pad(flag, flag_width) + usage_text + "\n";
  }
  return text + "\n";
}

inline const std::pair<std::string, std::string> kOutputFlag{"--output value",
                                                             "Specify Output Format. Only JSON is supported."};
inline const std::pair<std::string, std::string> kForceFlag{"--force, -f", "Force the operation without confirmation"};

// What a usage error leaves on standard error.
inline std::string UsageFailure(const std::string& sentence) {
  return "FAILED\nIncorrect Usage: " + sentence + "\n\n";
}

// What a failure reported with its message leaves on standard output: "FAILED", the message, and an
// empty line.
inline std::string Failed(const std::string& message) { return "FAILED\n" + message + "\n\n"; }

// One table line: each cell but the last padded to its column width, every cell followed by three
// blanks.
inline std::string TableLine(const std::vector<std::string>& cells, const std::vector<size_t>& widths) {
  std::string line;
  for (size_t i = 0; i < cells.size(); ++i) {
    line += (i + 1 < cells.size() ? Pad(cells[i], widths[i]) : cells[i]) + "   ";
  }
  return line + "\n";
}

// A detail view: the line of the two empty header cells, then one line per label and value, the
// labels padded to label_width.
inline std::string DetailView(const std::vector<std::pair<std::string, std::string>>& rows, size_t label_width) {
  std::string text = std::string(label_width, ' ') + "      \n";
  for (const auto& [label, value] : rows) text += Pad(label, label_width) + "   " + value + "   \n";
  return text;
}

// The error text of a service error document with one item and the fake's trace.
inline std::string WderrorText(const std::string& code, const std::string& message) {
  return "Error code: " + code + "\nError message: " + message + "\nTrace ID: fake-trace\n";
}

}  // namespace wd::testing
