// The JSON writer and the escaping of JSON strings.
#include "kit/base/json_text.hpp"

#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

#include "kit/base/display_text.hpp"
#include "kit/base/utf8.hpp"

namespace kit {
namespace {

std::string ShortestChars(double value, std::chars_format format) {
  // 400 bytes hold any finite double in fixed form. The largest needs 309 integer digits and the
  // smallest subnormal 324 fraction digits, plus "-0.".
  char buffer[400];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format);
  return std::string(buffer, result.ptr);
}

}  // namespace

// The text is walked in three ways. Runs of safe ASCII are copied whole, bytes from 0x80 up are
// decoded as UTF-8 steps, and every other byte goes through the switch of escapes.
void AppendJsonString(std::string& out, std::string_view text, const JsonStyle& style) {
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    // Printable ASCII that needs no escape, the bulk of every text, is copied in runs.
    std::size_t run = i;
    while (run < text.size()) {
      const auto b = static_cast<unsigned char>(text[run]);
      // The run stops at exactly the bytes the slower paths below handle: C0 controls, DEL and
      // everything non-ASCII, the quotation mark, the backslash and the three markup characters.
      if (b < 0x20 || b >= 0x7F || b == '"' || b == '\\' || b == '<' || b == '>' || b == '&') break;
      ++run;
    }
    out.append(text, i, run - i);
    i = run;
    // A run can reach the end of the text, leaving nothing to escape.
    if (i >= text.size()) break;

    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const Utf8Step step = DecodeUtf8(text, i);
      if (!step.valid) {
        // kEachByte writes one U+FFFD per byte the step covers, kEachSubpart one per step. For the
        // truncated "\xE6\x97" (step length 2) that gives two and one.
        const std::size_t count = style.replace == JsonStyle::Replace::kEachByte ? step.length : 1;
        for (std::size_t k = 0; k < count; ++k) out += style.escape_replacement ? "\\ufffd" : "\xEF\xBF\xBD";
      } else if (style.escape_for_display && IsEscapedForDisplay(step.code_point)) {
        AppendUnicodeEscape(out, step.code_point);
      } else {
        out.append(text, i, step.length);
      }
      // The step length is at least 1, so the loop always advances, and an invalid step skips
      // exactly the bytes its replacement stands for.
      i += step.length;
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b':
        if (style.short_escapes) {
          out += "\\b";
        } else {
          AppendUnicodeEscape(out, c);
        }
        break;
      case '\f':
        if (style.short_escapes) {
          out += "\\f";
        } else {
          AppendUnicodeEscape(out, c);
        }
        break;
      default:
        // The bytes that reach here are other C0 controls, the markup characters and DEL. The else
        // branch is therefore taken only by DEL when escape_for_display is off.
        if (c < 0x20 || c == '<' || c == '>' || c == '&' || (c == 0x7F && style.escape_for_display)) {
          AppendUnicodeEscape(out, c);
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  out += '"';
}

// Separate runs before every key and value. After a key it writes nothing. Inside a container it
// writes a comma unless the container is still empty, then a newline. At depth 0 it writes nothing
// at all.
void JsonWriter::Separate() {
  if (after_key_) {
    after_key_ = false;  // the value follows its key directly
    return;
  }
  if (depth_ > 0) {
    if (!empty_) out_ += ',';
    NewLine();
  }
  // The value now being written makes its container non-empty, so the next sibling gets a comma.
  empty_ = false;
}

void JsonWriter::NewLine() {
  // A negative indent gives compact text with no line breaks at all.
  if (style_.indent < 0) return;
  out_ += '\n';
  out_.append(static_cast<std::size_t>(depth_) * static_cast<std::size_t>(style_.indent), ' ');
}

// The bracket is itself a value of its parent, so it is separated like any other value before the
// new level starts empty.
void JsonWriter::Open(char bracket) {
  Separate();
  out_ += bracket;
  ++depth_;
  empty_ = true;
}

void JsonWriter::Close(char bracket) {
  // Depth is lowered before the newline so the closing bracket lines up with the line that opened
  // it. An empty container gets no newline and stays "{}" or "[]".
  --depth_;
  if (!empty_) NewLine();
  out_ += bracket;
  // One flag is enough. Returning to the parent always follows writing this container into it, so
  // the parent is non-empty.
  empty_ = false;
}

void JsonWriter::Key(std::string_view key) {
  Separate();
  AppendJsonString(out_, key, style_);
  out_ += style_.indent < 0 ? ":" : ": ";
  // The flag makes the value's own Separate skip the comma and newline, keeping the value on the
  // key's line.
  after_key_ = true;
}

void JsonWriter::String(std::string_view value) {
  Separate();
  AppendJsonString(out_, value, style_);
}

void JsonWriter::Integer(std::int64_t value) {
  Separate();
  out_ += std::to_string(value);
}

void JsonWriter::Unsigned(std::uint64_t value) {
  Separate();
  out_ += std::to_string(value);
}

void JsonWriter::Bool(bool value) {
  Separate();
  out_ += value ? "true" : "false";
}

void JsonWriter::Null() {
  Separate();
  out_ += "null";
}

template <typename Json>
Status JsonWriter::Write(const Json& value) {
  // Each kind of node maps to one writer call; arrays and objects recurse through Write, so
  // nesting depth follows the document.
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      Null();
      return {};
    case nlohmann::json::value_t::boolean:
      Bool(value.template get<bool>());
      return {};
    case nlohmann::json::value_t::number_integer:
      Integer(value.template get<std::int64_t>());
      return {};
    case nlohmann::json::value_t::number_unsigned:
      Unsigned(value.template get<std::uint64_t>());
      return {};
    case nlohmann::json::value_t::number_float: {
      const double number = value.template get<double>();
      // The check comes before Separate, so nothing of the rejected number is written; text
      // already written stays as it is.
      if (!std::isfinite(number)) {
        return Errorf(std::string("json: unsupported value: ") + (std::isnan(number) ? "NaN" : "Inf"));
      }
      Separate();
      // Integers have their own cases above, so a value such as 18446744073709551615 is written
      // exactly and never passes through a double.
      out_ += FormatNumber(number);
      return {};
    }
    case nlohmann::json::value_t::string:
      String(value.template get_ref<const std::string&>());
      return {};
    case nlohmann::json::value_t::array:
      BeginArray();
      for (const auto& element : value) {
        // The first failure ends the whole walk and is returned at once, leaving the enclosing
        // containers unclosed.
        RETURN_IF_ERROR(Write(element));
      }
      EndArray();
      return {};
    case nlohmann::json::value_t::object:
      BeginObject();
      // Keys come in the iterator's order, so one template serves both the sorted and the
      // insertion-ordered document types.
      for (auto it = value.begin(); it != value.end(); ++it) {
        Key(it.key());
        RETURN_IF_ERROR(Write(it.value()));
      }
      EndObject();
      return {};
    // Binary and discarded values fall through to the error after the switch.
    case nlohmann::json::value_t::binary:
    case nlohmann::json::value_t::discarded:
      break;
  }
  return Errorf("json: unsupported value");
}

Status JsonWriter::Value(const nlohmann::json& value) { return Write(value); }
Status JsonWriter::Value(const nlohmann::ordered_json& value) { return Write(value); }

namespace {

template <typename Json>
Result<std::string> WriteAny(const Json& value, const JsonStyle& style) {
  JsonWriter writer(style);
  RETURN_IF_ERROR(writer.Value(value));
  return writer.Take();
}

}  // namespace

Result<std::string> WriteJson(const nlohmann::json& value, const JsonStyle& style) { return WriteAny(value, style); }
Result<std::string> WriteJson(const nlohmann::ordered_json& value, const JsonStyle& style) {
  return WriteAny(value, style);
}

std::string FormatNumber(double value) {
  const double magnitude = std::fabs(value);
  // Zero takes the fixed branch and prints as "0". Any other magnitude outside [1e-6, 1e21) gets
  // an exponent.
  if (magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21)) {
    std::string text = ShortestChars(value, std::chars_format::scientific);
    // A one-digit negative exponent loses its leading zero: "1e-07" becomes "1e-7".
    const std::size_t n = text.size();
    // Only negative exponents are shortened. A positive exponent here is at least 21, so it has no
    // leading zero. A negative one is at most -7, so exponents -7 to -9 arrive as "-07" to "-09",
    // and 2.5e-8 gives "2.5e-8".
    if (n >= 4 && text[n - 4] == 'e' && text[n - 3] == '-' && text[n - 2] == '0') text.erase(n - 2, 1);
    return text;
  }
  return ShortestChars(value, std::chars_format::fixed);
}

// Unlike FormatNumber, the notation does not depend on the magnitude.
std::string FormatFixed(double value) { return ShortestChars(value, std::chars_format::fixed); }

}  // namespace kit
