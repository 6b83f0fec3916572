// The process-wide translation functions.
#include "kit/i18n/i18n.hpp"

#include <utility>

namespace kit::i18n {
namespace {

// The default for both slots: until a Set call, T and KitT return the id unchanged.
std::string Untranslated(std::string_view id, const TemplateData&) { return std::string(id); }

// A function-local static is built on first use, so T works even when called from another static
// initializer.
TranslateFunc& PluginSlot() {
  static TranslateFunc f = Untranslated;
  return f;
}

TranslateFunc& KitSlot() {
  static TranslateFunc f = Untranslated;
  return f;
}

}  // namespace

std::string T(std::string_view id, const TemplateData& data) { return PluginSlot()(id, data); }
std::string KitT(std::string_view id, const TemplateData& data) { return KitSlot()(id, data); }
void SetT(TranslateFunc f) { PluginSlot() = std::move(f); }
void SetKitT(TranslateFunc f) { KitSlot() = std::move(f); }

// Copies the current functions; the destructor moves them back, which undoes any Set made in
// between.
ScopedTranslations::ScopedTranslations() : saved_t_(PluginSlot()), saved_kit_t_(KitSlot()) {}
ScopedTranslations::~ScopedTranslations() {
  PluginSlot() = std::move(saved_t_);
  KitSlot() = std::move(saved_kit_t_);
}

}  // namespace kit::i18n
