// The one generic JSON decoder, encoder and validator of the service records. Each record describes
// its members once, in wire order, with a table of Field entries (see models.cpp); everything here
// works from that table.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "api/datetime.hpp"
#include "api/json_document.hpp"
#include "api/model_list.hpp"
#include "api/validation.hpp"
#include "kit/base/error.hpp"

namespace wd::api {

// Whether an empty member (empty text, 0, false, absent record) is left out of encoded JSON.
enum class Emit { kAlways, kOmitEmpty };

// The documented allowed values of one member. Only Validate checks them; decoding never does.
struct Constraint {
  bool required = false;
  std::vector<std::string> one_of;
  std::string pattern;
  std::string format;
  std::optional<int64_t> minimum;
  std::optional<int64_t> maximum;
};

// One member of record R: its JSON key, where it lives, how it is written and what it must hold.
template <typename R, typename M>
struct Field {
  Field(std::string_view json_key, M R::*field, Emit how = Emit::kAlways)
      : key(json_key), member(field), emit(how) {}

  Field Required() const { return With([](Constraint& c) { c.required = true; }); }
  Field OneOf(std::vector<std::string> values) const {
    return With([&](Constraint& c) { c.one_of = std::move(values); });
  }
  Field Pattern(std::string re) const { return With([&](Constraint& c) { c.pattern = std::move(re); }); }
  Field Format(std::string name) const { return With([&](Constraint& c) { c.format = std::move(name); }); }
  Field Minimum(int64_t value) const { return With([&](Constraint& c) { c.minimum = value; }); }
  Field Maximum(int64_t value) const { return With([&](Constraint& c) { c.maximum = value; }); }

  std::string_view key;
  M R::*member;
  Emit emit;
  Constraint constraint;

 private:
  template <typename F>
  Field With(F&& change) const {
    Field copy = *this;
    change(copy.constraint);
    return copy;
  }
};

// Specialised once per record (models.cpp) with:
//   static constexpr std::string_view kName;  the record's name, used in decoding errors
//   static constexpr std::string_view kPath;  prefix of its validation paths ("" or "body")
//   static const auto& Fields();              std::tuple of Field entries in wire order
template <typename R>
struct ModelSchema;

namespace codec {

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <typename T>
struct IsModelList : std::false_type {};
template <typename T>
struct IsModelList<ModelList<T>> : std::true_type {};
template <typename T>
struct IsVector : std::false_type {};
template <typename T>
struct IsVector<std::vector<T>> : std::true_type {};

inline std::string JsonKind(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "bool";
    case Json::value_t::string: return "string";
    case Json::value_t::array: return "array";
    case Json::value_t::object: return "object";
    default: return "number";
  }
}

// Where a member sits, for decoding errors: "Gateway.speed_mbps".
struct Where {
  std::string_view record;
  std::string_view key;
  std::string Text() const { return std::string(record) + "." + std::string(key); }
};

inline kit::Error TypeError(const Json& v, const Where& where, std::string_view type) {
  return kit::Errorf("json: cannot unmarshal " + JsonKind(v) + " into field " + where.Text() + " of type " +
                     std::string(type));
}

// Call f(field) for each field of R until it returns true; return whether one did.
template <typename R, typename F>
bool AnyField(F&& f) {
  return std::apply([&](const auto&... field) { return (f(field) || ...); }, ModelSchema<R>::Fields());
}

template <typename R>
kit::Status DecodeRecord(const Json& doc, R& out);
template <typename R>
Json EncodeRecord(const R& record);
template <typename R>
void ValidateRecord(const R& record, const std::string& path, const Formats& formats,
                    std::vector<ValidationIssue>& issues);

template <typename M>
kit::Status DecodeMember(const Json& v, M& out, const Where& where) {
  if constexpr (std::is_same_v<M, std::string>) {
    if (v.is_null()) return {};
    if (!v.is_string()) return TypeError(v, where, "string");
    out = v.template get<std::string>();
    return {};
  } else if constexpr (std::is_same_v<M, int64_t>) {
    if (v.is_null()) return {};
    if (v.is_number_integer() && !v.is_number_unsigned()) {
      out = v.template get<int64_t>();
      return {};
    }
    if (v.is_number_unsigned() && v.template get<uint64_t>() <= uint64_t{std::numeric_limits<int64_t>::max()}) {
      out = static_cast<int64_t>(v.template get<uint64_t>());
      return {};
    }
    if (v.is_number()) {
      return kit::Errorf("json: cannot unmarshal number " + v.dump() + " into field " + where.Text() +
                         " of type int64");
    }
    return TypeError(v, where, "int64");
  } else if constexpr (std::is_same_v<M, bool>) {
    if (v.is_null()) return {};
    if (!v.is_boolean()) return TypeError(v, where, "bool");
    out = v.template get<bool>();
    return {};
  } else if constexpr (std::is_same_v<M, DateTime>) {
    if (v.is_null()) return {};
    if (!v.is_string()) return TypeError(v, where, "date-time");
    auto parsed = DateTime::Parse(v.template get_ref<const std::string&>());
    if (!parsed.ok()) return parsed.error();
    out = *parsed;
    return {};
  } else if constexpr (IsOptional<M>::value) {
    if (v.is_null()) {
      out.reset();
      return {};
    }
    if (!out.has_value()) out.emplace();
    return DecodeMember(v, *out, where);
  } else if constexpr (IsModelList<M>::value || IsVector<M>::value) {
    if (v.is_null()) {
      out.clear();
      if constexpr (IsModelList<M>::value) out.SetPresent(false);
      return {};
    }
    if (!v.is_array()) return TypeError(v, where, "list");
    M items;
    for (const Json& item : v) {
      items.emplace_back();
      if (kit::Status s = DecodeMember(item, items.back(), where); !s.ok()) return s;
    }
    if constexpr (IsModelList<M>::value) items.SetPresent(true);
    out = std::move(items);
    return {};
  } else {
    if (!v.is_null() && !v.is_object()) return TypeError(v, where, ModelSchema<M>::kName);
    return DecodeRecord(v, out);
  }
}

template <typename M>
bool IsEmptyMember(const M& v) {
  if constexpr (std::is_same_v<M, std::string> || IsModelList<M>::value || IsVector<M>::value) {
    return v.empty();
  } else if constexpr (std::is_same_v<M, int64_t> || std::is_same_v<M, bool>) {
    return !v;
  } else if constexpr (IsOptional<M>::value) {
    return !v.has_value();
  } else {
    return false;  // date-times and nested records are always written
  }
}

template <typename M>
Json EncodeMember(const M& v) {
  if constexpr (std::is_same_v<M, std::string> || std::is_same_v<M, int64_t> || std::is_same_v<M, bool>) {
    return Json(v);
  } else if constexpr (std::is_same_v<M, DateTime>) {
    return Json(v.ToString());
  } else if constexpr (IsOptional<M>::value) {
    return v.has_value() ? EncodeMember(*v) : Json(nullptr);
  } else if constexpr (IsModelList<M>::value || IsVector<M>::value) {
    if constexpr (IsModelList<M>::value) {
      if (!v.Present()) return Json(nullptr);
    }
    Json list = Json::array();
    for (const auto& item : v) list.push_back(EncodeMember(item));
    return list;
  } else {
    return EncodeRecord(v);
  }
}

inline std::string JoinPath(std::string_view prefix, std::string_view key) {
  if (prefix.empty()) return std::string(key);
  return std::string(prefix) + "." + std::string(key);
}

inline void AddIssue(std::vector<ValidationIssue>& issues, const std::string& path, std::string rule) {
  issues.push_back({path, "body", path + " in body " + std::move(rule)});
}

// The rules that apply to a present text value (allowed values, pattern, format).
inline void CheckText(std::string_view value, const Constraint& c, const std::string& path,
                      const Formats& formats, std::vector<ValidationIssue>& issues) {
  if (!c.one_of.empty()) {
    bool found = false;
    std::string list;
    for (const std::string& allowed : c.one_of) {
      found = found || allowed == value;
      list += (list.empty() ? "" : " ") + allowed;
    }
    if (!found) return AddIssue(issues, path, "should be one of [" + list + "]");
  }
  if (!c.pattern.empty() && !MatchesPattern(value, c.pattern)) {
    return AddIssue(issues, path, "should match '" + c.pattern + "'");
  }
  if (!c.format.empty() && !formats.Matches(c.format, value)) {
    return AddIssue(issues, path, "must be of type " + c.format + ": \"" + std::string(value) + "\"");
  }
}

inline void CheckNumber(int64_t value, const Constraint& c, const std::string& path,
                        std::vector<ValidationIssue>& issues) {
  if (c.minimum && value < *c.minimum) {
    return AddIssue(issues, path, "should be greater than or equal to " + std::to_string(*c.minimum));
  }
  if (c.maximum && value > *c.maximum) {
    return AddIssue(issues, path, "should be less than or equal to " + std::to_string(*c.maximum));
  }
}

// Check one member; a member adds at most one issue of its own, or the issues of its sub-record.
template <typename M>
void ValidateMember(const M& v, const Constraint& c, const std::string& path, const Formats& formats,
                    std::vector<ValidationIssue>& issues) {
  if constexpr (std::is_same_v<M, bool>) {
    return;
  } else if constexpr (std::is_same_v<M, std::string>) {
    if (v.empty()) {
      if (c.required) AddIssue(issues, path, "is required");
      return;
    }
    CheckText(v, c, path, formats, issues);
  } else if constexpr (std::is_same_v<M, int64_t>) {
    if (v == 0) {
      if (c.required) AddIssue(issues, path, "is required");
      return;
    }
    CheckNumber(v, c, path, issues);
  } else if constexpr (std::is_same_v<M, DateTime>) {
    if (v.IsUnset()) {
      if (c.required) AddIssue(issues, path, "is required");
      return;
    }
    if (!c.format.empty()) CheckText(v.ToString(), c, path, formats, issues);
  } else if constexpr (IsOptional<M>::value) {
    // Presence satisfies "required"; a present value is then checked whatever it holds.
    if (!v.has_value()) {
      if (c.required) AddIssue(issues, path, "is required");
      return;
    }
    using Inner = typename M::value_type;
    if constexpr (std::is_same_v<Inner, std::string>) {
      CheckText(*v, c, path, formats, issues);
    } else if constexpr (std::is_same_v<Inner, int64_t>) {
      CheckNumber(*v, c, path, issues);
    } else {
      ValidateMember(*v, Constraint{}, path, formats, issues);
    }
  } else if constexpr (IsModelList<M>::value) {
    if (!v.Present()) {
      if (c.required) AddIssue(issues, path, "is required");
      return;
    }
    // Only the first failing item is reported.
    for (size_t i = 0; i < v.size(); ++i) {
      const size_t before = issues.size();
      ValidateMember(v[i], Constraint{}, JoinPath(path, std::to_string(i)), formats, issues);
      if (issues.size() != before) return;
    }
  } else {
    ValidateRecord(v, path, formats, issues);
  }
}

template <typename R>
kit::Status DecodeRecord(const Json& doc, R& out) {
  if (doc.is_null()) return {};
  if (!doc.is_object()) {
    return kit::Errorf("json: cannot unmarshal " + JsonKind(doc) + " into a value of type " +
                       std::string(ModelSchema<R>::kName));
  }
  kit::Status status;
  for (auto it = doc.begin(); it != doc.end() && status.ok(); ++it) {
    const std::string& key = it.key();
    auto decode_if = [&](const auto& field, auto same_key) {
      if (!same_key(field.key, key)) return false;
      status = DecodeMember(it.value(), out.*(field.member), Where{ModelSchema<R>::kName, field.key});
      return true;
    };
    // An exact key wins; otherwise a key that differs only in ASCII letter case still names the member.
    auto exact = [](std::string_view a, std::string_view b) { return a == b; };
    auto folded = [](std::string_view a, std::string_view b) {
      if (a.size() != b.size()) return false;
      for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; };
        if (lower(a[i]) != lower(b[i])) return false;
      }
      return true;
    };
    if (!AnyField<R>([&](const auto& field) { return decode_if(field, exact); })) {
      AnyField<R>([&](const auto& field) { return decode_if(field, folded); });
    }
  }
  return status;
}

template <typename R>
Json EncodeRecord(const R& record) {
  Json object = Json::object();
  AnyField<R>([&](const auto& field) {
    const auto& value = record.*(field.member);
    if (field.emit == Emit::kOmitEmpty && IsEmptyMember(value)) return false;
    object[std::string(field.key)] = EncodeMember(value);
    return false;
  });
  return object;
}

template <typename R>
void ValidateRecord(const R& record, const std::string& path, const Formats& formats,
                    std::vector<ValidationIssue>& issues) {
  AnyField<R>([&](const auto& field) {
    ValidateMember(record.*(field.member), field.constraint, JoinPath(path, field.key), formats, issues);
    return false;
  });
}

}  // namespace codec
}  // namespace wd::api
