// Value codecs and the field tables of the shared value records.
#include "kit/config/record_codec.hpp"

#include <algorithm>
#include <chrono>
#include <limits>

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
  std::string got = TypeName(value);
  if (value.is_number()) got = "number " + value.dump();
  return Errorf(text + "as " + std::string(expected) + ": got " + got);
}

Status DecodeValue(const OJson& value, std::string& out, std::string_view key) {
  if (value.is_null()) return {};
  if (!value.is_string()) return TypeMismatch(key, "string", value);
  out = value.get<std::string>();
  return {};
}

Status DecodeValue(const OJson& value, bool& out, std::string_view key) {
  if (value.is_null()) return {};
  if (!value.is_boolean()) return TypeMismatch(key, "boolean", value);
  out = value.get<bool>();
  return {};
}

Status DecodeValue(const OJson& value, std::int64_t& out, std::string_view key) {
  if (value.is_null()) return {};
  if (value.is_number_unsigned()) {
    std::uint64_t number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return TypeMismatch(key, "64-bit integer", value);
    }
    out = static_cast<std::int64_t>(number);
    return {};
  }
  if (value.is_number_integer()) {
    out = value.get<std::int64_t>();
    return {};
  }
  return TypeMismatch(key, "integer", value);
}

Status DecodeValue(const OJson& value, std::uint64_t& out, std::string_view key) {
  if (value.is_null()) return {};
  if (value.is_number_unsigned()) {
    out = value.get<std::uint64_t>();
    return {};
  }
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
    out = static_cast<std::uint64_t>(value.get<std::int64_t>());
    return {};
  }
  return TypeMismatch(key, "unsigned integer", value);
}

Status DecodeValue(const OJson& value, TimePoint& out, std::string_view key) {
  if (value.is_null()) return {};
  std::int64_t seconds = 0;
  if (Status status = DecodeValue(value, seconds, key); !status) return status;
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

OJson EncodeValue(const TimePoint& value) {
  return std::chrono::duration_cast<std::chrono::seconds>(value.time_since_epoch()).count();
}

bool EqualFoldASCII(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

void SetRawText(nlohmann::json& raw, const std::string& key, const std::string& value) {
  if (!raw.is_object()) raw = nlohmann::json::object();
  for (auto it = raw.begin(); it != raw.end();) {
    if (it.key() != key && EqualFoldASCII(it.key(), key)) {
      it = raw.erase(it);
    } else {
      ++it;
    }
  }
  raw[key] = value;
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

}  // namespace

Result<OJson> ParseDocument(std::string_view bytes) {
  // The writer and the value conversions recurse, so absurd nesting is refused before parsing.
  if (NestingDepth(bytes) > kMaxNesting) {
    return Errorf("invalid JSON: nested deeper than " + std::to_string(kMaxNesting) + " levels");
  }
  try {
    return OJson::parse(bytes.begin(), bytes.end());
  } catch (const OJson::exception& e) {
    // Drop the library's "[json.exception.parse_error.101] " tag; the rest says where and why.
    std::string text = e.what();
    if (!text.empty() && text.front() == '[') {
      std::size_t end = text.find("] ");
      if (end != std::string::npos) text.erase(0, end + 2);
    }
    return Errorf("invalid JSON: " + text);
  }
}

}  // namespace kit::config::codec

namespace kit::config {

using codec::Field;
using codec::MakeField;

const std::vector<Field<Account>>& FieldsOf(const Account*) {
  static const std::vector<Field<Account>> fields = {
      MakeField("GUID", &Account::GUID),
      MakeField("Name", &Account::Name),
      MakeField("Owner", &Account::Owner),
  };
  return fields;
}

const std::vector<Field<ResourceGroup>>& FieldsOf(const ResourceGroup*) {
  static const std::vector<Field<ResourceGroup>> fields = {
      MakeField("GUID", &ResourceGroup::GUID),   MakeField("Name", &ResourceGroup::Name),
      MakeField("State", &ResourceGroup::State), MakeField("Default", &ResourceGroup::Default),
      MakeField("QuotaID", &ResourceGroup::QuotaID),
  };
  return fields;
}

const std::vector<Field<PluginRepo>>& FieldsOf(const PluginRepo*) {
  static const std::vector<Field<PluginRepo>> fields = {
      MakeField("Name", &PluginRepo::Name),
      MakeField("URL", &PluginRepo::URL),
  };
  return fields;
}

}  // namespace kit::config
