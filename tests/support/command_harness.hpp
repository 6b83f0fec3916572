// Test support for the resource commands: the wd application run in-process over the real
// terminal UI on string streams, a scripted transport, a fixed clock and the English catalogues.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "cli/catalogue.hpp"
#include "cli/dispatch.hpp"
#include "commands/actions.hpp"
#include "kit/base/clock.hpp"
#include "kit/base/environment.hpp"
#include "kit/base/streams.hpp"
#include "kit/i18n/asset.hpp"
#include "kit/i18n/catalogue.hpp"
#include "kit/i18n/i18n.hpp"
#include "kit/plugin/plugin.hpp"
#include "kit/terminal/color.hpp"
#include "kit/terminal/terminal_ui.hpp"
#include "support/fake_context.hpp"
#include "support/fake_transport.hpp"

namespace wd::testing {

// Makes T speak the plug-in's en_US catalogue and KitT the kit's, as a run in English does, and puts
// the previous functions back afterwards.
class EnglishTranslations {
 public:
  EnglishTranslations() {
    kit::i18n::InitKitTranslations();
    kit::Result<std::string> catalogue = kit::i18n::Asset("plugin/i18n/resources/en_US.all.json");
    EXPECT_TRUE(catalogue.ok());
    if (catalogue.ok()) {
      EXPECT_TRUE(kit::i18n::Store().AddCatalogue("en_US", *catalogue).ok());
    }
    kit::i18n::SetT(kit::i18n::BoundTo("en_US"));
    cli::RetranslateCatalogue();
  }
  ~EnglishTranslations() {
    restore_.reset();
    cli::RetranslateCatalogue();
  }
  EnglishTranslations(const EnglishTranslations&) = delete;
  EnglishTranslations& operator=(const EnglishTranslations&) = delete;

 private:
  std::unique_ptr<kit::i18n::ScopedTranslations> restore_ = std::make_unique<kit::i18n::ScopedTranslations>();
};

// A logged-in user of account "Acme" with the e-mail "jo@example.com".
class UserContext : public FakePluginContext {
 public:
  kit::config::Account CurrentAccount() override { return kit::config::Account{"acct-1", "Acme", ""}; }
  std::string UserEmail() override { return "jo@example.com"; }
};

// The announcement tail every command writes for that user.
inline constexpr const char* kAsUser = "under account Acme as user jo@example.com...";

class CommandTest : public ::testing::Test {
 protected:
  void TearDown() override {
    http.Verify();
    EXPECT_EQ(context.unexpected_refreshes, 0) << "token refreshes with no answer queued";
  }

  // Run "wd <words...>" with `input` as standard input.
  cli::RunOutcome Run(std::vector<std::string> words, const std::string& input = "") {
    in.str(input);
    in.clear();
    words.insert(words.begin(), "wd");
    cli::App app = cli::GetCliApp(context, *ui, out, err, commands::ResourceActions(deps));
    return app.Run(words);
  }

  // Return the help the application prints for the command.
  std::string HelpOf(const std::string& command) {
    std::ostringstream help;
    std::ostringstream ignored;
    cli::App app = cli::GetCliApp(context, *ui, help, ignored, {});
    EXPECT_TRUE(app.ShowCommandHelp(command));
    return help.str();
  }

  // Return "METHOD URL" of every request sent, in order.
  std::vector<std::string> Sent() const {
    std::vector<std::string> lines;
    for (const kit::rest::HttpRequest& request : http.requests) lines.push_back(request.method + " " + request.url);
    return lines;
  }

  // Return the JSON body of the request at `index` (a test that reads bodies includes the JSON library).
  template <typename Json = nlohmann::json>
  Json BodyOf(size_t index) const {
    if (index >= http.requests.size()) {
      ADD_FAILURE() << "no request " << index;
      return nullptr;
    }
    return Json::parse(http.requests[index].body, nullptr, false);
  }

  kit::MapEnvironment env{{{"NORVCLOUD_WD_API_ENDPOINT", "https://wd.test"}}};
  // Two hours east of UTC, so shown dates prove the clock's zone is used.
  kit::FixedClock clock{kit::TimePoint{}, std::chrono::hours(2)};
  FakeTransport http;
  std::istringstream in;
  std::ostringstream out;
  std::ostringstream err;
  kit::Streams io{in, out, err};
  kit::plugin::Deps deps{io, env, clock, http};
  UserContext context;
  std::unique_ptr<kit::terminal::UI> ui = kit::terminal::NewUI(in, out, err);
  kit::terminal::ScopedColor no_color{false};
  EnglishTranslations english;
};

// Return one table line as printed with colour off: every cell but the last padded with blanks to
// its column's width, and three blanks after every cell.
inline std::string TableLine(const std::vector<std::string>& cells, const std::vector<size_t>& widths) {
  std::string line;
  for (size_t i = 0; i < cells.size(); ++i) {
    line += cells[i];
    if (i + 1 < cells.size() && i < widths.size() && cells[i].size() < widths[i]) {
      line += std::string(widths[i] - cells[i].size(), ' ');
    }
    line += "   ";
  }
  return line + "\n";
}

// The "FAILED" block, as FailWithError writes it on the output stream and UI::Failed on the error
// stream: the word, the message and an empty line.
inline std::string FailedBlock(const std::string& message) { return "FAILED\n" + message + "\n\n"; }

// What a usage error writes on the error stream.
inline std::string UsageError(const std::string& message) { return FailedBlock("Incorrect Usage: " + message); }

// A service error document answer and its text.
inline constexpr const char* kNotFoundBody =
    R"({"errors":[{"code":"not_found","message":"Gateway not found"}],"trace":"t-1"})";
inline constexpr const char* kNotFoundText = "Error code: not_found\nError message: Gateway not found\nTrace ID: t-1\n";

}  // namespace wd::testing
