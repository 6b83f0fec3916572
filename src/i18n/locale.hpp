// The plug-in's locale choice and its message catalogue.
#pragma once

#include <string>
#include <string_view>

#include "kit/base/environment.hpp"
#include "kit/base/error.hpp"
#include "kit/i18n/i18n.hpp"

namespace wd::i18n {

// Replace the first hyphen by an underscore and lower-case the text ("en-US" gives "en_us").
std::string normailizeLocale(std::string_view locale);
// Return the supported locale the text names ("en_us" gives "en_US"), or empty text.
std::string supportedLocale(std::string_view locale);
// Return the first supported locale of a two-letter language ("pt" gives "pt_BR"), or empty text.
std::string defaultLocaleForLang(std::string_view language);

// The operating system user's locale, from LC_ALL, LC_MESSAGES or LANG ("en_US.UTF-8" gives
// "en_US"); empty for C and POSIX.
std::string DetectLocale(const kit::Environment& env);
// The language part of DetectLocale ("en").
std::string DetectLanguage(const kit::Environment& env);

// Load the plug-in catalogue of the locale and return the translation function bound to it.
kit::Result<kit::i18n::TranslateFunc> initWithLocale(const std::string& locale);

// Choose the plug-in's locale (the configured one, else the system's, else its language's default,
// else en_US), make T speak it and return it.
std::string Init(const std::string& configured_locale, const kit::Environment& env);

}  // namespace wd::i18n
