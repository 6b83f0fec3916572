// The configuration files' use of the field-table codec (kit/base/field_codec.hpp): their JSON dialect,
// which follows the host's own reader (a null member leaves the field as it is, a member of the wrong
// JSON type is an error naming the member), the tables of the shared value records, and the parsing
// of the files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>

#include <nlohmann/json_fwd.hpp>

#include "kit/base/clock.hpp"
#include "kit/base/error.hpp"
#include "kit/base/field_codec.hpp"
#include "kit/config/records.hpp"

namespace kit::config::codec {

using OJson = nlohmann::ordered_json;
using kit::codec::Emit;
using kit::codec::EqualFoldASCII;
using kit::codec::Field;
using kit::codec::MakeTable;

// "cannot decode member \"HTTPTimeout\" as integer: got string". Defined in record_codec.cpp.
struct FileDialect {
  using Json = OJson;
  static constexpr bool kNullEmpties = false;
  static constexpr std::string_view kListType = "array";
  static std::string_view RecordType(std::string_view) { return "object"; }
  static Error Mismatch(const Json& value, const kit::codec::Where& where, std::string_view type);
  static Status DecodeScalar(const Json& value, std::string& out, const kit::codec::Where& where);
  static Status DecodeScalar(const Json& value, bool& out, const kit::codec::Where& where);
  static Status DecodeScalar(const Json& value, std::int64_t& out, const kit::codec::Where& where);
  static Status DecodeScalar(const Json& value, std::uint64_t& out, const kit::codec::Where& where);
  // Whole seconds since the epoch, clamped to the time point's range.
  static Status DecodeScalar(const Json& value, TimePoint& out, const kit::codec::Where& where);
  static Json EncodeScalar(const TimePoint& value);
};

// Return the JSON type name of the value, for error texts.
std::string TypeName(const OJson& value);
// "cannot decode [member \"KEY\" ]as EXPECTED: got TYPE"; the value itself is never shown, as it may
// be a secret.
Error TypeMismatch(std::string_view key, std::string_view expected, const OJson& value);

inline constexpr std::size_t kMaxNesting = 512;

// The member map of a file as the records keep it (their `raw`): shared between copies of a record
// and replaced, never changed in place; empty for no member.
using RawMembers = std::shared_ptr<const nlohmann::json>;

// Return the members of a parsed file, in ascending byte order of their keys; none when the document
// is not an object.
RawMembers RawFrom(const OJson& document);

// Replace raw by a copy with raw[key] set to the text, first removing members whose keys differ from
// key only in letter case: decoding matches keys that way, so a left-over spelling could shadow the
// new value on the next load.
void SetRawText(RawMembers& raw, const std::string& key, const std::string& value);

// Return the file bytes of the members (kFileStyle); when version_key is given, with that member set
// to version.
Result<std::string> EncodeRaw(const RawMembers& raw, const std::string& version_key = "", std::int64_t version = 0);

// Parse bytes as JSON keeping members in document order; a parse failure, or nesting deeper
// than kMaxNesting, becomes an error value.
Result<OJson> ParseDocument(std::string_view bytes);

}  // namespace kit::config::codec

namespace kit::config {

// Tables of the shared value records.
inline const auto& FieldsOf(const Account*) {
  using codec::Field;
  static const auto table = codec::MakeTable("Account", std::make_tuple(
      Field("GUID", &Account::GUID),
      Field("Name", &Account::Name),
      Field("Owner", &Account::Owner)));
  return table;
}

inline const auto& FieldsOf(const ResourceGroup*) {
  using codec::Field;
  static const auto table = codec::MakeTable("ResourceGroup", std::make_tuple(
      Field("GUID", &ResourceGroup::GUID),
      Field("Name", &ResourceGroup::Name),
      Field("State", &ResourceGroup::State),
      Field("Default", &ResourceGroup::Default),
      Field("QuotaID", &ResourceGroup::QuotaID)));
  return table;
}

inline const auto& FieldsOf(const PluginRepo*) {
  using codec::Field;
  static const auto table = codec::MakeTable("PluginRepo", std::make_tuple(
      Field("Name", &PluginRepo::Name),
      Field("URL", &PluginRepo::URL)));
  return table;
}

}  // namespace kit::config
