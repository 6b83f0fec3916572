// The UTF-8 decoder.
#include "kit/base/utf8.hpp"

namespace kit {

Utf8Step DecodeUtf8(std::string_view text, std::size_t at) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(at);
  // ASCII is a complete one-byte step whose code point is the byte itself.
  if (lead < 0x80) return {true, 1, lead};
  std::size_t length = 0;
  char32_t code_point = 0;
  unsigned char low = 0x80;  // allowed range of the second byte
  unsigned char high = 0xBF;
  // C0, C1 and F5 to FF never start a sequence, and neither does a continuation byte. They fall to
  // the else branch, which returns the default invalid step of length 1.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code_point = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code_point = lead & 0x07;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return {};
  }
  // The tighter bounds apply only to the second byte; later bytes need only be 0x80 to 0xBF.
  for (std::size_t k = 1; k < length; ++k) {
    const bool fits = at + k < text.size() && byte(at + k) >= (k == 1 ? low : 0x80) &&
                      byte(at + k) <= (k == 1 ? high : 0xBF);
    // k counts the lead plus the continuation bytes that fitted. In "\xE6\x97X" the second byte
    // fits and "X" does not, giving an invalid step of length 2. Running out of text stops the
    // step the same way.
    if (!fits) return {false, k, 0};
    code_point = (code_point << 6) | (byte(at + k) & 0x3F);
  }
  return {true, length, code_point};
}

std::string ReplaceInvalidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Step step = DecodeUtf8(text, i);
    if (step.valid) {
      out.append(text, i, step.length);
    } else {
      // One U+FFFD per byte the step covers, so "ok\xE2\x82" becomes "ok" followed by two
      // replacements.
      for (std::size_t k = 0; k < step.length; ++k) out += "\xEF\xBF\xBD";
    }
    i += step.length;
  }
  return out;
}

}  // namespace kit
