// Field tables that map configuration records to JSON objects and back.
//
// Decoding follows the host's own reader: members are matched to fields by exact key first and then
// without regard to ASCII letter case, unknown members are ignored, a null member leaves the field as
// it is, and a member of the wrong JSON type is an error. Encoding writes every field in table order.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "kit/base/clock.hpp"
#include "kit/base/error.hpp"
#include "kit/config/records.hpp"

namespace kit::config::codec {

using OJson = nlohmann::ordered_json;

enum class Emit { kAlways, kOmitEmpty };

template <typename Rec>
struct Field {
  std::string_view name;
  // Return the member's value, or nothing when the member is left out.
  std::function<std::optional<OJson>(const Rec&)> encode;
  std::function<Status(const OJson&, Rec&)> decode;
};

// Return the JSON type name of the value, for error texts.
std::string TypeName(const OJson& value);
Error TypeMismatch(std::string_view key, std::string_view expected, const OJson& value);

// The value codecs. Each decoder leaves `out` alone for null.
Status DecodeValue(const OJson& value, std::string& out, std::string_view key);
Status DecodeValue(const OJson& value, bool& out, std::string_view key);
Status DecodeValue(const OJson& value, std::int64_t& out, std::string_view key);
Status DecodeValue(const OJson& value, std::uint64_t& out, std::string_view key);
// Whole seconds since the epoch.
Status DecodeValue(const OJson& value, TimePoint& out, std::string_view key);
OJson EncodeValue(const TimePoint& value);

inline OJson EncodeValue(const std::string& value) { return value; }
inline OJson EncodeValue(bool value) { return value; }
inline OJson EncodeValue(std::int64_t value) { return value; }
inline OJson EncodeValue(std::uint64_t value) { return value; }

inline bool IsEmptyValue(const std::string& value) { return value.empty(); }

// Records are found through an overload `const std::vector<Field<Rec>>& FieldsOf(const Rec*)` declared
// in the record's namespace.
template <typename Rec>
concept Record = requires(const Rec* rec) {
  { FieldsOf(rec) };
};

template <Record Rec>
OJson EncodeObject(const Rec& record) {
  OJson object = OJson::object();
  for (const auto& field : FieldsOf(static_cast<const Rec*>(nullptr))) {
    if (!field.encode) continue;
    if (std::optional<OJson> member = field.encode(record)) object[std::string(field.name)] = std::move(*member);
  }
  return object;
}

bool EqualFoldASCII(std::string_view a, std::string_view b);

template <Record Rec>
Status DecodeObject(const OJson& value, Rec& record, std::string_view key = "") {
  if (value.is_null()) return {};
  if (!value.is_object()) return TypeMismatch(key, "object", value);
  const auto& fields = FieldsOf(static_cast<const Rec*>(nullptr));
  for (auto it = value.begin(); it != value.end(); ++it) {
    const Field<Rec>* match = nullptr;
    for (const auto& field : fields) {
      if (field.name == it.key()) {
        match = &field;
        break;
      }
    }
    if (match == nullptr) {
      for (const auto& field : fields) {
        if (EqualFoldASCII(field.name, it.key())) {
          match = &field;
          break;
        }
      }
    }
    if (match == nullptr || !match->decode) continue;
    if (Status status = match->decode(it.value(), record); !status) return status;
  }
  return {};
}

template <Record Rec>
OJson EncodeValue(const Rec& record) {
  return EncodeObject(record);
}
template <Record Rec>
Status DecodeValue(const OJson& value, Rec& out, std::string_view key) {
  return DecodeObject(value, out, key);
}

// A list that may be absent: absent is written as null; a JSON null leaves it as it is.
template <typename T>
OJson EncodeValue(const std::optional<std::vector<T>>& list) {
  if (!list) return nullptr;
  OJson array = OJson::array();
  for (const T& element : *list) array.push_back(EncodeValue(element));
  return array;
}
template <typename T>
Status DecodeValue(const OJson& value, std::optional<std::vector<T>>& out, std::string_view key) {
  if (value.is_null()) return {};
  if (!value.is_array()) return TypeMismatch(key, "array", value);
  std::vector<T> list;
  list.reserve(value.size());
  for (const OJson& element : value) {
    T item{};
    if (Status status = DecodeValue(element, item, key); !status) return status;
    list.push_back(std::move(item));
  }
  out = std::move(list);
  return {};
}

template <typename Rec, typename T>
Field<Rec> MakeField(std::string_view name, T Rec::*member, Emit emit = Emit::kAlways) {
  return Field<Rec>{
      name,
      [member, emit](const Rec& record) -> std::optional<OJson> {
        if constexpr (requires(const T& v) { IsEmptyValue(v); }) {
          if (emit == Emit::kOmitEmpty && IsEmptyValue(record.*member)) return std::nullopt;
        }
        return EncodeValue(record.*member);
      },
      [member, name](const OJson& value, Rec& record) { return DecodeValue(value, record.*member, name); }};
}

inline constexpr std::size_t kMaxNesting = 512;

// Set raw[key] to the text, first removing members whose keys differ from key only in letter case:
// decoding matches keys that way, so a left-over spelling could shadow the new value on the next load.
void SetRawText(nlohmann::json& raw, const std::string& key, const std::string& value);

// Parse bytes as JSON keeping members in document order; a parse failure, or nesting deeper
// than kMaxNesting, becomes an error value.
Result<OJson> ParseDocument(std::string_view bytes);

}  // namespace kit::config::codec

namespace kit::config {
// Field tables of the shared value records.
const std::vector<codec::Field<Account>>& FieldsOf(const Account*);
const std::vector<codec::Field<ResourceGroup>>& FieldsOf(const ResourceGroup*);
const std::vector<codec::Field<PluginRepo>>& FieldsOf(const PluginRepo*);
}  // namespace kit::config
