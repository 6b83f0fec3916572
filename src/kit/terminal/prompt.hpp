// Interactive questions: one value, or one entry out of numbered choices.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "kit/base/error.hpp"

namespace kit::terminal {

// The fixed ways an answer can be unusable.
enum class InputProblem { kEmpty, kNotNumber, kNotFloatNumber, kNotBool, kOutOfRange };

// An unusable answer; Text() is the fixed English text of its problem.
class InputError : public ErrorDetail {
 public:
  explicit InputError(InputProblem problem) : problem_(problem) {}
  InputProblem problem() const { return problem_; }
  std::string Text() const override;

 private:
  InputProblem problem_;
};

Error ErrInputEmpty();           // "input is empty"
Error ErrInputNotNumber();       // "input is not a number"
Error ErrInputNotFloatNumber();  // "input is not a floating point number"
Error ErrInputNotBool();         // "input must be 'y', 'n', 'yes' or 'no'"
Error ErrInputOutOfRange();      // "input is out of range"

struct PromptOptions {
  bool Required = false;     // an empty answer is an error
  bool HideInput = false;    // the answer is read without echo
  bool HideDefault = false;  // no default or choice hint is added to the message
  bool NoLoop = false;       // the first error is returned instead of asking again
  // Checks a non-empty answer before it is converted; an error rejects it.
  std::function<Status(const std::string& answer)> ValidateFunc;
};

// Where a prompt reads its answer and writes its question.
struct PromptIO {
  std::istream& reader;
  std::ostream& writer;
  // The reader is an interactive console (it echoes typed text itself).
  bool reader_is_console = false;
  // The console's file descriptor, used to switch echo off for hidden answers; -1 when none.
  int reader_fd = -1;
};

// What an answer is stored into. The pointed-to value is also the default shown.
using Destination = std::variant<bool*, int*, std::int64_t*, std::uint64_t*, double*, std::string*>;

// One question. Lives for one Resolve.
class Prompt {
 public:
  // A single-value question.
  Prompt(std::string message, PromptOptions options, PromptIO io);
  // A question answered by the number of one of the choices; the destination must be a text.
  Prompt(std::string message, std::vector<std::string> choices, PromptOptions options, PromptIO io);

  // Ask until the answer is usable (or once, with NoLoop) and store it. Return an error for an
  // unusable destination, a failed read ("Could not read from input: ..."), or, with NoLoop,
  // an unusable answer; the destination then keeps its value.
  Status Resolve(Destination destination);

 private:
  Status ResolveSingle(Destination destination);
  Status ResolveChoice(Destination destination);
  std::string SingleText(const Destination& destination) const;
  Result<std::string> ReadAnswer();

  std::string message_;
  std::vector<std::string> choices_;
  PromptOptions options_;
  PromptIO io_;
};

// Return a single-value prompt.
Prompt NewPrompt(std::string message, PromptOptions options, PromptIO io);
// Return a choices prompt.
Prompt NewChoicesPrompt(std::string message, std::vector<std::string> choices, PromptOptions options, PromptIO io);

// Return one line read byte by byte up to a line feed (not kept), trimmed of white space at both
// ends. End of input or a read error before the line feed fails the read ("EOF" or the error).
Result<std::string> ReadLine(std::istream& in);

}  // namespace kit::terminal
