// Embedded files: lookup by resource name and gzip decompression.
#include "kit/i18n/asset.hpp"

#include <zlib.h>

#include <algorithm>
#include <string_view>

#include "kit/i18n/embedded.hpp"

namespace kit::i18n {

// Inflates the whole stream into one string through a 16 KiB buffer that is refilled on each turn.
// Every error text starts with Read "RESOURCE": so the caller can tell which file failed.
Result<std::string> Gunzip(std::string_view resource, std::string_view compressed) {
  z_stream zs{};
  auto fail = [&](std::string_view cause) -> Error {
    inflateEnd(&zs);
    return Errorf("Read \"" + std::string(resource) + "\": " + std::string(cause));
  };
  // Window bits 15 + 16 make zlib accept only a gzip header and trailer, not a raw zlib stream.
  if (inflateInit2(&zs, 15 + 16) != Z_OK) return Errorf("Read \"" + std::string(resource) + "\": zlib init");
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  zs.avail_in = static_cast<uInt>(compressed.size());
  std::string out;
  char buffer[16384];
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    zs.next_out = reinterpret_cast<Bytef*>(buffer);
    zs.avail_out = sizeof(buffer);
    rc = inflate(&zs, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) return fail(zs.msg != nullptr ? zs.msg : "corrupt gzip stream");
    out.append(buffer, sizeof(buffer) - zs.avail_out);
    // The input is used up, yet inflate left room in the buffer without reaching the trailer, so
    // the stream was cut short.
    if (rc == Z_OK && zs.avail_in == 0 && zs.avail_out != 0) return fail("unexpected EOF");
  }
  inflateEnd(&zs);
  return out;
}

Result<std::string> Asset(std::string_view name) {
  std::string key(name);
  // Names are matched exactly after this, so "i18n\resources\en_US.all.json" finds the entry
  // stored as i18n/resources/en_US.all.json.
  std::replace(key.begin(), key.end(), '\\', '/');
  for (std::size_t i = 0; i < kEmbeddedFileCount; ++i) {
    if (key == kEmbeddedFiles[i].name) {
      std::string_view bytes(reinterpret_cast<const char*>(kEmbeddedFiles[i].gzip), kEmbeddedFiles[i].size);
      Result<std::string> data = Gunzip(key, bytes);
      if (!data.ok()) return Errorf("Asset " + std::string(name) + " can't read by error: " + data.error().Text());
      return data;
    }
  }
  return Errorf("Asset " + std::string(name) + " not found");
}

}  // namespace kit::i18n
