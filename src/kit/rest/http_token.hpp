// The HTTP token rule: what methods and header names are made of.
#pragma once

#include <string_view>

namespace kit::rest {

// Return whether c may appear in a token: a letter, a digit or one of !#$%&'*+-.^_`|~ (every
// visible ASCII character but the separators).
constexpr bool IsTokenChar(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  constexpr std::string_view kMarks = "!#$%&'*+-.^_`|~";
  return c != 0 && kMarks.find(static_cast<char>(c)) != std::string_view::npos;
}

// Return whether text is a token: one or more token characters.
constexpr bool IsToken(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!IsTokenChar(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

}  // namespace kit::rest
