// Test helpers shared by the logger tests of every system.
#pragma once

#include <string>
#include <string_view>

#include "kit/i18n/i18n.hpp"

namespace kit::trace::testing {

// The kit's texts untranslated, with their placeholders filled.
class PlainKit {
 public:
  PlainKit() {
    kit::i18n::SetKitT([](std::string_view id, const kit::i18n::TemplateData& data) {
      std::string text(id);
      for (const auto& [name, value] : data) {
        const std::string key = "{{." + name + "}}";
        for (auto pos = text.find(key); pos != std::string::npos; pos = text.find(key)) text.replace(pos, key.size(), value);
      }
      return text;
    });
  }

 private:
  kit::i18n::ScopedTranslations restore_;
};

}  // namespace kit::trace::testing
