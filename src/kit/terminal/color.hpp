// ANSI colour helpers under one process-wide on/off switch, and the display width of texts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "kit/base/environment.hpp"

namespace kit::terminal {

// An SGR attribute list, the part between ESC "[" and "m" (as "36;1").
struct Color {
  std::string_view codes;
};

inline constexpr Color kBold{"1"};
inline constexpr Color kYellowBold{"33;1"};
inline constexpr Color kRedBold{"31;1"};
inline constexpr Color kGreenBold{"32;1"};
inline constexpr Color kCyanBold{"36;1"};
inline constexpr Color kMagentaBold{"35;1"};

// Return the text as kit::DisplayText shows it, between the colour's select sequence and the reset
// sequence when colour is on. The text is escaped before it is wrapped, so a colour helper never
// lets a control character of an outside value through.
std::string Colorize(std::string_view text, Color color);

// Return a line of output as kit::DisplayText shows it, except that the select and reset sequences
// the colour helpers write stay as they are. For lines composed of the program's own words, values
// already wrapped by a colour helper, and outside values.
std::string DisplayLine(std::string_view text);

// Return the text with every colour sequence (ESC "[" n[;n] "m", "K" or "|") removed.
std::string Decolorize(std::string_view text);

std::string HeaderColor(std::string_view text);              // bold: table header cells
std::string CommandColor(std::string_view text);             // yellow: suggested command lines
std::string FailureColor(std::string_view text);             // red: "FAILED" and prompt hints
std::string SuccessColor(std::string_view text);             // green: "OK"
std::string EntityNameColor(std::string_view text);          // cyan: identifiers, names, paths
std::string PromptColor(std::string_view text);              // cyan: the prompt mark
std::string TableContentHeaderColor(std::string_view text);  // cyan: first cell of table rows
std::string WarningColor(std::string_view text);             // magenta: Warn

// Return whether colour should be on. The first non-empty of NORVCLOUD_COLOR and HALVANE_COLOR
// decides: exactly "false" is off, exactly "true" is on. Anything else (or nothing): a non-empty
// NO_COLOR means off, otherwise it is left to whether standard output is a terminal.
bool ColorsEnabled(const kit::Environment& env, bool terminal_supports_colors);

// Record whether standard output is a terminal and set the colour switch from ColorsEnabled.
// Called once during start-up; until then colour is off.
void InitColorSupport(const kit::Environment& env, bool stdout_is_tty);

// Return the current state of the colour switch.
bool ColorOn();
// Return whether standard output was found to be a terminal by InitColorSupport.
bool TerminalSupportsColors();

// Sets the colour switch for its lifetime and puts the previous state back; for tests.
class ScopedColor {
 public:
  explicit ScopedColor(bool on);
  ~ScopedColor();
  ScopedColor(const ScopedColor&) = delete;
  ScopedColor& operator=(const ScopedColor&) = delete;

 private:
  bool saved_;
};

// Return the number of terminal columns the text takes once decolorized: 6 for a character that
// kit::DisplayText shows as an escape (line feed aside, which takes none), 0 for combining marks,
// 2 for East Asian wide and full-width characters, 1 otherwise. A byte that is
// not part of valid UTF-8 counts 1: it shows as U+FFFD, one column, on a UTF-8 terminal, and texts
// read from the service carry exactly that in its place (one U+FFFD per invalid byte, replaced as
// the answer is decoded), so a table lines up whether a text was cleaned or not.
// East Asian ambiguous-width characters take two columns when the console's output code page is
// an East Asian one (932, 936, 949, 950 or 51932), else one; this reads the code page once.
std::size_t DisplayWidth(std::string_view text);
// The same with the ambiguous-width choice given.
std::size_t DisplayWidth(std::string_view text, bool ambiguous_wide);

// Whether East Asian ambiguous-width characters take two columns under the console output code page.
bool AmbiguousCharactersAreWide(unsigned code_page);

}  // namespace kit::terminal
