// How text from outside the program (service answers, files, echoed arguments) is shown to a
// person: characters that could steer a terminal appear as visible escapes instead.
#pragma once

#include <string>
#include <string_view>

namespace kit {

// Return whether the code point is shown as an escape: the C0 controls U+0000-U+001F, U+007F,
// the C1 controls U+0080-U+009F, the bidirectional controls U+202A-U+202E and U+2066-U+2069, and
// the line and paragraph separators U+2028 and U+2029.
constexpr bool IsEscapedForDisplay(char32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

// Append "\u" and the four lower-case hexadecimal digits of a code point below U+10000: the escape
// both shown text and JSON text use.
void AppendUnicodeEscape(std::string& out, char32_t cp);

// Which layout characters stay as they are.
enum class Layout {
  kLines,  // line feed
  kTrace,  // line feed, tab, and carriage return directly before a line feed (HTTP header lines)
};

// Return the text as it is shown: every character that IsEscapedForDisplay, unless the layout keeps
// it, as "\u" and four lower-case hexadecimal digits (ESC as \u001b); every byte that is not part of
// valid UTF-8 as U+FFFD. The result holds no character that IsEscapedForDisplay besides the kept
// ones, so applying it again changes nothing. Runs in time linear in the text's length.
std::string DisplayText(std::string_view text, Layout layout = Layout::kLines);

}  // namespace kit
