// Checks the message catalogue files themselves, for the plug-in's and the kit's catalogues alike:
// each locale file present is a JSON array of {id, translation}, lists the English ids in the English
// order, keeps every {{.Placeholder}} and the edge blanks and line feeds of its id, and is really
// translated; and that the punctuation follows each language's typography. A translator's slip here
// would otherwise show up only as a garbled or untranslated message in one language.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>
#include <utf8proc.h>

#include "kit/base/environment.hpp"

namespace wd::i18n {
namespace {

namespace fs = std::filesystem;

struct Entry {
  std::string id;
  std::string translation;
};

// Reads one catalogue file. On failure returns false and says why in `why`.
bool LoadCatalogue(const fs::path& file, std::vector<Entry>& entries, std::string& why) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    why = "cannot open " + file.string();
    return false;
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // Parsing also rejects text that is not valid UTF-8.
  const nlohmann::json doc = nlohmann::json::parse(bytes.str(), nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) {
    why = "not valid JSON (or not UTF-8)";
    return false;
  }
  if (!doc.is_array()) {
    why = "the top level is not an array";
    return false;
  }
  for (std::size_t i = 0; i < doc.size(); ++i) {
    const nlohmann::json& item = doc[i];
    if (!item.is_object() || item.size() != 2 || !item.contains("id") || !item.contains("translation") ||
        !item["id"].is_string() || !item["translation"].is_string()) {
      why = "element " + std::to_string(i) + " is not exactly {\"id\": text, \"translation\": text}";
      return false;
    }
    entries.push_back({item["id"].get<std::string>(), item["translation"].get<std::string>()});
  }
  return true;
}

// Every "{{...}}" action of a text, in sorted order; an unclosed "{{" counts as an action too, so a
// damaged placeholder never matches an intact one.
std::vector<std::string> Placeholders(const std::string& text) {
  std::vector<std::string> found;
  for (std::size_t start = text.find("{{"); start != std::string::npos; start = text.find("{{", start + 2)) {
    const std::size_t end = text.find("}}", start + 2);
    found.push_back(end == std::string::npos ? text.substr(start) : text.substr(start, end + 2 - start));
  }
  std::sort(found.begin(), found.end());
  return found;
}

std::string LeadingSpace(const std::string& text) {
  return text.substr(0, std::min(text.size(), text.find_first_not_of(" \n")));
}

std::string TrailingSpace(const std::string& text) {
  const std::size_t last = text.find_last_not_of(" \n");
  return last == std::string::npos ? text : text.substr(last + 1);
}

TEST(CatalogueFilesTest, EveryLocaleMatchesTheEnglishCatalogue) {
  const std::string source_dir = kit::RealEnvironment().Get("WD_SOURCE_DIR");
  ASSERT_FALSE(source_dir.empty()) << "WD_SOURCE_DIR must name the repository root (ctest sets it)";

  struct Catalogue {
    const char* dir;                               // relative to the repository root
    std::set<std::string> english_exceptions;      // ids whose en_US text differs from the id
  };
  const Catalogue catalogues[] = {
      {"src/i18n/resources", {"VirtualConnectionID"}},
      {"src/kit/i18n/resources", {}},
  };
  const char* const locales[] = {"de_DE", "en_US", "es_ES", "fr_FR", "it_IT",
                                 "ja_JP", "ko_KR", "pt_BR", "zh_Hans", "zh_Hant"};

  for (const Catalogue& catalogue : catalogues) {
    SCOPED_TRACE(catalogue.dir);
    const fs::path dir = fs::path(source_dir) / catalogue.dir;
    std::vector<Entry> english;
    std::string why;
    ASSERT_TRUE(LoadCatalogue(dir / "en_US.all.json", english, why)) << why;
    ASSERT_FALSE(english.empty());

    for (const char* locale : locales) {
      const fs::path file = dir / (std::string(locale) + ".all.json");
      if (!fs::exists(file)) continue;
      SCOPED_TRACE(locale);
      std::vector<Entry> entries;
      if (!LoadCatalogue(file, entries, why)) {
        ADD_FAILURE() << why;
        continue;
      }

      std::vector<std::string> english_ids;
      std::vector<std::string> ids;
      std::transform(english.begin(), english.end(), std::back_inserter(english_ids), [](const Entry& e) { return e.id; });
      std::transform(entries.begin(), entries.end(), std::back_inserter(ids), [](const Entry& e) { return e.id; });
      EXPECT_EQ(ids, english_ids) << "the ids differ from en_US's ids or their order";

      bool any_translated = false;
      for (const Entry& e : entries) {
        EXPECT_FALSE(e.translation.empty()) << "empty translation of: " << e.id;
        EXPECT_EQ(Placeholders(e.translation), Placeholders(e.id)) << "placeholders of: " << e.id;
        EXPECT_EQ(LeadingSpace(e.translation), LeadingSpace(e.id)) << "leading blanks/line feeds of: " << e.id;
        EXPECT_EQ(TrailingSpace(e.translation), TrailingSpace(e.id)) << "trailing blanks/line feeds of: " << e.id;
        if (std::string(locale) == "en_US") {
          const bool exception = catalogue.english_exceptions.count(e.id) != 0;
          EXPECT_EQ(e.translation == e.id, !exception) << "English text of: " << e.id;
        }
        any_translated = any_translated || e.translation != e.id;
      }
      if (std::string(locale) != "en_US") {
        EXPECT_TRUE(any_translated) << "every translation equals its id: the file is not translated";
      }
    }
  }
}

// The code points of a UTF-8 text (the files were checked to be valid UTF-8 when loaded).
std::vector<utf8proc_int32_t> CodePoints(const std::string& text) {
  std::vector<utf8proc_int32_t> points;
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(text.size());
  while (left > 0) {
    utf8proc_int32_t cp = 0;
    const utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    if (n <= 0) break;
    points.push_back(cp);
    p += n;
    left -= n;
  }
  return points;
}

// Han ideographs, kana, CJK punctuation and the full-width forms.
bool IsCjk(utf8proc_int32_t cp) {
  return (cp >= 0x3000 && cp <= 0x30FF) || (cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x4E00 && cp <= 0x9FFF) ||
         (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFF00 && cp <= 0xFFEF);
}

// Return a description of every punctuation fault of one translation, or nothing.
//  - Chinese and Japanese: no half-width ":" or "?" right after a CJK character (they take "：", "？").
//  - French: a no-break space (U+00A0, the one kind used throughout) right before ":", "?" and "!";
//    the narrow no-break space is not used, so every such space looks the same.
std::vector<std::string> PunctuationFaults(const std::string& locale, const std::string& translation) {
  std::vector<std::string> faults;
  const std::vector<utf8proc_int32_t> cps = CodePoints(translation);
  const bool cjk = locale == "zh_Hans" || locale == "zh_Hant" || locale == "ja_JP";
  const bool french = locale == "fr_FR";
  for (std::size_t i = 0; i < cps.size(); ++i) {
    const utf8proc_int32_t cp = cps[i];
    const utf8proc_int32_t before = i == 0 ? 0 : cps[i - 1];
    if (cjk && (cp == ':' || cp == '?') && IsCjk(before)) {
      faults.push_back(std::string("half-width '") + static_cast<char>(cp) + "' after a CJK character");
    }
    if (french && cp == 0x202F) faults.push_back("narrow no-break space (U+00A0 is the one used)");
    if (french && (cp == ':' || cp == '?' || cp == '!') && before != 0xA0) {
      faults.push_back(std::string("no no-break space before '") + static_cast<char>(cp) + "'");
    }
  }
  return faults;
}

TEST(CatalogueFilesTest, PunctuationFollowsTheLanguage) {
  // The rule itself, on texts that break it and texts that keep it.
  struct Case {
    const char* locale;
    const char* text;
    std::size_t faults;
  };
  const Case cases[] = {
      {"zh_Hans", "名称:", 1},
      {"zh_Hant", "是否繼續? [y/N]", 1},
      {"ja_JP", "続行しますか? [y/N]", 1},
      {"zh_Hans", "名称：", 0},
      {"ja_JP", "ゲートウェイ ID:{{.GatewayID}}", 0},
      {"zh_Hans", "URL http://x", 0},
      {"fr_FR", "NOM :", 1},
      {"fr_FR", "Continuer ?", 1},
      {"fr_FR", "Continuer\u202F?", 2},
      {"fr_FR", "Fini!", 1},
      {"fr_FR", "NOM\u00A0:", 0},
      {"de_DE", "NAME:", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(PunctuationFaults(c.locale, c.text).size(), c.faults);
  }

  // Every catalogue file.
  const std::string source_dir = kit::RealEnvironment().Get("WD_SOURCE_DIR");
  ASSERT_FALSE(source_dir.empty()) << "WD_SOURCE_DIR must name the repository root (ctest sets it)";
  for (const char* dir : {"src/i18n/resources", "src/kit/i18n/resources"}) {
    for (const char* locale : {"fr_FR", "ja_JP", "zh_Hans", "zh_Hant"}) {
      SCOPED_TRACE(std::string(dir) + "/" + locale);
      std::vector<Entry> entries;
      std::string why;
      ASSERT_TRUE(LoadCatalogue(fs::path(source_dir) / dir / (std::string(locale) + ".all.json"), entries, why))
          << why;
      for (const Entry& e : entries) {
        for (const std::string& fault : PunctuationFaults(locale, e.translation)) {
          ADD_FAILURE() << fault << " in the translation of: " << e.id << "\n  " << e.translation;
        }
      }
    }
  }
}

}  // namespace
}  // namespace wd::i18n
