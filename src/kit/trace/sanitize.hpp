// Blanking credentials out of every text that may carry them before it reaches a terminal or the
// trace: HTTP dumps, service error messages and bodies, token-service errors, transport errors.
#pragma once

#include <string>
#include <string_view>

namespace kit::trace {

// Put in place of hidden data.
inline constexpr std::string_view kPrivateDataPlaceholder = "[PRIVATE DATA HIDDEN]";

// Return the text with credentials replaced by the placeholder:
// - the values of the header lines Authorization, Proxy-Authorization, WWW-Authenticate, Cookie,
//   Set-Cookie and X-Auth... (any letter case), also where a line begins after an escaped "\n";
// - user information in URLs ("https://user:password@host" becomes "https://[...]@host");
// - the value after the words Bearer and Basic, anywhere;
// - form and query values whose name contains token, password, secret, apikey, passcode,
//   authorization or cookie (any letter case);
// - the values of JSON members whose name contains one of those words: whole strings, escaped
//   quotes included, numbers, and arrays of them.
// Applying it twice gives the same text as applying it once. Runs in time linear in the text's length.
std::string Sanitize(std::string_view text);

}  // namespace kit::trace
