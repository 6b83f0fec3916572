// Blanking credentials out of HTTP dumps before they reach the trace.
#pragma once

#include <string>
#include <string_view>

namespace kit::trace {

// Put in place of hidden data.
inline constexpr std::string_view kPrivateDataPlaceholder = "[PRIVATE DATA HIDDEN]";

// Return the text with credentials replaced by the placeholder: the values of Authorization and
// X-Auth* header lines, of password/token/apikey/passcode form fields, and of JSON members whose
// key contains password, token or apikey. Runs in time linear in the text's length.
std::string Sanitize(std::string_view text);

}  // namespace kit::trace
