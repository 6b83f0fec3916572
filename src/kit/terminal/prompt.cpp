// Single-value and choices prompts.
#include "kit/terminal/prompt.hpp"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <limits>
#include <type_traits>

#include "kit/i18n/i18n.hpp"
#include "kit/terminal/color.hpp"
#include "kit/terminal/hidden_input.hpp"

namespace kit::terminal {
namespace {

using kit::i18n::KitT;

// Only the six ASCII white-space bytes count, so a byte above 0x7F, as in UTF-8 text, is never
// trimmed.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// An empty or all-space input leaves b equal to e and yields an empty string.
std::string Trim(std::string_view s) {
  std::size_t b = 0;
  std::size_t e = s.size();
  while (b < e && IsSpace(s[b])) ++b;
  while (e > b && IsSpace(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// Parse a whole base-10 integer with an optional sign.
template <typename Int>
bool ParseInteger(std::string_view s, Int* out) {
  // std::from_chars takes a '-' but not a '+', so one leading '+' is stripped here; a sign right
  // after it, as in "+-5" or "++5", is refused, so at most one sign is accepted.
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) return false;
  }
  // An unsigned target refuses a minus sign, so "-1" for a uint64 destination fails here.
  if constexpr (std::is_unsigned_v<Int>) {
    if (!s.empty() && s.front() == '-') return false;
  }
  if (s.empty()) return false;
  // The whole text must be consumed, so "12ab" fails; a value too big for Int makes from_chars
  // report result_out_of_range, which fails as well.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *out, 10);
  return ec == std::errc() && end == s.data() + s.size();
}

bool ParseFloat(std::string_view s, double* out) {
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) return false;
  }
  if (s.empty()) return false;
  // The general format takes both fixed and exponent forms, so "-2.25e1" gives -22.5, while "1,5"
  // stops at the comma and fails the end check.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *out, std::chars_format::general);
  return ec == std::errc() && end == s.data() + s.size();
}

// The shortest text that reads back as the same number, in exponent form for very large or
// small magnitudes (1e+06, 1.5e-05), as numbers are shown elsewhere in the kit.
std::string FormatFloat(double v) {
  char sci[64];
  // Without a precision, to_chars gives the shortest digits that read back as the same value; this
  // scientific pass only finds the decimal exponent.
  auto r = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific);
  std::string s(sci, r.ptr);
  std::size_t e = s.find('e');
  if (e == std::string::npos) return s;  // inf, nan
  int exponent = std::atoi(s.c_str() + e + 1);
  // Exponents from -4 to 5 switch to fixed form: 1.5 ("1.5e+00") becomes "1.5", while 2000000
  // ("2e+06") keeps its exponent form.
  if (exponent < -4 || exponent >= 6) return s;
  char fixed[400];
  r = std::to_chars(fixed, fixed + sizeof fixed, v, std::chars_format::fixed);
  return std::string(fixed, r.ptr);
}

bool IsNull(const Destination& d) {
  return std::visit([](auto* p) { return p == nullptr; }, d);
}

// The caller must already have ruled out a null pointer with IsNull; the text becomes the default
// shown by SingleText, as in "Count (5)".
std::string CurrentValue(const Destination& d) {
  return std::visit(
      [](auto* p) -> std::string {
        using V = std::remove_pointer_t<decltype(p)>;
        if constexpr (std::is_same_v<V, bool>) {
          return *p ? "true" : "false";
        } else if constexpr (std::is_same_v<V, std::string>) {
          return *p;
        } else if constexpr (std::is_same_v<V, double>) {
          return FormatFloat(*p);
        } else {
          return std::to_string(*p);
        }
      },
      d);
}

// kNames is indexed by the variant's alternative index, so its order must follow Destination's
// declaration order, and a new alternative needs a new entry here.
std::string TypeName(const Destination& d) {
  static const char* const kNames[] = {"*bool", "*int", "*int64", "*uint64", "*float64", "*string"};
  return kNames[d.index()];
}

// Each branch parses into a local first and assigns only on success, so a rejected answer leaves
// the destination unchanged.
Status Store(const std::string& answer, const Destination& d) {
  return std::visit(
      [&answer](auto* p) -> Status {
        using V = std::remove_pointer_t<decltype(p)>;
        if constexpr (std::is_same_v<V, bool>) {
          // Case is ignored, so "YES" counts as true; anything else, such as "true" or "1", is
          // kNotBool.
          std::string a = Lower(answer);
          if (a == "y" || a == "yes") {
            *p = true;
          } else if (a == "n" || a == "no") {
            *p = false;
          } else {
            return ErrInputNotBool();
          }
        } else if constexpr (std::is_same_v<V, std::string>) {
          *p = answer;
        } else if constexpr (std::is_same_v<V, double>) {
          double v = 0;
          if (!ParseFloat(answer, &v)) return ErrInputNotFloatNumber();
          *p = v;
        } else if constexpr (std::is_same_v<V, int>) {
          // An int is parsed as int64 and then range-checked, so "99999999999" parses but exceeds
          // INT_MAX and is reported as not a number, not as out of range.
          std::int64_t v = 0;
          if (!ParseInteger(answer, &v) || v < INT_MIN || v > INT_MAX) return ErrInputNotNumber();
          *p = static_cast<int>(v);
        } else {
          V v = 0;
          if (!ParseInteger(answer, &v)) return ErrInputNotNumber();
          *p = v;
        }
        return {};
      },
      d);
}

// kOutOfRange and any other error, such as one returned by ValidateFunc, fall through to the
// error's own text, which is shown verbatim.
std::string SingleHint(const Error& error) {
  if (const auto* input = error.As<InputError>()) {
    switch (input->problem()) {
      case InputProblem::kEmpty:
        return KitT("Please enter value.");
      case InputProblem::kNotNumber:
        return KitT("Please enter a valid number.");
      case InputProblem::kNotFloatNumber:
        return KitT("Please enter a valid floating number.");
      case InputProblem::kNotBool:
        return KitT("Please enter 'y', 'n', 'yes' or 'no'.");
      case InputProblem::kOutOfRange:
        break;
    }
  }
  return error.Text();
}

Error ReadFailure(const Error& cause) { return Errorf(KitT("Could not read from input: ") + cause.Text()); }

}  // namespace

std::string InputError::Text() const {
  switch (problem_) {
    case InputProblem::kEmpty:
      return "input is empty";
    case InputProblem::kNotNumber:
      return "input is not a number";
    case InputProblem::kNotFloatNumber:
      return "input is not a floating point number";
    case InputProblem::kNotBool:
      return "input must be 'y', 'n', 'yes' or 'no'";
    case InputProblem::kOutOfRange:
      return "input is out of range";
  }
  return {};
}

Error ErrInputEmpty() { return MakeError<InputError>(InputProblem::kEmpty); }
Error ErrInputNotNumber() { return MakeError<InputError>(InputProblem::kNotNumber); }
Error ErrInputNotFloatNumber() { return MakeError<InputError>(InputProblem::kNotFloatNumber); }
Error ErrInputNotBool() { return MakeError<InputError>(InputProblem::kNotBool); }
Error ErrInputOutOfRange() { return MakeError<InputError>(InputProblem::kOutOfRange); }

// get reads one byte at a time, so nothing past the line feed is consumed and the next line stays
// in the stream for the next ask; a carriage return before the line feed is removed by Trim, so
// CRLF input works.
Result<std::string> ReadLine(std::istream& in) {
  std::string line;
  char c = 0;
  for (;;) {
    if (!in.get(c)) return Errorf(in.eof() ? "EOF" : "read error");
    if (c == '\n') break;
    line += c;
  }
  return Trim(line);
}

Prompt::Prompt(std::string message, PromptOptions options, PromptIO io)
    : message_(std::move(message)), options_(std::move(options)), io_(io) {}

Prompt::Prompt(std::string message, std::vector<std::string> choices, PromptOptions options, PromptIO io)
    : message_(std::move(message)), choices_(std::move(choices)), options_(std::move(options)), io_(io) {}

Status Prompt::Resolve(Destination destination) {
  return choices_.empty() ? ResolveSingle(destination) : ResolveChoice(destination);
}

Result<std::string> Prompt::ReadAnswer() {
  // Hidden answers are never echoed to the writer; echo is switched off only for a reader marked
  // as a console.
  if (options_.HideInput) {
    Result<std::string> line = io_.reader_is_console ? ReadHiddenLine(io_.reader, io_.reader_fd) : ReadLine(io_.reader);
    // The line feed is written after every hidden read, failed or not, so later output starts on a
    // new line.
    io_.writer << '\n';
    io_.writer.flush();
    return line;
  }
  Result<std::string> line = ReadLine(io_.reader);
  // A console already shows what was typed; a transcript of piped input would lack the answer.
  if (line.ok() && !io_.reader_is_console) {
    io_.writer << DisplayLine(*line) << '\n';
    io_.writer.flush();
  }
  return line;
}

// HideDefault suppresses every hint. For a bool, a required answer shows [y/n]; otherwise the
// capital letter marks what an empty answer keeps, so true gives [Y/n].
std::string Prompt::SingleText(const Destination& destination) const {
  if (options_.HideDefault) return message_;
  if (const auto* b = std::get_if<bool*>(&destination)) {
    if (options_.Required) return message_ + " [y/n]";
    return message_ + (**b ? " [Y/n]" : " [y/N]");
  }
  if (options_.Required) return message_;
  return message_ + " (" + CurrentValue(destination) + ")";
}

Status Prompt::ResolveSingle(Destination destination) {
  if (IsNull(destination)) return Errorf(message_ + " (invalid destination: nil)");
  const std::string text = SingleText(destination);
  for (;;) {
    io_.writer << DisplayLine(text) << PromptColor(">") << ' ';
    io_.writer.flush();
    Result<std::string> answer = ReadAnswer();
    // A failed read ends the loop whatever NoLoop says; this is how a Required prompt stops once
    // the input runs out.
    if (!answer.ok()) return ReadFailure(answer.error());

    Status status;
    // An empty answer without Required leaves status ok and the destination unchanged, so the
    // shown default stands.
    if (answer->empty()) {
      if (options_.Required) status = ErrInputEmpty();
    } else if (options_.ValidateFunc) {
      status = options_.ValidateFunc(*answer);
      if (status.ok()) status = Store(*answer, destination);
    } else {
      status = Store(*answer, destination);
    }
    // The hint is not flushed here; the flush at the top of the next pass writes it out together
    // with the question.
    if (status.ok() || options_.NoLoop) return status;
    io_.writer << FailureColor(SingleHint(status.error())) << '\n';
  }
}

Status Prompt::ResolveChoice(Destination destination) {
  auto* target = std::get_if<std::string*>(&destination);
  // Any non-text alternative, or a null string pointer, fails before anything is written, with
  // TypeName naming the held type.
  if (target == nullptr || *target == nullptr) {
    return Errorf(message_ + " (unsupported destination type: " + TypeName(destination) + ")");
  }
  std::string& value = **target;

  std::string text = message_;
  for (std::size_t i = 0; i < choices_.size(); ++i) text += "\n" + std::to_string(i + 1) + ". " + choices_[i];
  text += KitT("\nEnter a number");
  if (!options_.HideDefault && !options_.Required) {
    // std::find takes the first equal entry, so duplicate choices show the lower number; a current
    // value that is not among the choices shows "()".
    auto it = std::find(choices_.begin(), choices_.end(), value);
    text += it == choices_.end() ? std::string(" ()") : " (" + std::to_string(it - choices_.begin() + 1) + ")";
  }

  const std::int64_t count = static_cast<std::int64_t>(choices_.size());
  for (;;) {
    io_.writer << DisplayLine(text) << PromptColor(">") << ' ';
    io_.writer.flush();
    Result<std::string> answer = ReadAnswer();
    if (!answer.ok()) return ReadFailure(answer.error());

    Status status;
    std::int64_t n = 0;
    if (answer->empty()) {
      if (options_.Required) status = ErrInputEmpty();
    } else if (!ParseInteger(*answer, &n)) {
      status = ErrInputNotNumber();
    } else if (n < 1 || n > count) {
      status = ErrInputOutOfRange();
    } else {
      value = choices_[static_cast<std::size_t>(n - 1)];
    }
    if (status.ok() || options_.NoLoop) return status;
    // Every rejection, empty and non-numeric answers included, gets this same range hint.
    io_.writer << FailureColor(KitT("Please enter a number between 1 to {{.Count}}.", {{"Count", std::to_string(count)}}))
               << '\n';
  }
}

Prompt NewPrompt(std::string message, PromptOptions options, PromptIO io) {
  return Prompt(std::move(message), std::move(options), io);
}

Prompt NewChoicesPrompt(std::string message, std::vector<std::string> choices, PromptOptions options, PromptIO io) {
  return Prompt(std::move(message), std::move(choices), std::move(options), io);
}

}  // namespace kit::terminal
