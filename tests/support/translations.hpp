// Installs a T and a KitT that fill {{.Name}} placeholders into the message id, as the English
// catalogue does, and puts the previous ones back at the end of the scope.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "kit/i18n/i18n.hpp"

namespace wd::testing {

// Return the id with its {{.Name}} placeholders filled: the en_US catalogue's behaviour.
inline std::string FillPlaceholders(std::string_view id, const kit::i18n::TemplateData& data) {
  std::string text(id);
  for (const auto& [key, value] : data) {
    const std::string placeholder = "{{." + key + "}}";
    for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at)) {
      text.replace(at, placeholder.size(), value);
      at += value.size();
    }
  }
  return text;
}

// Installs `translate` as T and KitT; the default translates like en_US.
class ScopedFilledT {
 public:
  explicit ScopedFilledT(kit::i18n::TranslateFunc translate = FillPlaceholders) {
    kit::i18n::SetT(translate);
    kit::i18n::SetKitT(std::move(translate));
  }

 private:
  kit::i18n::ScopedTranslations restore_;
};

}  // namespace wd::testing
