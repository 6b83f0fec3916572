// Reading JSON text that arrives from the service or from a caller, without ever throwing.
#pragma once

#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "kit/base/error.hpp"

namespace wd::api {

// Documents keep their members in the order of the text, so later members win as they are read.
using Json = nlohmann::ordered_json;

// Return the document in text, or the syntax error. Bytes that are not valid UTF-8 are read as
// U+FFFD, one per byte, rather than rejected, and so is a \u escape of half a surrogate pair without
// its other half; text that is empty or only blanks is an error.
kit::Result<Json> ParseJsonDocument(std::string_view text);

}  // namespace wd::api
