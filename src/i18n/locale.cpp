// The plug-in's locale choice and its message catalogue.
#include "i18n/locale.hpp"

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

#include "kit/i18n/asset.hpp"
#include "kit/i18n/catalogue.hpp"

namespace wd::i18n {
namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// A translation function that decompresses the locale's catalogue on its first use, so that a run
// that translates nothing (the metadata answer is built ahead of time) never inflates it. A
// catalogue that cannot be read gives way to en_US.
kit::i18n::TranslateFunc LoadedOnFirstUse(const std::string& locale) {
  struct Loaded {
    std::once_flag once;
    kit::i18n::TranslateFunc t;
  };
  auto loaded = std::make_shared<Loaded>();
  return [locale, loaded](std::string_view id, const kit::i18n::TemplateData& data) {
    std::call_once(loaded->once, [&] {
      kit::Result<kit::i18n::TranslateFunc> t = initWithLocale(locale);
      if (!t.ok()) t = initWithLocale("en_US");
      if (t.ok()) loaded->t = *t;
    });
    return loaded->t ? loaded->t(id, data) : std::string(id);
  };
}

}  // namespace

std::string normailizeLocale(std::string_view locale) {
  std::string out(locale);
  if (auto dash = out.find('-'); dash != std::string::npos) out[dash] = '_';
  return Lower(out);
}

std::string supportedLocale(std::string_view locale) {
  std::string normalized = normailizeLocale(locale);
  for (const char* supported : kit::i18n::kSupportedLocales) {
    if (Lower(supported) == normalized) return supported;
  }
  if (normalized == "zh_cn" || normalized == "zh_sg") return "zh_Hans";
  if (normalized == "zh_hk" || normalized == "zh_tw") return "zh_Hant";
  return {};
}

std::string defaultLocaleForLang(std::string_view language) {
  if (language.size() != 2) return {};
  std::string lang = Lower(language);
  for (const char* supported : kit::i18n::kSupportedLocales) {
    if (std::string_view(supported).substr(0, 2) == lang) return supported;
  }
  return {};
}

std::string DetectLocale(const kit::Environment& env) {
  std::string value;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    value = env.Get(name);
    if (!value.empty()) break;
  }
  value = value.substr(0, value.find_first_of(".@"));
  if (value == "C" || value == "POSIX") return {};
  return value;
}

std::string DetectLanguage(const kit::Environment& env) {
  std::string locale = DetectLocale(env);
  return locale.substr(0, locale.find_first_of("-_"));
}

kit::Result<kit::i18n::TranslateFunc> initWithLocale(const std::string& locale) {
  std::string name = "plugin/i18n/resources/" + locale + ".all.json";
  ASSIGN_OR_RETURN(const std::string bytes, kit::i18n::Asset(name));
  RETURN_IF_ERROR(kit::i18n::Store().AddCatalogue(locale, bytes));
  return kit::i18n::BoundTo(locale);
}

std::string Init(const std::string& configured_locale, const kit::Environment& env) {
  std::string locale = configured_locale;
  // A configured locale without a catalogue (en-US, en_GB) takes the same fallbacks as a
  // detected one instead of stopping the program.
  if (!locale.empty() && supportedLocale(locale) != locale) {
    std::string supported = supportedLocale(locale);
    if (supported.empty()) supported = defaultLocaleForLang(normailizeLocale(locale).substr(0, 2));
    locale = supported;
  }
  if (locale.empty()) locale = supportedLocale(DetectLocale(env));
  if (locale.empty()) locale = defaultLocaleForLang(DetectLanguage(env));
  if (locale.empty()) locale = "en_US";
  kit::i18n::SetT(LoadedOnFirstUse(locale));
  return locale;
}

}  // namespace wd::i18n
