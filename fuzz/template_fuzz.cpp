// Fuzzes the filling of {{.Name}} placeholders.
//
// Input: the template text, then NUL-separated names and values.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "kit/i18n/template.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  wd::fuzz::Input in(data, size);
  const std::string_view text = in.Text();
  kit::i18n::TemplateData values;
  while (!in.Empty()) {
    std::string name(in.Text());
    values[std::move(name)] = std::string(in.Text());
  }
  kit::Result<std::string> filled = kit::i18n::FillTemplate(text, values);
  if (text.find("{{") == std::string_view::npos) {
    wd::fuzz::Check(filled.ok() && *filled == text, "a text without placeholders changed");
  }
  return 0;
}
