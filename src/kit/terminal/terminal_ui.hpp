// Construction of the terminal UI over given streams or the process's own.
#pragma once

#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "kit/terminal/prompt.hpp"
#include "kit/terminal/ui.hpp"

namespace kit::terminal {

// The UI over three streams: answers from `in`, everything else to `out`, only Failed to `err`.
// `in_is_console` says the input is an interactive console (it echoes what is typed); `in_fd` is
// its file descriptor for hidden answers, or -1.
class TerminalUI : public UI {
 public:
  TerminalUI(std::istream& in, std::ostream& out, std::ostream& err, bool in_is_console, int in_fd);

  void Say(std::string_view text) override;
  void Warn(std::string_view text) override;
  void Ok() override;
  void Failed(std::string_view text) override;
  Result<bool> Confirm(std::string_view text) override;
  Result<bool> ConfirmWithDefault(bool default_value, std::string_view text) override;
  Result<std::string> Ask(std::string_view text) override;
  Result<std::string> AskForPassword(std::string_view text) override;
  Result<int> SelectOne(const std::vector<std::string>& choices, std::string_view text) override;
  std::unique_ptr<terminal::Table> Table(const std::vector<std::string>& headers) override;
  std::ostream& Writer() override;

  // Return a single-value prompt over this UI's streams; the caller calls Resolve.
  terminal::Prompt Prompt(std::string message, PromptOptions options = {});
  // Return a choices prompt over this UI's streams.
  terminal::Prompt ChoicesPrompt(std::string message, std::vector<std::string> choices, PromptOptions options = {});

 private:
  void Error(std::string_view text);
  PromptIO Io();

  std::istream& in_;
  std::ostream& out_;
  std::ostream& err_;
  bool in_is_console_;
  int in_fd_;
};

// Return a UI over the given streams.
std::unique_ptr<UI> NewUI(std::istream& in, std::ostream& out, std::ostream& err, bool in_is_console = false,
                          int in_fd = -1);

// Return a UI over the process's standard streams (StdStreams()).
std::unique_ptr<UI> NewStdUI();

}  // namespace kit::terminal
