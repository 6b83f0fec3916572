/*
 * Finds the build-time metadata document of a locale by a linear scan of the generated table.
 */
#include "app/metadata_documents.hpp"

namespace wd::app {

std::string_view PrebuiltMetadata(std::string_view locale) {
  for (std::size_t i = 0; i < kMetadataDocumentCount; ++i) {
    if (locale == kMetadataDocuments[i].locale) return {kMetadataDocuments[i].json, kMetadataDocuments[i].size};
  }
  return {};
}

}  // namespace wd::app
