// Reading UTF-8 text that may not be well-formed: the one decoder behind the JSON writer and the
// tolerant JSON reader.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kit {

// One step through UTF-8 text.
struct Utf8Step {
  // Whether the bytes form a well-formed sequence (no overlong form, surrogate or code point above
  // U+10FFFF).
  bool valid = false;
  // The bytes the step covers, at least 1. When the text there is not well-formed: the longest run
  // that starts a well-formed sequence (a lead byte and the continuation bytes that fit it), or the one
  // offending byte. Each such run is what one U+FFFD stands for under the "maximal subpart" practice.
  std::size_t length = 1;
  // The code point of a well-formed sequence.
  char32_t code_point = 0;
};

// Return the step at text[at]; at must be less than text.size().
Utf8Step DecodeUtf8(std::string_view text, std::size_t at);

// Return text with every byte that does not belong to a well-formed UTF-8 sequence replaced by U+FFFD.
std::string ReplaceInvalidUtf8(std::string_view text);

}  // namespace kit
