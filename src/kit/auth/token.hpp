// The token service client: grant requests, the token answer, the service's error document and
// the classification of failed exchanges.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/base/environment.hpp"
#include "kit/base/error.hpp"
#include "kit/rest/client.hpp"
#include "kit/rest/url_encoding.hpp"

namespace kit::auth {

// A grant request under construction.
class TokenRequest {
 public:
  // A function that changes a request, applied by WithOption.
  using Option = std::function<void(TokenRequest&)>;

  explicit TokenRequest(std::string grant_type) : grant_type_(std::move(grant_type)) {}

  const std::string& GrantType() const { return grant_type_; }
  const std::vector<std::string>& ResponseTypes() const { return response_types_; }
  const std::map<std::string, std::vector<std::string>>& Params() const { return params_; }

  void SetResponseType(std::vector<std::string> types) { response_types_ = std::move(types); }
  // Make value the parameter's only value.
  void SetTokenParam(const std::string& name, std::string value) { params_[name] = {std::move(value)}; }
  TokenRequest& WithOption(const Option& option);

  // Put the request's form values into form: "grant_type", "response_type" (the response types
  // joined by ","), every parameter, and the UAA client identity when a response type is "uaa".
  // No response types at all ask for "cloud_iam".
  void SetValue(rest::Values& form, std::string_view uaa_client_id, std::string_view uaa_client_secret) const;

 private:
  std::string grant_type_;
  std::map<std::string, std::vector<std::string>> params_;
  std::vector<std::string> response_types_;
};

// Return a "refresh_token" grant for refresh_token with the options applied in order.
TokenRequest RefreshTokenRequest(std::string refresh_token, const std::vector<TokenRequest::Option>& options = {});

// Where the token service is and who the kit is to it.
struct Config {
  std::string IAMEndpoint;
  std::string TokenEndpoint;  // empty means IAMEndpoint + "/identity/token"
  std::string ClientID;
  std::string ClientSecret;
  std::string UAAClientID;
  std::string UAAClientSecret;
};

// Return the kit's client identities: the values fixed at build time, where the environment
// variables WD_IAM_CLIENT_ID and WD_IAM_CLIENT_SECRET, when set, take the place of the IAM pair.
// The endpoints are empty.
Config DefaultConfig(const Environment& env);

// The token service's answer. Only the first three members are used.
struct Token {
  std::string AccessToken;
  std::string RefreshToken;
  std::string TokenType;
  std::string Scope;
  std::int64_t Expiry = 0;  // seconds since 1970-01-01 UTC ("expiration")
  std::string UAAToken;
  std::string UAARefreshToken;
  std::int64_t IMSUserID = 0;
  std::string IMSToken;
  bool operator==(const Token&) const = default;
};

// Return the token decoded from a JSON answer. Unknown members are ignored, "null" gives the empty
// token; a syntax error or a member of the wrong JSON type is an error.
Result<Token> DecodeToken(std::string_view body);

struct Requirement {
  std::string ErrorCode;     // "code"
  std::string ErrorMessage;  // "error"
  bool operator==(const Requirement&) const = default;
};

// The token service's error document.
struct APIError {
  std::string ErrorCode;     // "errorCode"
  std::string ErrorMessage;  // "errorMessage"
  std::string ErrorDetails;  // "errorDetails"
  Requirement Requirements;  // "requirements"
  bool operator==(const APIError&) const = default;
};

// Return the error document in body, or nothing when body is not one (not JSON, not an object, or
// a member of the wrong JSON type).
std::optional<APIError> DecodeAPIError(std::string_view body);

// Return the error a failed token exchange stands for: for an ErrorResponse whose body is an
// APIError with a non-empty code, "HVNIM0400E" gives ExternalAuthenticationError,
// "HVNIM0407E" InvalidTokenError and any other code ServerError; everything else is returned as it is.
Error ClassifyIAMError(const Error& error);

// Return "Basic " and the standard base64 of "<id>:<secret>".
std::string BasicAuthorization(std::string_view id, std::string_view secret);
// Return the standard base64 encoding of bytes, with padding.
std::string Base64Encode(std::string_view bytes);

// Talks to the IAM token service through a REST client.
class TokenClient {
 public:
  // `client` must outlive this object.
  TokenClient(Config config, rest::Client& client) : config_(std::move(config)), client_(client) {}

  // Send the grant request as a POST form with Basic client authentication and return the
  // decoded answer, or the classified failure (see ClassifyIAMError).
  Result<Token> GetToken(const TokenRequest& request);

  const Config& config() const { return config_; }

 private:
  Config config_;
  rest::Client& client_;
};

}  // namespace kit::auth
