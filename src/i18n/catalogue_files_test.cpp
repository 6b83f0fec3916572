// Checks the message catalogue files themselves, for the plug-in's and the kit's catalogues alike:
// each locale file present is a JSON array of {id, translation}, lists the English ids in the English
// order, keeps every {{.Placeholder}} and the edge blanks and line feeds of its id, and is really
// translated. A translator's slip here would otherwise show up only as a garbled or untranslated
// message in one language.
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

}  // namespace
}  // namespace wd::i18n
