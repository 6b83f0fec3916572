// The host's "Locale" setting, read on its own.
#pragma once

#include <string>

#include "kit/base/environment.hpp"

namespace kit::config {

// Return the top-level "Locale" text of the host configuration file, or empty text when the file
// is unreadable, not a JSON object or has no such text. A missing or empty file is created by a
// repository load, as in every start mode; an existing file is only scanned for this member, since
// the metadata answer needs no other setting.
std::string ReadLocaleSetting(const Environment& env);

}  // namespace kit::config
