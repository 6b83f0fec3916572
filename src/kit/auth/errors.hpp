// The failures of a token refresh that callers tell apart by kind.
#pragma once

#include <cstdint>
#include <string>

#include "kit/base/error.hpp"

namespace kit::auth {

// The token service rejected the refresh token: the user has to log in again.
class InvalidTokenError : public ErrorDetail {
 public:
  explicit InvalidTokenError(std::string description) : Description(std::move(description)) {}
  std::string Text() const override;

  std::string Description;
};

// The token service could not confirm the user with an external identity provider.
class ExternalAuthenticationError : public ErrorDetail {
 public:
  ExternalAuthenticationError(std::string error_code, std::string error_message)
      : ErrorCode(std::move(error_code)), ErrorMessage(std::move(error_message)) {}
  std::string Text() const override;

  std::string ErrorCode;
  std::string ErrorMessage;
};

// Any other error document of the token service.
class ServerError : public ErrorDetail {
 public:
  ServerError(std::int64_t status_code, std::string error_code, std::string description)
      : StatusCode(status_code), ErrorCode(std::move(error_code)), Description(std::move(description)) {}
  std::string Text() const override;

  std::int64_t StatusCode;
  std::string ErrorCode;
  std::string Description;
};

// The Cloud Foundry token service refused the grant type.
class InvalidGrantTypeError : public ErrorDetail {
 public:
  explicit InvalidGrantTypeError(std::string description) : Description(std::move(description)) {}
  std::string Text() const override;

  std::string Description;
};

}  // namespace kit::auth
