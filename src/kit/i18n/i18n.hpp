// Translation of message ids: the plug-in's function T and the kit's own KitT.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace kit::i18n {

// Named values for the {{.Name}} placeholders of a message.
using TemplateData = std::map<std::string, std::string, std::less<>>;

// A translation function bound to one locale.
using TranslateFunc = std::function<std::string(std::string_view id, const TemplateData& data)>;

// Return the plug-in's text for the id in its chosen locale, placeholders filled.
std::string T(std::string_view id, const TemplateData& data = {});
// Return the kit's own text for the id ("OK", "FAILED", prompts, trace headings).
std::string KitT(std::string_view id, const TemplateData& data = {});

// Replace the process-wide functions behind T and KitT.
void SetT(TranslateFunc f);
void SetKitT(TranslateFunc f);

// Puts the previous T and KitT back when it goes out of scope; for tests.
class ScopedTranslations {
 public:
  ScopedTranslations();
  ~ScopedTranslations();
  ScopedTranslations(const ScopedTranslations&) = delete;
  ScopedTranslations& operator=(const ScopedTranslations&) = delete;

 private:
  TranslateFunc saved_t_;
  TranslateFunc saved_kit_t_;
};

}  // namespace kit::i18n
