// Installs a KitT that fills {{.Name}} placeholders into the message id, as the English catalogue
// does, and puts the previous one back at the end of the scope.
#pragma once

#include <string>
#include <string_view>

#include "kit/i18n/i18n.hpp"

namespace kit::auth::testing {

class ScopedFilledKitT {
 public:
  ScopedFilledKitT() {
    kit::i18n::SetKitT([](std::string_view id, const kit::i18n::TemplateData& data) {
      std::string text(id);
      for (const auto& [key, value] : data) {
        const std::string placeholder = "{{." + key + "}}";
        for (size_t at = text.find(placeholder); at != std::string::npos;
             at = text.find(placeholder, at + value.size())) {
          text.replace(at, placeholder.size(), value);
        }
      }
      return text;
    });
  }

 private:
  kit::i18n::ScopedTranslations restore_;
};

}  // namespace kit::auth::testing
