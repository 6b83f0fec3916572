// Text templates: one parser and one evaluator for the {{.Name}} placeholders of messages and for
// the richer help templates.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kit/base/error.hpp"
#include "kit/i18n/i18n.hpp"

namespace kit::i18n {

// The data a template is rendered against: a text, a list, or a record of named fields.
class TemplateValue {
 public:
  TemplateValue() = default;
  static TemplateValue Text(std::string text);
  static TemplateValue List(std::vector<TemplateValue> items);
  static TemplateValue Record();

  // Add or replace a field of a record; return *this for chaining.
  TemplateValue& Set(const std::string& name, TemplateValue value);
  // Return the field, or nullptr when this is not a record or has no such field.
  const TemplateValue* Field(std::string_view name) const;

  bool IsText() const { return kind_ == Kind::kText; }
  bool IsList() const { return kind_ == Kind::kList; }
  bool IsRecord() const { return kind_ == Kind::kRecord; }
  const std::string& text() const { return text_; }
  const std::vector<TemplateValue>& items() const { return items_; }
  // Return whether {{if}} and {{with}} take this value as true: a non-empty text or list, any record.
  bool Truthy() const;

 private:
  enum class Kind { kText, kList, kRecord };
  Kind kind_ = Kind::kText;
  std::string text_;
  std::vector<TemplateValue> items_;  // list items, or record field values
  std::vector<std::string> names_;    // record field names, parallel to items_
};

// Render the template against the data. The language is the subset the help templates use: text,
// {{.}}, {{.Field}}, {{.A.B}}, string literals such as {{"\t"}}, and the blocks {{if X}},
// {{with X}} and {{range X}}, each closed by {{end}} and optionally split by {{else}}.
// Return an error for any other construct, an unclosed block, or a field a record does not have.
Result<std::string> RenderTemplate(std::string_view templ, const TemplateValue& data);

// Return the text with each {{.Name}} replaced from data (a missing name gives "<no value>").
// Any other action, or an unclosed one, gives an error.
Result<std::string> FillTemplate(std::string_view text, const TemplateData& data);

}  // namespace kit::i18n
