// Access to the files embedded in the executable.
#pragma once

#include <string>
#include <string_view>

#include "kit/base/error.hpp"

namespace kit::i18n {

// Return the decompressed bytes of the embedded file. Backslashes in the name count as slashes.
// Errors: "Asset NAME not found", "Asset NAME can't read by error: CAUSE".
Result<std::string> Asset(std::string_view name);

// Return the bytes of a gzip stream, or an error naming the resource.
Result<std::string> Gunzip(std::string_view resource, std::string_view compressed);

}  // namespace kit::i18n
