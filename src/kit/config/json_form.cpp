// Indented JSON writer for the configuration files.
#include "kit/config/json_form.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace kit::config {
namespace {

// Return the length of the valid UTF-8 sequence starting at text[i], or 0 when it is not one
// (overlong forms, surrogates and code points above U+10FFFF are invalid).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i);
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // Lead bytes C0 and C1 could only start overlong two-byte forms, so the two-byte range starts at
  // C2.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // After lead E0, a second byte below A0 would be an overlong form of a code point under
    // U+0800.
    if (lead == 0xE0) low = 0xA0;
    // After lead ED, a second byte above 9F would encode a surrogate, U+D800 to U+DFFF.
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // After lead F0, a second byte below 90 would be an overlong form of a code point under
    // U+10000.
    if (lead == 0xF0) low = 0x90;
    // After lead F4, a second byte above 8F would go past U+10FFFF.
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is invalid, so the caller replaces only its lead
  // byte and then looks at the next byte on its own.
  if (i + length > text.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  }
  return length;
}

// Without a precision, to_chars writes the shortest text that reads back as the same double.
std::string ShortestChars(double value, std::chars_format format) {
  char buffer[400];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format);
  return std::string(buffer, result.ptr);
}

template <typename Json>
Status Write(const Json& value, int depth, std::string& out) {
  auto indent = [&](int level) { out.append(static_cast<std::size_t>(level) * 2, ' '); };
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      out += "null";
      return {};
    case nlohmann::json::value_t::boolean:
      out += value.template get<bool>() ? "true" : "false";
      return {};
    case nlohmann::json::value_t::number_integer:
      // Integers go through to_string, so every digit of a 64-bit value is kept, even
      // -9223372036854775808.
      out += std::to_string(value.template get<std::int64_t>());
      return {};
    case nlohmann::json::value_t::number_unsigned:
      out += std::to_string(value.template get<std::uint64_t>());
      return {};
    case nlohmann::json::value_t::number_float: {
      double number = value.template get<double>();
      if (!std::isfinite(number)) {
        return Errorf(std::string("json: unsupported value: ") + (std::isnan(number) ? "NaN" : "Inf"));
      }
      out += FormatNumber(number);
      return {};
    }
    case nlohmann::json::value_t::string:
      AppendQuoted(out, value.template get_ref<const std::string&>());
      return {};
    case nlohmann::json::value_t::array: {
      // An empty container stays on one line as [] or {}.
      if (value.empty()) {
        out += "[]";
        return {};
      }
      out += "[\n";
      bool first = true;
      for (const auto& element : value) {
        // The separator comes before every element but the first, so there is no trailing comma.
        if (!first) out += ",\n";
        first = false;
        indent(depth + 1);
        if (Status status = Write(element, depth + 1, out); !status) return status;
      }
      out += '\n';
      indent(depth);
      out += ']';
      return {};
    }
    case nlohmann::json::value_t::object: {
      if (value.empty()) {
        out += "{}";
        return {};
      }
      out += "{\n";
      bool first = true;
      // Members come out in the container's own order: sorted keys for nlohmann::json, insertion
      // order for ordered_json.
      for (auto it = value.begin(); it != value.end(); ++it) {
        if (!first) out += ",\n";
        first = false;
        indent(depth + 1);
        AppendQuoted(out, it.key());
        out += ": ";
        if (Status status = Write(it.value(), depth + 1, out); !status) return status;
      }
      out += '\n';
      indent(depth);
      out += '}';
      return {};
    }
    case nlohmann::json::value_t::binary:
    case nlohmann::json::value_t::discarded:
      break;
  }
  return Errorf("json: unsupported value");
}

template <typename Json>
Result<std::string> EncodeAny(const Json& value) {
  std::string out;
  // On failure, the partly written text is dropped and only the error is returned.
  if (Status status = Write(value, 0, out); !status) return status.error();
  return out;
}

}  // namespace

Result<std::string> EncodeIndented(const nlohmann::json& value) { return EncodeAny(value); }
Result<std::string> EncodeIndented(const nlohmann::ordered_json& value) { return EncodeAny(value); }

void AppendQuoted(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      std::size_t length = Utf8SequenceLength(text, i);
      if (length == 0) {
        out += "\xEF\xBF\xBD";  // U+FFFD for each byte that is not valid UTF-8
        // Moving on by a single byte gives each invalid byte its own U+FFFD, so ED A0 80 becomes
        // three replacements.
        ++i;
      } else {
        out.append(text.substr(i, length));
        i += length;
      }
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        // "<", ">" and "&" are escaped so that the file can be pasted into HTML without harm.
        if (c < 0x20 || c == '<' || c == '>' || c == '&') {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  out += '"';
}

std::string FormatNumber(double value) {
  double magnitude = std::fabs(value);
  // Zero never takes this branch, so 0 and -0 come out as "0" and "-0". 1e20 stays fixed, while
  // 1e21 becomes "1e+21".
  if (magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21)) {
    std::string text = ShortestChars(value, std::chars_format::scientific);
    // A one-digit negative exponent loses its leading zero: "1e-07" becomes "1e-7".
    std::size_t n = text.size();
    // The check matches a text ending in "e-0" plus one digit, which to_chars writes for a
    // one-digit exponent. "1.5e-10" has two digits and is left as it is.
    if (n >= 4 && text[n - 4] == 'e' && text[n - 3] == '-' && text[n - 2] == '0') text.erase(n - 2, 1);
    return text;
  }
  return ShortestChars(value, std::chars_format::fixed);
}

// Unlike FormatNumber, this never switches to an exponent, so 1e-7 becomes "0.0000001".
std::string FormatFixed(double value) { return ShortestChars(value, std::chars_format::fixed); }

}  // namespace kit::config
