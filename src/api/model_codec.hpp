// The service records' use of the kit's field-table codec (kit/base/field_codec.hpp): the service's
// JSON dialect (its error texts, date-times, null emptying optional members and lists), and the
// documented constraints of each member with the one generic validator. Each record describes its
// members once, in wire order, with a table of Field entries (see models.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "api/datetime.hpp"
#include "api/json_document.hpp"
#include "api/model_list.hpp"
#include "api/validation.hpp"
#include "kit/base/error.hpp"
#include "kit/base/field_codec.hpp"

namespace wd::api {

using kit::codec::Emit;

// The documented allowed values of one member. Only Validate checks them; decoding never does.
struct Constraint {
  bool required = false;
  std::vector<std::string> one_of;
  std::string pattern;
  std::string format;
  std::optional<int64_t> minimum;
  std::optional<int64_t> maximum;
};

// One member of record R: the codec's field and what the member must hold.
template <typename R, typename M>
struct Field : kit::codec::Field<R, M> {
  Field(std::string_view json_key, M R::*field, Emit how = Emit::kAlways)
      : kit::codec::Field<R, M>(json_key, field, how) {}

  Field Required() const { return With([](Constraint& c) { c.required = true; }); }
  Field OneOf(std::vector<std::string> values) const {
    return With([&](Constraint& c) { c.one_of = std::move(values); });
  }
  Field Pattern(std::string re) const { return With([&](Constraint& c) { c.pattern = std::move(re); }); }
  Field Format(std::string name) const { return With([&](Constraint& c) { c.format = std::move(name); }); }
  Field Minimum(int64_t value) const { return With([&](Constraint& c) { c.minimum = value; }); }
  Field Maximum(int64_t value) const { return With([&](Constraint& c) { c.maximum = value; }); }

  Constraint constraint;

 private:
  template <typename F>
  Field With(F&& change) const {
    Field copy = *this;
    change(copy.constraint);
    return copy;
  }
};

namespace codec {

// The service's JSON dialect: "json: cannot unmarshal string into field Gateway.speed_mbps of type
// int64"; a null member leaves text, numbers, bools and date-times alone and empties optionals and
// lists. Defined in models.cpp.
struct ServiceDialect {
  using Json = api::Json;
  static constexpr bool kNullEmpties = true;
  static constexpr std::string_view kListType = "list";
  static std::string_view RecordType(std::string_view record_name) { return record_name; }
  static kit::Error Mismatch(const Json& value, const kit::codec::Where& where, std::string_view type);
  static kit::Status DecodeScalar(const Json& value, std::string& out, const kit::codec::Where& where);
  static kit::Status DecodeScalar(const Json& value, int64_t& out, const kit::codec::Where& where);
  static kit::Status DecodeScalar(const Json& value, bool& out, const kit::codec::Where& where);
  static kit::Status DecodeScalar(const Json& value, DateTime& out, const kit::codec::Where& where);
  static Json EncodeScalar(const DateTime& value);
};

template <typename R>
void ValidateRecord(const R& record, const std::string& path, const Formats& formats,
                    std::vector<ValidationIssue>& issues);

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
  } else if constexpr (kit::codec::IsOptional<M>::value) {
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
  } else if constexpr (kit::codec::IsList<M>()) {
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
void ValidateRecord(const R& record, const std::string& path, const Formats& formats,
                    std::vector<ValidationIssue>& issues) {
  kit::codec::AnyField(kit::codec::TableOf<R>(), [&](const auto& field) {
    ValidateMember(record.*(field.member), field.constraint, JoinPath(path, field.key), formats, issues);
    return false;
  });
}

}  // namespace codec
}  // namespace wd::api
