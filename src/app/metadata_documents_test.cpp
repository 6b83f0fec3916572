// The documents serialized at build time must be what the program would serialize itself.
#include "app/metadata_documents.hpp"

#include <gtest/gtest.h>

#include "cli/catalogue.hpp"
#include "i18n/locale.hpp"
#include "kit/base/environment.hpp"
#include "kit/i18n/catalogue.hpp"
#include "kit/plugin/metadata.hpp"

namespace wd::app {
namespace {

TEST(PrebuiltMetadata, EveryLocaleMatchesTheDocumentSerializedNow) {
  {
    kit::i18n::ScopedTranslations restore;
    kit::MapEnvironment env;
    for (const char* locale : kit::i18n::kSupportedLocales) {
      ASSERT_EQ(i18n::Init(locale, env), locale);
      cli::RetranslateCatalogue();
      EXPECT_EQ(PrebuiltMetadata(locale), kit::plugin::MetadataAnswer(cli::Metadata())) << locale;
    }
  }
  cli::RetranslateCatalogue();
}

TEST(PrebuiltMetadata, UnknownLocaleHasNone) {
  EXPECT_EQ(PrebuiltMetadata("en_GB"), "");
  EXPECT_EQ(PrebuiltMetadata(""), "");
}

}  // namespace
}  // namespace wd::app
