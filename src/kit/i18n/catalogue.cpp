// The translation store, translation functions and the kit's own catalogue choice.
#include "kit/i18n/catalogue.hpp"

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "kit/i18n/asset.hpp"
#include "kit/i18n/template.hpp"

namespace kit::i18n {
namespace {

// Casting to unsigned char keeps bytes above 0x7F valid arguments for tolower.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

}  // namespace

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Reads the catalogue shape the build embeds ([{"id": "...", "translation": "..."}, ...]) without
// building a document: start-up translates the metadata with it on every run. Anything else in
// the text makes it give up, and the general parser reads the file instead.
class CatalogueScanner {
 public:
  explicit CatalogueScanner(std::string_view text) : text_(text) {}

  // Accepts only an array of objects whose keys are "id" and "translation" with string values. An
  // object without id, with another key, or empty as {} makes the whole scan return nullopt. A
  // missing translation stays empty, and a key repeated in one object keeps its last value.
  std::optional<Entries> Scan() {
    Entries entries;
    if (!Consume('[')) return std::nullopt;
    // An empty array yields no entries, provided nothing but blanks follows it.
    if (Consume(']')) return End() ? std::optional<Entries>(std::move(entries)) : std::nullopt;
    do {
      std::string id, translation;
      bool has_id = false;
      if (!Consume('{')) return std::nullopt;
      do {
        std::string key, value;
        if (!String(key) || !Consume(':') || !String(value)) return std::nullopt;
        if (key == "id") {
          id = std::move(value);
          has_id = true;
        } else if (key == "translation") {
          translation = std::move(value);
        } else {
          return std::nullopt;
        }
      } while (Consume(','));
      if (!Consume('}') || !has_id) return std::nullopt;
      entries.emplace_back(std::move(id), std::move(translation));
    } while (Consume(','));
    if (!Consume(']') || !End()) return std::nullopt;
    return entries;
  }

 private:
  void SkipBlanks() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\n' || text_[pos_] == '\r' || text_[pos_] == '\t')) {
      ++pos_;
    }
  }
  bool Consume(char c) {
    SkipBlanks();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  bool End() {
    SkipBlanks();
    return pos_ == text_.size();
  }
  // Plain strings and the simple escapes only; \u escapes and control bytes go to the general parser.
  bool String(std::string& out) {
    if (!Consume('"')) return false;
    while (pos_ < text_.size()) {
      size_t run = pos_;
      while (run < text_.size() && text_[run] != '"' && text_[run] != '\\' &&
             static_cast<unsigned char>(text_[run]) >= 0x20) {
        ++run;
      }
      // Copies the run of ordinary bytes in one append. The run stops at a quote, a backslash or a
      // control byte, which the steps below handle.
      out.append(text_, pos_, run - pos_);
      pos_ = run;
      if (pos_ >= text_.size()) return false;
      char c = text_[pos_++];
      if (c == '"') return true;
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= text_.size()) return false;
      switch (text_[pos_++]) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        default: return false;
      }
    }
    return false;
  }

  std::string_view text_;
  size_t pos_ = 0;
};

// The general parser runs only when the fast scan gives up, and it is looser. It skips items that
// are not objects or whose id is not a string, and it turns an absent or non-string translation
// into empty text. Invalid JSON or a top-level value that is not an array gives nullopt.
std::optional<Entries> ParseCatalogue(std::string_view json) {
  if (std::optional<Entries> fast = CatalogueScanner(json).Scan()) return fast;
  nlohmann::json doc = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_array()) return std::nullopt;
  Entries entries;
  for (const auto& entry : doc) {
    if (!entry.is_object()) continue;
    auto id = entry.find("id");
    auto tr = entry.find("translation");
    if (id == entry.end() || !id->is_string()) continue;
    entries.emplace_back(id->get<std::string>(),
                         (tr != entry.end() && tr->is_string()) ? tr->get<std::string>() : std::string());
  }
  return entries;
}

}  // namespace

// The locale's map is created once the text parses, so even an empty array makes HasLocale true.
// Entries merge with what earlier calls added: after a="1" then a="2", a reads "2"; after b="3"
// then b="", b keeps "3".
Status TranslationStore::AddCatalogue(const std::string& locale, std::string_view json) {
  std::optional<Entries> parsed = ParseCatalogue(json);
  if (!parsed) return Errorf("catalogue " + locale + " is not a JSON array");
  auto& entries = catalogues_[locale];
  for (auto& [id, text] : *parsed) {
    auto existing = entries.find(id);
    if (existing != entries.end()) {
      if (!text.empty()) existing->second = std::move(text);
      continue;
    }
    entries.emplace(std::move(id), std::move(text));
  }
  return {};
}

// Both maps use std::less<>, so the string_view keys are looked up without building strings.
const std::string* TranslationStore::Find(std::string_view locale, std::string_view id) const {
  auto c = catalogues_.find(locale);
  if (c == catalogues_.end()) return nullptr;
  auto e = c->second.find(id);
  return e == c->second.end() ? nullptr : &e->second;
}

bool TranslationStore::HasLocale(std::string_view locale) const { return catalogues_.count(locale) > 0; }

TranslationStore& Store() {
  static TranslationStore store;
  return store;
}

// The locale is copied in and the store is searched on each call, so catalogues added after
// binding are seen. A missing or empty translation gives back the id. Text without "{{" is
// returned as is, a template error returns its error text, and a fill that comes out empty falls
// back to the id.
TranslateFunc BoundTo(const std::string& locale) {
  return [locale](std::string_view id, const TemplateData& data) -> std::string {
    const std::string* text = Store().Find(locale, id);
    if (text == nullptr || text->empty()) return std::string(id);
    if (text->find("{{") == std::string::npos) return *text;
    Result<std::string> filled = FillTemplate(*text, data);
    if (!filled.ok()) return filled.error().Text();
    return filled->empty() ? std::string(id) : *filled;
  };
}

Status LoadKitCatalogue(const std::string& locale) {
  std::string name = "i18n/resources/" + locale + ".all.json";
  Result<std::string> bytes = Asset(name);
  if (!bytes.ok()) return Errorf("Could not load asset '" + name + "': " + bytes.error().Text());
  Status added = Store().AddCatalogue(locale, *bytes);
  if (!added.ok()) return Errorf("Could not load translations '" + name + "': " + added.error().Text());
  return {};
}

namespace {

// The kit's English texts, loaded on first use: the metadata answer never needs them.
TranslateFunc KitEnglish() {
  TranslateFunc english = BoundTo("en_US");
  return [english](std::string_view id, const TemplateData& data) {
    // The flag belongs to this one lambda body, so every function KitEnglish returns shares it and
    // the catalogue loads at most once per process. A load error is dropped, which leaves English
    // lookups answering with the id.
    static std::once_flag loaded;
    std::call_once(loaded, [] { (void)LoadKitCatalogue("en_US"); });
    return english(id, data);
  };
}

}  // namespace

void InitKitTranslations() { SetKitT(KitEnglish()); }

TranslateFunc Tfunc(const std::vector<std::string>& locales) {
  TranslateFunc fallback = KitEnglish();
  for (const std::string& entry : locales) {
    if (entry.empty()) continue;
    // Only this exact spelling returns the lazily loaded English function; spellings such as EN_US
    // go through the search below and load en_US at once.
    if (entry == "en_US") return fallback;
    std::string tag = Lower(entry);
    std::replace(tag.begin(), tag.end(), '_', '-');
    if (tag == "zh-cn" || tag == "zh-sg") tag = "zh-hans";
    if (tag == "zh-hk" || tag == "zh-tw") tag = "zh-hant";
    // Candidates are the tag cut at each hyphen, tried from the longest text down.
    std::vector<std::string> candidates;
    // Cuts at every hyphen and at the end: "pt-pt" gives "pt" and "pt-pt". A leading hyphen gives
    // an empty candidate, which is skipped below.
    for (size_t i = 0; i <= tag.size(); ++i) {
      if (i == tag.size() || tag[i] == '-') candidates.push_back(tag.substr(0, i));
    }
    // Sorting puts each prefix before its longer forms, so walking backwards tries the longest
    // first.
    std::sort(candidates.begin(), candidates.end());
    for (auto c = candidates.rbegin(); c != candidates.rend(); ++c) {
      if (c->empty()) continue;
      for (const char* locale : kSupportedLocales) {
        std::string form = Lower(locale);
        std::replace(form.begin(), form.end(), '_', '-');
        // A candidate matches the first supported locale, in kSupportedLocales order, that starts
        // with it. For "pt-pt", "pt-pt" matches nothing and "pt" picks pt_BR; "zh" alone picks
        // zh_Hans. A failed load returns English at once instead of trying later entries.
        if (form.rfind(*c, 0) == 0) {
          if (!LoadKitCatalogue(locale).ok()) return fallback;
          return BoundTo(locale);
        }
      }
    }
  }
  // Reached when no entry names a supported locale, as with {"xx_YY"} or an empty list.
  return fallback;
}

}  // namespace kit::i18n
