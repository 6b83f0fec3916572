// The escaping of control characters in text shown to a person.
#include "kit/base/display_text.hpp"

#include <utf8proc.h>

namespace kit {
namespace {

// The UTF-8 form of U+FFFD. It is appended once for each byte that does not start a valid
// sequence.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// A line feed is kept in every layout. Tab and carriage return are kept only in the trace layout,
// and a CR only when the very next byte is a line feed. In "a\r\r\n" only the second CR is kept.
bool Kept(std::string_view text, std::size_t at, char32_t cp, Layout layout) {
  if (cp == '\n') return true;
  if (layout != Layout::kTrace) return false;
  return cp == '\t' || (cp == '\r' && at + 1 < text.size() && text[at + 1] == '\n');
}

}  // namespace

void AppendUnicodeEscape(std::string& out, char32_t cp) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u";
  // The shifts 12, 8, 4 and 0 give exactly four digits. ESC (0x1b) yields "001b".
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(cp >> shift) & 0xF];
}

std::string DisplayText(std::string_view text, Layout layout) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    // Printable ASCII, the bulk of every text, is copied in runs.
    std::size_t run = i;
    while (run < text.size()) {
      const auto b = static_cast<unsigned char>(text[run]);
      if (b < 0x20 || b >= 0x7F) break;
      ++run;
    }
    out.append(text, i, run - i);
    i = run;
    if (i >= text.size()) break;

    utf8proc_int32_t cp = 0;
    const utf8proc_ssize_t n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + i),
                                                static_cast<utf8proc_ssize_t>(text.size() - i), &cp);
    // A non-positive length from utf8proc_iterate means the bytes at i are not valid UTF-8. The
    // loop advances one byte, so "\xe2\x80" gives two replacements and a following ESC is still
    // read and escaped.
    if (n <= 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    const auto code = static_cast<char32_t>(cp);
    if (IsEscapedForDisplay(code) && !Kept(text, i, code, layout)) {
      AppendUnicodeEscape(out, code);
    } else {
      out.append(text, i, static_cast<std::size_t>(n));
    }
    i += static_cast<std::size_t>(n);
  }
  return out;
}

}  // namespace kit
