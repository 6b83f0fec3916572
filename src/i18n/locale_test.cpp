// Locale choice: configured locale, system locale, language default, en_US.
#include "i18n/locale.hpp"

#include <gtest/gtest.h>

namespace wd::i18n {
namespace {

// Only the first hyphen is replaced, so "zh-Hant-TW" becomes "zh_hant-tw" and matches no supported
// locale. "en-GB" has no catalogue of its own.
TEST(LocaleTest, NormalisesAndMapsSupportedLocales) {
  struct Case {
    const char* input;
    const char* normalized;
    const char* supported;
  };
  const Case cases[] = {
      {"en-US", "en_us", "en_US"}, {"fr_FR", "fr_fr", "fr_FR"},     {"zh-CN", "zh_cn", "zh_Hans"},
      {"zh-SG", "zh_sg", "zh_Hans"}, {"zh-TW", "zh_tw", "zh_Hant"}, {"zh-HK", "zh_hk", "zh_Hant"},
      {"en-GB", "en_gb", ""},       {"zh-Hant-TW", "zh_hant-tw", ""}, {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(normailizeLocale(c.input), c.normalized);
    EXPECT_EQ(supportedLocale(c.input), c.supported);
  }
}

TEST(LocaleTest, LanguageDefaults) {
  EXPECT_EQ(defaultLocaleForLang("zh"), "zh_Hans");
  EXPECT_EQ(defaultLocaleForLang("PT"), "pt_BR");
  EXPECT_EQ(defaultLocaleForLang("ja"), "ja_JP");
  // "fil" is rejected for not having exactly two letters.
  EXPECT_EQ(defaultLocaleForLang("fil"), "");
  EXPECT_EQ(defaultLocaleForLang(""), "");
}

TEST(LocaleTest, ChoosesFromConfigurationThenSystemThenLanguage) {
  struct Case {
    const char* name;
    const char* configured;
    const char* lang_env;
    const char* expected;
  };
  // Only LANG is set. For en_GB.UTF-8 the suffix is cut, en_GB is unsupported, and language "en"
  // gives en_US. For "C" DetectLocale returns empty text, so en_US is the final fallback. "en-US"
  // as configured differs from its supported form and is replaced by en_US.
  const Case cases[] = {
      {"configured wins", "fr_FR", "de_DE.UTF-8", "fr_FR"},
      {"system locale", "", "ja_JP.UTF-8", "ja_JP"},
      {"language default for en-GB", "", "en_GB.UTF-8", "en_US"},
      {"language default for pt-PT", "", "pt_PT", "pt_BR"},
      {"chinese region", "", "zh_TW.UTF-8", "zh_Hant"},
      {"unknown language", "", "fil_PH", "en_US"},
      {"C locale", "", "C", "en_US"},
      {"configured without catalogue falls back", "en-US", "", "en_US"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Init replaces the global T, so each case runs inside its own guard.
    kit::i18n::ScopedTranslations guard;
    kit::MapEnvironment env(std::map<std::string, std::string, std::less<>>{{"LANG", c.lang_env}});
    EXPECT_EQ(Init(c.configured, env), c.expected);
  }
}

TEST(LocaleTest, SystemLocaleVariablesInOrder) {
  // An empty LC_ALL counts as unset, so LC_MESSAGES wins over LANG.
  kit::MapEnvironment env(std::map<std::string, std::string, std::less<>>{{"LC_ALL", ""}, {"LC_MESSAGES", "ko_KR.UTF-8"}, {"LANG", "de_DE.UTF-8"}});
  EXPECT_EQ(DetectLocale(env), "ko_KR");
  EXPECT_EQ(DetectLanguage(env), "ko");
}

TEST(LocaleTest, TranslatesWithTheChosenCatalogue) {
  kit::i18n::ScopedTranslations guard;
  kit::MapEnvironment env;
  ASSERT_EQ(Init("en_US", env), "en_US");
  EXPECT_EQ(kit::i18n::T("Flag {{.Flags}} is required.", {{"Flags", "'--name'"}}), "Flag '--name' is required.");
  // VirtualConnectionID is an id whose English text differs from the id. An unknown id comes back
  // unchanged, placeholder included.
  EXPECT_EQ(kit::i18n::T("VirtualConnectionID"), "Virtual Connection ID");
  EXPECT_EQ(kit::i18n::T("No such id {{.X}}"), "No such id {{.X}}");
}

}  // namespace
}  // namespace wd::i18n
