// Rendering of help texts: the template engine the help templates use and a column aligner.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kit/i18n/template.hpp"

namespace wd::cli {

// Help templates are rendered by the kit's template engine.
using kit::i18n::RenderTemplate;
using kit::i18n::TemplateValue;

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
