// Test doubles for command-framework tests: a UI writing to string streams, the fake plug-in context,
// the recording trace printer, and translations that rebuild the command catalogue.
#pragma once

#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "cli/catalogue.hpp"
#include "kit/i18n/i18n.hpp"
#include "kit/terminal/color.hpp"
#include "kit/terminal/ui.hpp"
#include "support/fake_context.hpp"
#include "support/recording_printer.hpp"
#include "support/translations.hpp"

namespace wd::testing {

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

// Installs `translate` as T and KitT and rebuilds the catalogue with it; puts everything back on
// destruction. The default translates like en_US.
class ScopedT {
 public:
  explicit ScopedT(kit::i18n::TranslateFunc translate = FillPlaceholders)
      : translations_(std::make_unique<ScopedFilledT>(std::move(translate))) {
    cli::RetranslateCatalogue();
  }
  ~ScopedT() {
    translations_.reset();
    cli::RetranslateCatalogue();
  }
  ScopedT(const ScopedT&) = delete;
  ScopedT& operator=(const ScopedT&) = delete;

 private:
  std::unique_ptr<ScopedFilledT> translations_;
};

}  // namespace wd::testing
