// Texts of the token refresh failures, through the kit's catalogue.
#include "kit/auth/errors.hpp"

#include "kit/i18n/i18n.hpp"

namespace kit::auth {

using kit::i18n::KitT;

// Only the fixed prefix goes through the kit catalogue; the service's description is appended
// untranslated.
std::string InvalidTokenError::Text() const { return KitT("Invalid token: ") + Description; }

std::string ExternalAuthenticationError::Text() const {
  return KitT("External authentication failed. Error code: {{.ErrorCode}}, message: {{.Message}}",
              {{"ErrorCode", ErrorCode}, {"Message", ErrorMessage}});
}

std::string ServerError::Text() const {
  // The numeric status code is turned into decimal text because the template data holds strings.
  return KitT("Remote server error. Status code: {{.StatusCode}}, error code: {{.ErrorCode}}, message: {{.Message}}",
              {{"StatusCode", std::to_string(StatusCode)}, {"ErrorCode", ErrorCode}, {"Message", Description}});
}

std::string InvalidGrantTypeError::Text() const { return KitT("Invalid grant type: ") + Description; }

}  // namespace kit::auth
