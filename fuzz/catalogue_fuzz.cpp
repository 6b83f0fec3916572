// Fuzzes the reading of message catalogues and the translation functions bound to them.
//
// Input: one byte choosing the store (a fresh one, or the process-wide one behind BoundTo), then
// the catalogue text.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fuzz_support.hpp"
#include "kit/i18n/catalogue.hpp"

namespace wd::fuzz {
namespace {

// What a catalogue holds by the general JSON reading: entries in order, a later entry for an id
// replacing an earlier one unless its translation is empty. Nothing when the text is not an array.
std::optional<std::map<std::string, std::string>> Expected(std::string_view text) {
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_array()) return std::nullopt;
  std::map<std::string, std::string> entries;
  for (const nlohmann::json& entry : doc) {
    if (!entry.is_object()) continue;
    auto id = entry.find("id");
    if (id == entry.end() || !id->is_string()) continue;
    auto tr = entry.find("translation");
    std::string translation = tr != entry.end() && tr->is_string() ? tr->get<std::string>() : std::string();
    auto [at, added] = entries.emplace(id->get<std::string>(), translation);
    if (!added && !translation.empty()) at->second = std::move(translation);
  }
  return entries;
}

void Catalogue(std::string_view text, bool bound) {
  const std::optional<std::map<std::string, std::string>> expected = Expected(text);
  kit::i18n::TranslationStore local;
  kit::i18n::TranslationStore& store = bound ? kit::i18n::Store() : local;
  if (bound) store = kit::i18n::TranslationStore();  // nothing from the previous input stays
  const kit::Status added = store.AddCatalogue("fz_FZ", text);
  if (expected) {
    Check(added.ok(), "a JSON array was refused as a catalogue");
    for (const auto& [id, translation] : *expected) {
      const std::string* found = store.Find("fz_FZ", id);
      Check(found != nullptr && *found == translation, "the catalogue reader disagrees with the JSON reading");
    }
  }
  if (!added.ok() || !bound) return;
  const kit::i18n::TranslateFunc t = kit::i18n::BoundTo("fz_FZ");
  const kit::i18n::TemplateData data = {{"Name", "gw-1"}, {"ID", "g-1"}, {"Command", "norvcloud wd"}};
  if (expected) {
    for (const auto& entry : *expected) (void)t(entry.first, data);
  }
  (void)t("", data);
  (void)t("missing id {{.Name}}", data);
}

}  // namespace
}  // namespace wd::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  wd::fuzz::Input in(data, size);
  const uint8_t mode = in.Byte();
  wd::fuzz::Catalogue(in.Rest(), mode % 2 == 1);
  return 0;
}
