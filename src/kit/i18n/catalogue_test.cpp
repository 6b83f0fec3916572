// The translation store and the kit's catalogue choice.
#include "kit/i18n/catalogue.hpp"

#include <gtest/gtest.h>

#include "kit/i18n/asset.hpp"

namespace kit::i18n {
namespace {

TEST(TranslationStoreTest, LaterEntryWinsUnlessEmpty) {
  TranslationStore store;
  // The numeric id and the "junk" item make the fast scanner give up, so the general parser reads
  // this text and skips both.
  ASSERT_TRUE(store
                  .AddCatalogue("xx", R"([{"id":"a","translation":"1"},{"id":"a","translation":"2"},
                                      {"id":"b","translation":"3"},{"id":"b","translation":""},
                                      {"id":7}, "junk"])")
                  .ok());
  EXPECT_EQ(*store.Find("xx", "a"), "2");
  // The later empty translation of b does not replace "3".
  EXPECT_EQ(*store.Find("xx", "b"), "3");
  EXPECT_EQ(store.Find("xx", "c"), nullptr);
  // Text that is not JSON fails both parsers.
  EXPECT_FALSE(store.AddCatalogue("yy", "{not json").ok());
}

TEST(AssetTest, ReportsMissingAndCorruptResources) {
  EXPECT_EQ(Asset("i18n/nothing.json").error().Text(), "Asset i18n/nothing.json not found");
  EXPECT_TRUE(Asset("i18n\\resources\\en_US.all.json").ok());
  EXPECT_FALSE(Gunzip("x", "not gzip at all").ok());
  // An empty stream fails too, because inflate can make no progress on it.
  EXPECT_FALSE(Gunzip("x", "").ok());
}

TEST(TfuncTest, ChoosesTheKitCatalogue) {
  // Puts the previous T and KitT back at the end of the test, since InitKitTranslations replaces
  // KitT for the whole process.
  ScopedTranslations guard;
  InitKitTranslations();
  // en_US and unknown tags fall back to English; a French tag picks fr_FR.
  EXPECT_EQ(Tfunc({"en_US"})("FAILED", {}), "FAILED");
  // The empty entry is skipped, so no entry is left and English is returned.
  EXPECT_EQ(Tfunc({""})("FAILED", {}), "FAILED");
  EXPECT_EQ(Tfunc({"xx_YY"})("FAILED", {}), "FAILED");
  EXPECT_EQ(Tfunc({"fr_FR"})("FAILED", {}), "ÉCHEC");
  // zh_TW becomes zh-hant, which selects zh_Hant. The result is checked against the store rather
  // than against a fixed text.
  std::string traditional = Tfunc({"zh_TW"})("FAILED", {});
  ASSERT_NE(Store().Find("zh_Hant", "FAILED"), nullptr);
  EXPECT_EQ(traditional, *Store().Find("zh_Hant", "FAILED"));
}

TEST(TfuncTest, EnglishKitTextsFillTheirPlaceholders) {
  ScopedTranslations guard;
  InitKitTranslations();
  const TemplateData data{{"ErrorCode", "E1"}, {"Message", "m"}};
  const char kId[] = "External authentication failed. Error code: {{.ErrorCode}}, message: {{.Message}}";
  EXPECT_EQ(KitT(kId, data), "External authentication failed. Error code: E1, message: m");
  EXPECT_EQ(Tfunc({"en_US"})(kId, data), "External authentication failed. Error code: E1, message: m");
}

}  // namespace
}  // namespace kit::i18n
