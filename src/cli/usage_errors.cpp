// Exit markers, usage errors and the flag list text they share.
#include "cli/usage_errors.hpp"

#include "kit/i18n/i18n.hpp"

namespace wd::cli {

using kit::i18n::T;

kit::Error NewExitMarker(int status, std::string message) {
  return kit::MakeError<ExitMarker>(status, std::move(message));
}

std::string InvalidUsageError::Text() const {
  // With an empty message the text has no colon part, so an error made from "" reads "Incorrect
  // Usage." instead of ending in ": ".
  if (Message.empty()) return T("Incorrect Usage.");
  return T("Incorrect Usage: {{.Error}}", {{"Error", Message}});
}

kit::Error NewInvalidUsageError(std::string message) {
  return kit::MakeError<InvalidUsageError>(std::move(message));
}

// Builds the quoted list by putting "', '--" between names: for {"a", "b"} it starts with "'--",
// adds "a", then "', '--" and "b", and closes with "'", giving "'--a', '--b'".
std::string FlagListText(const std::vector<std::string>& names) {
  std::string text = "'--";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += "', '--";
    text += names[i];
  }
  return text + "'";
}

kit::Error NewAtLeastOneFlagsErrorOf(const std::vector<std::string>& names) {
  // Both helpers below wrap their text in an InvalidUsageError, so it is shown after the
  // "Incorrect Usage: " prefix.
  return NewInvalidUsageError(T("One of these flags is required: {{.Flags}}", {{"Flags", FlagListText(names)}}));
}

kit::Error NewMissingMultipleFlagsError(const std::vector<std::string>& names) {
  return NewInvalidUsageError(T("Options {{.Flags}} are missing.", {{"Flags", FlagListText(names)}}));
}

}  // namespace wd::cli
