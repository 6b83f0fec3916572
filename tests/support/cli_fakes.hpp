// Test doubles for command-framework tests: a UI writing to string streams and a plug-in context
// answering from fields.
#pragma once

#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/catalogue.hpp"
#include "kit/base/config_fault.hpp"
#include "kit/i18n/i18n.hpp"
#include "kit/plugin/plugin_context.hpp"
#include "kit/terminal/color.hpp"
#include "kit/terminal/ui.hpp"
#include "kit/trace/printer.hpp"

namespace wd::cli::testing {

// A UI over two string streams, shaped like the terminal UI: Say on out, Failed on err.
class FakeUI : public kit::terminal::UI {
 public:
  void Say(std::string_view text) override { out << text << "\n"; }
  void Warn(std::string_view text) override { out << kit::terminal::WarningColor(text) << "\n"; }
  void Ok() override { out << kit::terminal::SuccessColor(kit::i18n::KitT("OK")) << "\n"; }
  void Failed(std::string_view text) override {
    err << kit::terminal::FailureColor(kit::i18n::KitT("FAILED")) << "\n" << text << "\n\n";
  }
  kit::Result<bool> Confirm(std::string_view) override { return confirm_answer; }
  kit::Result<bool> ConfirmWithDefault(bool, std::string_view) override { return confirm_answer; }
  kit::Result<std::string> Ask(std::string_view) override { return std::string(); }
  kit::Result<std::string> AskForPassword(std::string_view) override { return std::string(); }
  kit::Result<int> SelectOne(const std::vector<std::string>&, std::string_view) override { return -1; }
  std::unique_ptr<kit::terminal::Table> Table(const std::vector<std::string>&) override {
    throw std::logic_error("FakeUI has no tables");
  }
  std::ostream& Writer() override { return out; }

  std::ostringstream out;
  std::ostringstream err;
  bool confirm_answer = true;
};

// A plug-in context whose answers are plain fields. `fault`, when set, makes IsLoggedIn raise a
// configuration fault with that text, as a broken host configuration file would.
class FakePluginContext : public kit::plugin::PluginContext {
 public:
  bool logged_in = true;
  std::string cloud_type = "public";
  std::string cli_name = "norvcloud";
  std::optional<std::string> fault;

  std::string APIEndpoint() override { return ""; }
  kit::plugin::CFContext& CF() override { throw std::logic_error("FakePluginContext has no CF context"); }
  std::string ZURMEnvID() override { return ""; }
  std::string CLIName() override { return cli_name; }
  std::string CloudName() override { return ""; }
  std::string CloudType() override { return cloud_type; }
  std::string ColorEnabled() override { return ""; }
  std::string CommandNamespace() override { return "wd"; }
  std::string ConsoleEndpoint() override { return ""; }
  kit::config::Account CurrentAccount() override { return {}; }
  kit::config::Region CurrentRegion() override { return {}; }
  kit::config::ResourceGroup CurrentResourceGroup() override { return {}; }
  int64_t HTTPTimeout() override { return 0; }
  bool HasAPIEndpoint() override { return false; }
  bool HasTargetedAccount() override { return false; }
  bool HasTargetedCF() override { return false; }
  bool HasTargetedZURM() override { return false; }
  bool HasTargetedPublicCF() override { return false; }
  bool HasTargetedRegion() override { return false; }
  bool HasTargetedResourceGroup() override { return false; }
  std::string IAMEndpoint() override { return ""; }
  std::string IAMRefreshToken() override { return ""; }
  std::string IAMToken() override { return ""; }
  std::string IMSAccountID() override { return ""; }
  bool IsLoggedIn() override {
    if (fault) throw kit::ConfigFault(*fault);
    return logged_in;
  }
  bool IsLoggedInWithServiceID() override { return false; }
  bool IsSSLDisabled() override { return false; }
  std::string Locale() override { return "en_US"; }
  kit::config::PluginConfig& PluginConfig() override {
    throw std::logic_error("FakePluginContext has no plug-in configuration");
  }
  std::string PluginDirectory() override { return ""; }
  kit::Result<std::string> RefreshIAMToken() override { return kit::Errorf("no refresh in tests"); }
  std::string Trace() override { return ""; }
  std::string UserEmail() override { return ""; }
  bool VersionCheckEnabled() override { return false; }
};

// Records trace lines; install with kit::trace::ScopedLogger.
class RecordingPrinter : public kit::trace::Printer {
 public:
  void Write(std::string_view message) override {
    text += message;
    if (message.empty() || message.back() != '\n') text += '\n';
  }
  std::string text;
};

// Return the id with its {{.Name}} placeholders filled: the en_US catalogue's behaviour.
inline std::string FillPlaceholders(std::string_view id, const kit::i18n::TemplateData& data) {
  std::string text(id);
  for (const auto& [key, value] : data) {
    const std::string placeholder = "{{." + key + "}}";
    for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at)) {
      text.replace(at, placeholder.size(), value);
      at += value.size();
    }
  }
  return text;
}

// Installs `translate` as T and KitT and rebuilds the catalogue with it; puts everything back on
// destruction. The default translates like en_US.
class ScopedT {
 public:
  explicit ScopedT(kit::i18n::TranslateFunc translate = FillPlaceholders) {
    kit::i18n::SetT(translate);
    kit::i18n::SetKitT(translate);
    RetranslateCatalogue();
  }
  ~ScopedT() {
    restore_.reset();
    RetranslateCatalogue();
  }
  ScopedT(const ScopedT&) = delete;
  ScopedT& operator=(const ScopedT&) = delete;

 private:
  std::unique_ptr<kit::i18n::ScopedTranslations> restore_ = std::make_unique<kit::i18n::ScopedTranslations>();
};

}  // namespace wd::cli::testing
