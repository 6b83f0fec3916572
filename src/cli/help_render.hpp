// Rendering of help texts: a small template engine for the help templates and a column aligner.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kit/base/error.hpp"

namespace wd::cli {

// The data a help template is rendered against: a text, a list, or a record of named fields.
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

// Render the template against the data. The template language is the subset the help templates
// use: text, {{.}}, {{.Field}}, {{.A.B}}, string literals such as {{"\t"}}, and the blocks
// {{if X}}, {{with X}} and {{range X}}, each closed by {{end}} and optionally split by {{else}}.
// Return an error for any other construct, an unclosed block, or a field a record does not have.
kit::Result<std::string> RenderTemplate(std::string_view templ, const TemplateValue& data);

// Align tab-terminated cells in columns (elastic tab stops): a column is a run of consecutive
// lines that have a cell in that position; its width is the widest cell plus `padding`, at least
// `min_width`. A line's last cell (the text after its last tab) is not aligned. Cells are padded
// with `pad_char`; widths count UTF-8 code points.
struct AlignOptions {
  int min_width = 1;
  int tab_width = 8;
  int padding = 2;
  char pad_char = ' ';
};
std::string AlignColumns(std::string_view text, const AlignOptions& options = {});

}  // namespace wd::cli
