// Validation results of the service records and the registry of named formats they check against.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "kit/base/error.hpp"

namespace wd::api {

// One broken rule: the member's path (as "resource_group.id" or "body.operational_status"), where
// the value travels ("body") and a readable sentence naming both.
struct ValidationIssue {
  std::string path;
  std::string in;
  std::string message;
  bool operator==(const ValidationIssue&) const = default;
};

// The error of a record that broke one or more rules. Its text is always "validation failure list";
// the individual rules are in issues(), in member order, sub-records' rules with their full path.
class ValidationFailure : public kit::ErrorDetail {
 public:
  explicit ValidationFailure(std::vector<ValidationIssue> issues) : issues_(std::move(issues)) {}
  std::string Text() const override { return "validation failure list"; }
  const std::vector<ValidationIssue>& issues() const { return issues_; }

 private:
  std::vector<ValidationIssue> issues_;
};

// Named text formats ("date-time", "uuid") that format rules refer to.
class Formats {
 public:
  using Check = std::function<bool(std::string_view)>;

  void Add(std::string name, Check check) { checks_[std::move(name)] = std::move(check); }
  bool Has(std::string_view name) const { return checks_.find(name) != checks_.end(); }
  // Return whether text is of the named format; false for a name that is not registered.
  bool Matches(std::string_view name, std::string_view text) const {
    auto it = checks_.find(name);
    return it != checks_.end() && it->second(text);
  }

 private:
  std::map<std::string, Check, std::less<>> checks_;
};

// Return the registry with "date-time" and "uuid".
const Formats& DefaultFormats();

// Return whether the regular expression finds a match anywhere in text (anchors are the pattern's).
// A pattern that does not compile matches nothing.
bool MatchesPattern(std::string_view text, const std::string& pattern);

}  // namespace wd::api
