// JSON text in the form every file and answer of the program uses.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kit {

// Append text as a JSON string: quotes, backslashes and control characters escaped, "<", ">", "&",
// U+2028 and U+2029 written as \u escapes, invalid UTF-8 bytes replaced by \ufffd.
void AppendJsonString(std::string& out, std::string_view text);

// Return the document as JSON text: compact when indent is negative, else indented by that many
// blanks. "<", ">" and "&" are written as \u003c, \u003e and \u0026, U+2028 and U+2029 as escapes,
// and invalid UTF-8 is replaced instead of failing.
template <typename Json>
std::string DumpJson(const Json& doc, int indent = -1) {
  std::string text = doc.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Structural JSON never contains these characters, so every occurrence is inside a string.
    if (c == '<') {
      out += "\\u003c";
    } else if (c == '>') {
      out += "\\u003e";
    } else if (c == '&') {
      out += "\\u0026";
    } else if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' && (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
      out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace kit
