// Line output, the OK and FAILED forms, prompts and tables over three streams.
#include "kit/terminal/terminal_ui.hpp"

#include "kit/base/display_text.hpp"
#include "kit/i18n/i18n.hpp"
#include "kit/terminal/color.hpp"
#include "kit/terminal/std_streams.hpp"
#include "kit/terminal/table.hpp"

namespace kit::terminal {

using kit::i18n::KitT;

TerminalUI::TerminalUI(std::istream& in, std::ostream& out, std::ostream& err, bool in_is_console, int in_fd)
    : in_(in), out_(out), err_(err), in_is_console_(in_is_console), in_fd_(in_fd) {}

// Each line is flushed at once so that output and error lines keep their order when both go to
// the same place. Lines carry outside values, so they are shown through DisplayLine.
void TerminalUI::Say(std::string_view text) {
  out_ << DisplayLine(text) << '\n';
  out_.flush();
}

void TerminalUI::Warn(std::string_view text) { Say(WarningColor(text)); }

void TerminalUI::Ok() { Say(SuccessColor(KitT("OK"))); }

void TerminalUI::Error(std::string_view text) {
  err_ << DisplayLine(text) << '\n';
  err_.flush();
}

// A failure's text is a message or an error text, never coloured by the program, so all of it is
// shown through DisplayText.
void TerminalUI::Failed(std::string_view text) {
  Error(FailureColor(KitT("FAILED")));
  Error(kit::DisplayText(text));
  Error("");
}

PromptIO TerminalUI::Io() { return PromptIO{in_, out_, in_is_console_, in_fd_}; }

Result<bool> TerminalUI::Confirm(std::string_view text) { return ConfirmWithDefault(false, text); }

Result<bool> TerminalUI::ConfirmWithDefault(bool default_value, std::string_view text) {
  bool answer = default_value;
  PromptOptions options;
  options.HideDefault = true;
  options.NoLoop = true;
  RETURN_IF_ERROR(Prompt(std::string(text), options).Resolve(&answer));
  return answer;
}

Result<std::string> TerminalUI::Ask(std::string_view text) {
  std::string answer;
  PromptOptions options;
  options.HideDefault = true;
  options.NoLoop = true;
  RETURN_IF_ERROR(Prompt(std::string(text), options).Resolve(&answer));
  return answer;
}

Result<std::string> TerminalUI::AskForPassword(std::string_view text) {
  std::string answer;
  PromptOptions options;
  options.HideInput = true;
  options.HideDefault = true;
  options.NoLoop = true;
  RETURN_IF_ERROR(Prompt(std::string(text), options).Resolve(&answer));
  return answer;
}

Result<int> TerminalUI::SelectOne(const std::vector<std::string>& choices, std::string_view text) {
  std::string selected;
  PromptOptions options;
  options.HideDefault = true;
  RETURN_IF_ERROR(ChoicesPrompt(std::string(text), choices, options).Resolve(&selected));
  for (std::size_t i = 0; i < choices.size(); ++i) {
    if (choices[i] == selected) return static_cast<int>(i);
  }
  return -1;
}

std::unique_ptr<terminal::Table> TerminalUI::Table(const std::vector<std::string>& headers) {
  return NewTable(out_, headers);
}

std::ostream& TerminalUI::Writer() { return out_; }

terminal::Prompt TerminalUI::Prompt(std::string message, PromptOptions options) {
  return NewPrompt(std::move(message), std::move(options), Io());
}

terminal::Prompt TerminalUI::ChoicesPrompt(std::string message, std::vector<std::string> choices,
                                           PromptOptions options) {
  return NewChoicesPrompt(std::move(message), std::move(choices), std::move(options), Io());
}

std::unique_ptr<UI> NewUI(std::istream& in, std::ostream& out, std::ostream& err, bool in_is_console, int in_fd) {
  return std::make_unique<TerminalUI>(in, out, err, in_is_console, in_fd);
}

std::unique_ptr<UI> NewStdUI() {
  kit::Streams& s = StdStreams();
  return NewUI(s.in, s.out, s.err, s.in_is_tty, s.in_fd);
}

}  // namespace kit::terminal
