// The configuration files' JSON dialect and their parsing.
#include "kit/config/record_codec.hpp"

#include <algorithm>
#include <chrono>
#include <limits>

#include <nlohmann/json.hpp>

#include "kit/config/json_form.hpp"

namespace kit::config::codec {

std::string TypeName(const OJson& value) {
  switch (value.type()) {
    case OJson::value_t::null: return "null";
    case OJson::value_t::boolean: return "boolean";
    case OJson::value_t::number_integer:
    case OJson::value_t::number_unsigned:
    case OJson::value_t::number_float: return "number";
    case OJson::value_t::string: return "string";
    case OJson::value_t::array: return "array";
    case OJson::value_t::object: return "object";
    default: return "value";
  }
}

Error TypeMismatch(std::string_view key, std::string_view expected, const OJson& value) {
  std::string text = "cannot decode ";
  if (!key.empty()) text += "member \"" + std::string(key) + "\" ";
  // The kind of value only: the value itself may be a secret.
  return Errorf(text + "as " + std::string(expected) + ": got " + TypeName(value));
}

Error FileDialect::Mismatch(const Json& value, const kit::codec::Where& where, std::string_view type) {
  return TypeMismatch(where.key, type, value);
}

Status FileDialect::DecodeScalar(const Json& value, std::string& out, const kit::codec::Where& where) {
  if (value.is_null()) return {};
  if (!value.is_string()) return Mismatch(value, where, "string");
  out = value.get<std::string>();
  return {};
}

Status FileDialect::DecodeScalar(const Json& value, bool& out, const kit::codec::Where& where) {
  if (value.is_null()) return {};
  if (!value.is_boolean()) return Mismatch(value, where, "boolean");
  out = value.get<bool>();
  return {};
}

Status FileDialect::DecodeScalar(const Json& value, std::int64_t& out, const kit::codec::Where& where) {
  if (value.is_null()) return {};
  if (value.is_number_unsigned()) {
    std::uint64_t number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return Mismatch(value, where, "64-bit integer");
    }
    out = static_cast<std::int64_t>(number);
    return {};
  }
  if (value.is_number_integer()) {
    out = value.get<std::int64_t>();
    return {};
  }
  return Mismatch(value, where, "integer");
}

Status FileDialect::DecodeScalar(const Json& value, std::uint64_t& out, const kit::codec::Where& where) {
  if (value.is_null()) return {};
  if (value.is_number_unsigned()) {
    out = value.get<std::uint64_t>();
    return {};
  }
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
    out = static_cast<std::uint64_t>(value.get<std::int64_t>());
    return {};
  }
  return Mismatch(value, where, "unsigned integer");
}

Status FileDialect::DecodeScalar(const Json& value, TimePoint& out, const kit::codec::Where& where) {
  if (value.is_null()) return {};
  std::int64_t seconds = 0;
  RETURN_IF_ERROR(DecodeScalar(value, seconds, where));
  // Values beyond the time point's range are clamped rather than overflowing.
  constexpr std::int64_t kLimit =
      std::chrono::duration_cast<std::chrono::seconds>(TimePoint::duration::max()).count() - 1;
  if (seconds > kLimit) {
    out = TimePoint::max();
  } else if (seconds < -kLimit) {
    out = TimePoint::min();
  } else {
    out = TimePoint(std::chrono::duration_cast<TimePoint::duration>(std::chrono::seconds(seconds)));
  }
  return {};
}

OJson FileDialect::EncodeScalar(const TimePoint& value) {
  return std::chrono::duration_cast<std::chrono::seconds>(value.time_since_epoch()).count();
}

RawMembers RawFrom(const OJson& document) {
  return std::make_shared<const nlohmann::json>(document.is_object() ? nlohmann::json(document)
                                                                     : nlohmann::json::object());
}

void SetRawText(RawMembers& raw, const std::string& key, const std::string& value) {
  nlohmann::json members = raw ? *raw : nlohmann::json::object();
  for (auto it = members.begin(); it != members.end();) {
    if (it.key() != key && EqualFoldASCII(it.key(), key)) {
      it = members.erase(it);
    } else {
      ++it;
    }
  }
  members[key] = value;
  raw = std::make_shared<const nlohmann::json>(std::move(members));
}

Result<std::string> EncodeRaw(const RawMembers& raw, const std::string& version_key, std::int64_t version) {
  if (version_key.empty()) return EncodeIndented(raw ? *raw : nlohmann::json::object());
  nlohmann::json members = raw ? *raw : nlohmann::json::object();
  members[version_key] = version;
  return EncodeIndented(members);
}

namespace {

// Return the deepest nesting of arrays and objects in the text, brackets inside strings not counted.
std::size_t NestingDepth(std::string_view bytes) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  bool in_string = false;
  bool escaped = false;
  for (char c : bytes) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

// Walks a document without building it, to learn where and why parsing stops.
class FaultFinder : public nlohmann::json_sax<nlohmann::json> {
 public:
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool key(string_t&) override { return true; }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& error) override {
    found = true;
    byte = position;
    message = error.what();
    return false;
  }

  bool found = false;
  std::size_t byte = 0;  // characters read when parsing stopped, the offending one included
  std::string message;
};

// The names the parser gives what it expected, after "; expected ".
bool IsExpectationName(std::string_view name) {
  static constexpr std::string_view kNames[] = {
      "true literal", "false literal", "null literal", "string literal", "number literal", "'['", "'{'", "']'",
      "'}'",          "':'",           "','",          "end of input",   "'[', '{', or a literal"};
  return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

// Return the parser's description of a fault without the text it quotes: "syntax error while parsing
// value - invalid literal; last read: 'tru_'" becomes "syntax error while parsing value - invalid
// literal", and "number overflow parsing '1e999'" becomes "number overflow".
std::string FaultKind(std::string message) {
  if (!message.empty() && message.front() == '[') {
    std::size_t end = message.find("] ");
    if (end != std::string::npos) message.erase(0, end + 2);
  }
  if (message.rfind("parse error", 0) == 0) {
    // "parse error at line L, column C: DESCRIPTION"; only "last read" quotes the document.
    std::size_t colon = message.find(": ");
    message.erase(0, colon == std::string::npos ? message.size() : colon + 2);
    constexpr std::string_view kLastRead = "; last read: '";
    constexpr std::string_view kExpected = "'; expected ";
    std::size_t last_read = message.find(kLastRead);
    if (last_read == std::string::npos) return message;
    std::string expected;
    std::size_t at = message.rfind(kExpected);
    if (at != std::string::npos && at >= last_read + kLastRead.size() &&
        IsExpectationName(std::string_view(message).substr(at + kExpected.size()))) {
      expected = message.substr(at + 1);
    }
    return message.substr(0, last_read) + expected;
  }
  // Any other fault ("number overflow parsing '1e999'") quotes the document from its first quote on.
  message.erase(std::min(message.find('\''), message.size()));
  while (!message.empty() && (message.back() == ' ' || message.back() == ':' || message.back() == ';')) {
    message.pop_back();
  }
  if (message.ends_with(" parsing")) message.erase(message.size() - 8);
  return message;
}

// Return "parse error at line L, column C: KIND" for a document that does not parse: the line and
// column (both from 1) of the character at which parsing stopped (a line feed counts as the last
// column of its line, the end of the text as one past its last character), and the kind of fault,
// but none of the document's text, which may hold a token.
std::string ParseFaultText(std::string_view bytes) {
  FaultFinder finder;
  nlohmann::json::sax_parse(bytes, &finder);
  if (!finder.found) return "parse error";
  const std::size_t at = finder.byte > 0 ? finder.byte - 1 : 0;  // offset of the offending character
  const std::string_view before = bytes.substr(0, std::min(at, bytes.size()));
  const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  const std::size_t last_feed = before.rfind('\n');
  const std::size_t column = at + 1 - (last_feed == std::string_view::npos ? 0 : last_feed + 1);
  std::string text = "parse error at line " + std::to_string(line) + ", column " + std::to_string(column);
  const std::string kind = FaultKind(finder.message);
  return kind.empty() ? text : text + ": " + kind;
}

}  // namespace

Result<OJson> ParseDocument(std::string_view bytes) {
  // The writer and the value conversions recurse, so absurd nesting is refused before parsing.
  if (NestingDepth(bytes) > kMaxNesting) {
    return Errorf("invalid JSON: nested deeper than " + std::to_string(kMaxNesting) + " levels");
  }
  try {
    return OJson::parse(bytes.begin(), bytes.end());
  } catch (const OJson::exception&) {
    // The library's own text quotes what it last read, which may be a credential.
    return Errorf("invalid JSON: " + ParseFaultText(bytes));
  }
}

}  // namespace kit::config::codec
