// The one field-table codec of the program's records: the configuration files' records, the token
// claims and the service's records each list their JSON members once, in member order, in a table of
// Field entries; one generic decoder and encoder work from that table.
//
// Decoding reads the members of a JSON object in document order: a member names the field whose key
// it equals, else the first whose key it equals without regard to ASCII letter case; members that name
// no field are ignored, so later duplicates win. Encoding writes the fields in table order, leaving
// out the empty ones marked Emit::kOmitEmpty.
//
// What differs between the formats is a dialect D, a type with:
//   using Json = ...;                             the parsed document type
//   static constexpr bool kNullEmpties;           whether null empties an optional or a list (or leaves it)
//   static constexpr std::string_view kListType;  the type name of a list in error texts
//   static std::string_view RecordType(std::string_view record_name);  a record's, likewise
//   static Error Mismatch(const Json& value, const Where& where, std::string_view type);
//                                                 a value of the wrong JSON type
//   static Status DecodeScalar(const Json& value, M& out, const Where& where);  for each scalar M
//   static Json EncodeScalar(const M& value);    for each scalar M that is not text, bool or an integer
// Text, bool and integers are encoded as themselves; optionals (absent: null), lists (std::vector or
// a class derived from it; one with Present()/SetPresent() remembers whether the document had it) and
// records are handled here.
//
// The JSON library is reached only through D::Json, so this header does not include it: a file that
// codes records includes it before instantiating these templates.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "kit/base/error.hpp"

namespace kit::codec {

// Whether an empty member (empty text or list, 0, false, an absent optional) is left out of encoded JSON.
enum class Emit { kAlways, kOmitEmpty };

// One member of record R: its JSON key, where it lives and how it is written.
template <typename R, typename M>
struct Field {
  Field(std::string_view json_key, M R::*field, Emit how = Emit::kAlways)
      : key(json_key), member(field), emit(how) {}

  std::string_view key;
  M R::*member;
  Emit emit;
};

// A record's table: its name (for error texts) and its fields in member order. Each coded record R
// has one, returned by `const auto& FieldsOf(const R*)` declared in R's namespace and found by
// argument-dependent lookup.
template <typename... F>
struct Table {
  std::string_view name;
  std::tuple<F...> fields;
};

template <typename... F>
Table<F...> MakeTable(std::string_view name, std::tuple<F...> fields) {
  return Table<F...>{name, std::move(fields)};
}

// Where a value sits, for error texts: the record and the member's key (empty for the record itself).
struct Where {
  std::string_view record;
  std::string_view key;
};

// Return whether a and b are equal without regard to ASCII letter case.
inline bool EqualFoldASCII(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Call f(field) for each field of the table until it returns true; return whether one did.
template <typename... F, typename Fn>
bool AnyField(const Table<F...>& table, Fn&& f) {
  return std::apply([&](const auto&... field) { return (f(field) || ...); }, table.fields);
}

template <typename R>
const auto& TableOf() {
  return FieldsOf(static_cast<const R*>(nullptr));
}

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <typename M>
constexpr bool IsList() {
  if constexpr (requires { typename M::value_type; }) {
    return std::is_base_of_v<std::vector<typename M::value_type>, M>;
  } else {
    return false;
  }
}

template <typename M>
constexpr bool IsPlainScalar() {
  return std::is_same_v<M, std::string> || std::is_same_v<M, bool> || std::is_integral_v<M>;
}

template <typename M>
bool IsEmpty(const M& value) {
  if constexpr (std::is_same_v<M, std::string> || IsList<M>()) {
    return value.empty();
  } else if constexpr (std::is_arithmetic_v<M>) {
    return value == M{};
  } else if constexpr (IsOptional<M>::value) {
    return !value.has_value();
  } else {
    return false;  // time values and nested records are always written
  }
}

template <typename D, typename R>
Status DecodeRecord(const typename D::Json& doc, R& out, const Where& where = {});
template <typename D, typename R>
typename D::Json EncodeRecord(const R& record);

template <typename D, typename M>
Status DecodeValue(const typename D::Json& value, M& out, const Where& where) {
  if constexpr (requires { D::DecodeScalar(value, out, where); }) {
    return D::DecodeScalar(value, out, where);
  } else if constexpr (IsOptional<M>::value) {
    if (value.is_null()) {
      if constexpr (D::kNullEmpties) out.reset();
      return {};
    }
    if (out.has_value()) return DecodeValue<D>(value, *out, where);
    typename M::value_type fresh{};
    Status status = DecodeValue<D>(value, fresh, where);
    if (status.ok()) out = std::move(fresh);  // a value that fails to decode leaves the member absent
    return status;
  } else if constexpr (IsList<M>()) {
    constexpr bool kRemembersPresence = requires(M& list) { list.SetPresent(true); };
    if (value.is_null()) {
      if constexpr (D::kNullEmpties) {
        out.clear();
        if constexpr (kRemembersPresence) out.SetPresent(false);
      }
      return {};
    }
    if (!value.is_array()) return D::Mismatch(value, where, D::kListType);
    M items;
    for (const auto& element : value) {
      items.emplace_back();
      RETURN_IF_ERROR(DecodeValue<D>(element, items.back(), where));
    }
    if constexpr (kRemembersPresence) items.SetPresent(true);
    out = std::move(items);
    return {};
  } else {
    return DecodeRecord<D>(value, out, where);
  }
}

template <typename D, typename M>
typename D::Json EncodeValue(const M& value) {
  using Json = typename D::Json;
  if constexpr (IsPlainScalar<M>()) {
    return Json(value);
  } else if constexpr (requires { D::EncodeScalar(value); }) {
    return D::EncodeScalar(value);
  } else if constexpr (IsOptional<M>::value) {
    return value.has_value() ? EncodeValue<D>(*value) : Json(nullptr);
  } else if constexpr (IsList<M>()) {
    if constexpr (requires { value.Present(); }) {
      if (!value.Present()) return Json(nullptr);
    }
    Json list = Json::array();
    for (const auto& item : value) list.push_back(EncodeValue<D>(item));
    return list;
  } else {
    return EncodeRecord<D>(value);
  }
}

// Decode the object doc into out, member by member; null leaves out as it is. `where` names the
// member that holds the record, if any.
template <typename D, typename R>
Status DecodeRecord(const typename D::Json& doc, R& out, const Where& where) {
  if (doc.is_null()) return {};
  const auto& table = TableOf<R>();
  if (!doc.is_object()) return D::Mismatch(doc, where, D::RecordType(table.name));
  Status status;
  for (auto it = doc.begin(); it != doc.end() && status.ok(); ++it) {
    const std::string& key = it.key();
    auto decode_if = [&](const auto& field, auto same_key) {
      if (!same_key(field.key, key)) return false;
      status = DecodeValue<D>(it.value(), out.*(field.member), Where{table.name, field.key});
      return true;
    };
    auto exact = [](std::string_view a, std::string_view b) { return a == b; };
    auto folded = [](std::string_view a, std::string_view b) { return EqualFoldASCII(a, b); };
    if (!AnyField(table, [&](const auto& field) { return decode_if(field, exact); })) {
      AnyField(table, [&](const auto& field) { return decode_if(field, folded); });
    }
  }
  return status;
}

// Return the record as a JSON object, fields in table order.
template <typename D, typename R>
typename D::Json EncodeRecord(const R& record) {
  auto object = D::Json::object();
  AnyField(TableOf<R>(), [&](const auto& field) {
    const auto& value = record.*(field.member);
    if (field.emit == Emit::kOmitEmpty && IsEmpty(value)) return false;
    object[std::string(field.key)] = EncodeValue<D>(value);
    return false;
  });
  return object;
}

}  // namespace kit::codec
