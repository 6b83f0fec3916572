// Error kinds that end a command line in a fixed way: the exit marker and the usage error.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "kit/base/error.hpp"

namespace wd::cli {

// Ends the command line with `status`; the framework writes `message` and a line feed to the
// error stream first, unless the message is empty.
class ExitMarker : public kit::ErrorDetail {
 public:
  ExitMarker(int status, std::string message) : status_(status), message_(std::move(message)) {}
  int status() const { return status_; }
  const std::string& message() const { return message_; }
  std::string Text() const override { return message_; }

 private:
  int status_;
  std::string message_;
};

// Return an Error holding an ExitMarker.
kit::Error NewExitMarker(int status, std::string message);

// A command was used wrongly (a required flag is missing, a value is out of bounds). The action
// wrapper answers it with the command's help and status 2.
class InvalidUsageError : public kit::ErrorDetail {
 public:
  explicit InvalidUsageError(std::string message) : Message(std::move(message)) {}
  // "Incorrect Usage: <Message>" translated, or "Incorrect Usage." when Message is empty.
  std::string Text() const override;

  std::string Message;
};

// Return an Error holding an InvalidUsageError with the given message.
kit::Error NewInvalidUsageError(std::string message);

// Return the names as "'--a', '--b'".
std::string FlagListText(const std::vector<std::string>& names);

// Return the usage error "One of these flags is required: '--a', '--b', ...".
template <typename... More>
kit::Error NewAtLeastOneFlagsError(const std::string& first, const std::string& second, const More&... more);
kit::Error NewAtLeastOneFlagsErrorOf(const std::vector<std::string>& names);

// Return the usage error "Options '--a', '--b' are missing.".
kit::Error NewMissingMultipleFlagsError(const std::vector<std::string>& names);

template <typename... More>
kit::Error NewAtLeastOneFlagsError(const std::string& first, const std::string& second, const More&... more) {
  return NewAtLeastOneFlagsErrorOf({first, second, std::string(more)...});
}

}  // namespace wd::cli
