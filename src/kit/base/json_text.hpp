// JSON text: the one writer of every JSON document the program produces (the answers it prints, the
// request bodies it sends, the configuration files it writes, the metadata document).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "kit/base/error.hpp"

namespace kit {

// How JSON text is laid out and how its strings are escaped. Every style writes quotation marks,
// backslashes, line feeds, carriage returns and tabs as \" \\ \n \r \t, the other C0 controls as
// \u escapes, and "<", ">" and "&" as \u003c, \u003e and \u0026, so that the text can be pasted into
// HTML without harm; other characters stay UTF-8 unless a member below says otherwise.
struct JsonStyle {
  // Blanks per level of nesting, one member or element per line and ": " after a key; compact text
  // when negative.
  int indent = -1;
  // Whether U+007F, the C1 controls, the bidirectional controls, U+2028 and U+2029 are also written as
  // \u escapes, so that no terminal showing the text acts on them (see IsEscapedForDisplay).
  bool escape_for_display = true;
  // Whether backspace and form feed are written \b and \f rather than \u0008 and \u000c.
  bool short_escapes = true;
  // How bytes that are not well-formed UTF-8 become U+FFFD (see Utf8Step).
  enum class Replace {
    kEachByte,     // one U+FFFD for each such byte
    kEachSubpart,  // one U+FFFD for each maximal subpart: a truncated sequence gives one
  } replace = Replace::kEachByte;
  // Whether that U+FFFD is written as the escape \ufffd rather than as its UTF-8 bytes.
  bool escape_replacement = false;
};

// Append text as a JSON string literal, quotes included.
void AppendJsonString(std::string& out, std::string_view text, const JsonStyle& style);

// Writes one JSON value, either member by member or from a parsed document. Calls must form one
// value: a key before each member of an object, a Begin before its End.
class JsonWriter {
 public:
  explicit JsonWriter(const JsonStyle& style) : style_(style) {}

  void BeginObject() { Open('{'); }
  void EndObject() { Close('}'); }
  void BeginArray() { Open('['); }
  void EndArray() { Close(']'); }
  void Key(std::string_view key);
  void String(std::string_view value);
  void Integer(std::int64_t value);
  void Unsigned(std::uint64_t value);
  void Bool(bool value);
  void Null();

  // Write a parsed document; object members come in the container's order (ascending byte order of
  // the keys for nlohmann::json, insertion order for nlohmann::ordered_json). Numbers with a fraction
  // are written in their shortest form (FormatNumber). Fails on numbers that JSON cannot hold (NaN,
  // infinities) and on binary values, leaving the text unfinished.
  Status Value(const nlohmann::json& value);
  Status Value(const nlohmann::ordered_json& value);

  // Return the text written.
  std::string Take() { return std::move(out_); }

 private:
  void Separate();
  void NewLine();
  void Open(char bracket);
  void Close(char bracket);
  template <typename Json>
  Status Write(const Json& value);

  JsonStyle style_;
  std::string out_;
  int depth_ = 0;
  bool empty_ = true;       // the innermost open container has nothing in it yet
  bool after_key_ = false;  // a key was written and its value comes next
};

// Return the document as JSON text in the style; fails as JsonWriter::Value does.
Result<std::string> WriteJson(const nlohmann::json& value, const JsonStyle& style);
Result<std::string> WriteJson(const nlohmann::ordered_json& value, const JsonStyle& style);

// Return the shortest decimal form that reads back to the same double: fixed notation for magnitudes
// in [1e-6, 1e21), otherwise an exponent ("1e+21", "1e-7"). The value must be finite.
std::string FormatNumber(double value);

// Return the shortest fixed-notation form that reads back to the same double, never with an exponent
// (3 gives "3", 0.25 gives "0.25", 1e21 gives "1000000000000000000000"). The value must be finite.
std::string FormatFixed(double value);

}  // namespace kit
