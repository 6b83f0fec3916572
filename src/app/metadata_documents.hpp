// The SendMetadata answer of every locale, serialized at build time.
//
// The answer is a pure function of the command catalogue and the locale, and the host asks for it
// often: the build runs tools/metadata_documents.cpp over the same catalogue and translations the
// program uses, so answering costs the program a lookup and one write.
#pragma once

#include <cstddef>
#include <string_view>

namespace wd::app {

struct MetadataDocumentEntry {
  const char* locale;
  const char* json;
  std::size_t size;
};

// Defined in the generated source.
extern const MetadataDocumentEntry kMetadataDocuments[];
extern const std::size_t kMetadataDocumentCount;

// Return the document built for the locale, or empty text when none was.
std::string_view PrebuiltMetadata(std::string_view locale);

}  // namespace wd::app
