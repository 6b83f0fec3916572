// The translation store: catalogues keyed by locale, lookup and translation functions.
#pragma once

#include <map>
#include <vector>
#include <string>
#include <string_view>

#include "kit/base/error.hpp"
#include "kit/i18n/i18n.hpp"

namespace kit::i18n {

// The ten locales with catalogues, in the order that decides language defaults.
inline constexpr const char* kSupportedLocales[] = {"de_DE", "en_US", "es_ES", "fr_FR", "it_IT",
                                                    "ja_JP", "ko_KR", "pt_BR", "zh_Hans", "zh_Hant"};

class TranslationStore {
 public:
  // Add the entries of a catalogue file (a JSON array of {"id", "translation"}) to the locale.
  // A later entry for an id replaces an earlier one unless its translation is empty.
  Status AddCatalogue(const std::string& locale, std::string_view json);
  // Return the translation of id in locale, or nullptr when there is none.
  const std::string* Find(std::string_view locale, std::string_view id) const;
  bool HasLocale(std::string_view locale) const;

 private:
  std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>> catalogues_;
};

// The process-wide store shared by the plug-in's and the kit's catalogues.
TranslationStore& Store();

// Return a translation function bound to the locale of the process-wide store.
TranslateFunc BoundTo(const std::string& locale);

// Load the kit's catalogue for a locale from the embedded files into the store.
Status LoadKitCatalogue(const std::string& locale);

// Return the kit's translation function for the first usable locale of the list; "en_US" otherwise.
// Loads the chosen catalogue.
TranslateFunc Tfunc(const std::vector<std::string>& locales);

// Load the kit's en_US catalogue and make KitT speak en_US; done once at start-up.
void InitKitTranslations();

}  // namespace kit::i18n
