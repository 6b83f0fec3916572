// A plug-in context for tests: the host state is in plain fields, and the token refresh answers
// from a queue and counts its calls. `fault`, when set, makes IsLoggedIn raise a configuration fault
// with that text, as a broken host configuration file would. It needs no test framework, so the fuzz
// targets use it too.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>

#include "kit/base/config_fault.hpp"
#include "kit/base/error.hpp"
#include "kit/plugin/plugin_context.hpp"

namespace wd::testing {

class FakePluginContext : public kit::plugin::PluginContext {
 public:
  std::string iam_token = "Bearer token-1";
  std::string iam_refresh_token = "refresh-1";
  std::string iam_endpoint;
  std::string cli_name = "norvcloud";
  std::string cloud_type = "public";
  std::string locale = "en_US";
  int64_t http_timeout = 0;
  bool ssl_disabled = false;
  bool logged_in = true;
  std::optional<std::string> fault;
  // Answers of RefreshIAMToken in order; a successful one also becomes the stored token. A refresh
  // with no answer queued fails and is counted in unexpected_refreshes, which the API and command
  // harnesses check at the end of every test.
  std::deque<kit::Result<std::string>> refresh_answers;
  int refresh_calls = 0;
  int unexpected_refreshes = 0;

  kit::Result<std::string> RefreshIAMToken() override {
    ++refresh_calls;
    if (refresh_answers.empty()) {
      ++unexpected_refreshes;
      return kit::Errorf("no refresh answer queued");
    }
    kit::Result<std::string> answer = std::move(refresh_answers.front());
    refresh_answers.pop_front();
    if (answer.ok()) iam_token = *answer;
    return answer;
  }

  std::string IAMToken() override { return iam_token; }
  std::string IAMRefreshToken() override { return iam_refresh_token; }
  std::string IAMEndpoint() override { return iam_endpoint; }
  std::string CLIName() override { return cli_name; }
  std::string Locale() override { return locale; }
  int64_t HTTPTimeout() override { return http_timeout; }
  bool IsSSLDisabled() override { return ssl_disabled; }

  std::string APIEndpoint() override { return ""; }
  kit::plugin::CFContext& CF() override { throw std::logic_error("FakePluginContext has no CF context"); }
  std::string ZURMEnvID() override { return ""; }
  std::string CloudName() override { return ""; }
  std::string CloudType() override { return cloud_type; }
  std::string ColorEnabled() override { return ""; }
  std::string CommandNamespace() override { return "wd"; }
  std::string ConsoleEndpoint() override { return ""; }
  kit::config::Account CurrentAccount() override { return {}; }
  kit::config::Region CurrentRegion() override { return {}; }
  kit::config::ResourceGroup CurrentResourceGroup() override { return {}; }
  bool HasAPIEndpoint() override { return false; }
  bool HasTargetedAccount() override { return false; }
  bool HasTargetedCF() override { return false; }
  bool HasTargetedZURM() override { return false; }
  bool HasTargetedPublicCF() override { return false; }
  bool HasTargetedRegion() override { return false; }
  bool HasTargetedResourceGroup() override { return false; }
  std::string IMSAccountID() override { return ""; }
  bool IsLoggedIn() override {
    if (fault) throw kit::ConfigFault(*fault);
    return logged_in;
  }
  bool IsLoggedInWithServiceID() override { return false; }
  kit::config::PluginConfig& PluginConfig() override {
    throw std::logic_error("FakePluginContext has no plug-in configuration");
  }
  std::string PluginDirectory() override { return ""; }
  std::string Trace() override { return ""; }
  std::string UserEmail() override { return ""; }
  bool VersionCheckEnabled() override { return false; }
};

}  // namespace wd::testing
