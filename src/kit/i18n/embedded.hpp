// The table of files embedded in the executable at build time (gzip-compressed).
#pragma once

#include <cstddef>

namespace kit::i18n {

struct EmbeddedFile {
  const char* name;             // resource name with forward slashes, as "i18n/resources/en_US.all.json"
  const unsigned char* gzip;    // the gzip-compressed bytes
  std::size_t size;
};

// Defined by the generated embedded_assets.cpp.
extern const EmbeddedFile kEmbeddedFiles[];
extern const std::size_t kEmbeddedFileCount;

}  // namespace kit::i18n
