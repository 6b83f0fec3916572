// JSON text in the form every file and answer of the program uses.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kit {

// Append text as a JSON string: quotes, backslashes and control characters escaped, "<", ">", "&",
// U+007F, C1 controls, bidirectional controls, U+2028 and U+2029 written as \u escapes, invalid UTF-8
// bytes replaced by \ufffd.
void AppendJsonString(std::string& out, std::string_view text);

// Return JSON text written by the JSON library with "<", ">", "&" and the characters that
// IsEscapedForDisplay beyond C0 (U+007F, C1 controls, bidirectional controls, U+2028, U+2029)
// written as \u escapes. The text must be valid UTF-8, as the library writes it.
std::string EscapeJsonText(std::string_view text);

// Return the document as JSON text: compact when indent is negative, else indented by that many
// blanks. "<", ">" and "&" are written as \u003c, \u003e and \u0026; U+007F, C1 controls, bidirectional
// controls, U+2028 and U+2029 as \u escapes like the C0 controls, so that no terminal showing the
// text acts on them; invalid UTF-8 is replaced instead of failing.
template <typename Json>
std::string DumpJson(const Json& doc, int indent = -1) {
  return EscapeJsonText(doc.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace kit
