// The token refresh of the host's IAM token and of the Cloud Foundry token.
#include "kit/auth/refresh.hpp"

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "kit/auth/errors.hpp"
#include "kit/auth/http_timeout.hpp"
#include "kit/auth/token.hpp"
#include "kit/rest/client.hpp"

namespace kit::auth {
namespace {

// The exchange with a token service: always verified, never traced (its form carries the refresh
// token), with the limit of a service exchange so that a silent service cannot hold the command.
rest::ExchangeOptions TokenExchangeOptions(std::chrono::milliseconds timeout) {
  rest::ExchangeOptions options;
  options.timeout = timeout;
  options.verify_tls = true;
  return options;
}

// Return the error an answer of the Cloud Foundry token service stands for: a JSON object with a
// non-empty "error" member is classified, anything else is returned as it is.
Error ClassifyUAAError(const Error& error) {
  const auto* response = error.As<rest::ErrorResponse>();
  if (response == nullptr) return error;
  const nlohmann::json doc = nlohmann::json::parse(response->Message, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return error;
  auto text_of = [&doc](const char* key) -> std::optional<std::string> {
    auto it = doc.find(key);
    if (it == doc.end() || it->is_null()) return std::string();
    if (!it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  std::optional<std::string> code = text_of("error");
  std::optional<std::string> description = text_of("error_description");
  if (!code || !description || code->empty()) return error;
  if (*code == "invalid-token") return MakeError<InvalidTokenError>(*description);
  if (*code == "invalid_grant") return MakeError<InvalidGrantTypeError>(*description);
  return MakeError<ServerError>(response->StatusCode, *code, *description);
}

// How long a refresh waits for another process's refresh of the same host file: that one's exchange
// may take the whole limit, and its file write and a queue of processes that only read the stored
// pair come on top. Without a limit, the time after which a silent exchange ends anyway.
std::chrono::milliseconds LockWait(std::chrono::milliseconds exchange_limit) {
  constexpr std::chrono::seconds kSilentExchangeLimit(60);
  constexpr std::chrono::seconds kMargin(10);
  return (exchange_limit.count() > 0 ? exchange_limit : std::chrono::milliseconds(kSilentExchangeLimit)) + kMargin;
}

// Return whether text can be stored and sent back in a header line as it is: printable ASCII
// without blanks. A control character (a line break above all), a blank or a non-ASCII byte would
// break the host file's token or every later request's Authorization line.
bool IsTokenText(std::string_view text) {
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7f) return false;
  }
  return true;
}

// Return "<token_type> <access_token>", or an error when the answer carries no access token or a
// token that could not be used: storing either would replace a usable login with one that can never
// work. Nothing is stored on error.
Result<std::string> TokenText(const Token& token) {
  if (token.AccessToken.empty()) return Errorf("the token service answered without an access token");
  if (!IsTokenText(token.AccessToken) || !IsTokenText(token.RefreshToken) || !IsTokenText(token.TokenType)) {
    return Errorf("the token service answered with a token holding control characters, blanks or non-ASCII characters");
  }
  return token.TokenType + " " + token.AccessToken;
}

}  // namespace

Result<std::string> RefreshIAMToken(plugin::PluginContext& context, config::ReadWriter& repository,
                                    const Environment& env, rest::Transport& http) {
  std::string base = env.Get("IAM_ENDPOINT");
  if (base.empty()) base = context.IAMEndpoint();
  if (base.empty()) return Errorf("IAM endpoint is not set");

  Config config = DefaultConfig(env);
  config.IAMEndpoint = base;
  config.TokenEndpoint = base + "/identity/token";
  const std::chrono::milliseconds timeout = ExchangeTimeout(env, context);
  rest::Client client(http, TokenExchangeOptions(timeout));
  TokenClient tokens(config, client);

  auto exchange = [&tokens](const std::string& refresh_token) -> Result<config::IAMTokenPair> {
    ASSIGN_OR_RETURN(const Token token, tokens.GetToken(RefreshTokenRequest(refresh_token)));
    ASSIGN_OR_RETURN(std::string text, TokenText(token));
    return config::IAMTokenPair{std::move(text), token.RefreshToken};
  };
  return repository.RefreshIAMTokens(context.IAMToken(), LockWait(timeout), exchange);
}

Result<std::string> RefreshUAAToken(config::CFReadWriter& store, const Environment& env, rest::Transport& http) {
  if (!store.HasAPIEndpoint()) return Errorf("CloudFoundry API endpoint is not set");

  rest::Client client(http, TokenExchangeOptions(ExchangeTimeout(env, 0)));
  rest::Request request(store.AuthenticationEndpoint() + "/oauth/token");
  request.Method("POST")
      .Set("Authorization", BasicAuthorization(store.UAAOAuthClient(), store.UAAOAuthClientSecret()))
      .Field("scope", "")
      .Field("grant_type", "refresh_token")
      .Field("refresh_token", store.UAARefreshToken())
      .Field("response_type", "uaa");
  Token token;
  Result<rest::HttpResponse> response = client.Do(request, [&token](std::string_view body) -> Status {
    ASSIGN_OR_RETURN(token, DecodeToken(body));
    return {};
  });
  if (!response.ok()) return ClassifyUAAError(response.error());
  ASSIGN_OR_RETURN(std::string text, TokenText(token));
  store.SetUAATokens(text, token.RefreshToken);
  return text;
}

plugin::TokenRefresher NewIAMTokenRefresher(Environment& env, rest::Transport& http) {
  return [&env, &http](plugin::PluginContext& context) -> Result<std::string> {
    auto* owner = dynamic_cast<plugin::pluginContext*>(&context);
    if (owner == nullptr) return Errorf("token refresh is not available: the context has no host configuration");
    return RefreshIAMToken(context, owner->Repository(), env, http);
  };
}

plugin::UAATokenRefresher NewUAATokenRefresher(Environment& env, rest::Transport& http) {
  return [&env, &http](plugin::CFContext& context) -> Result<std::string> {
    auto* owner = dynamic_cast<plugin::cfContext*>(&context);
    if (owner == nullptr) return Errorf("token refresh is not available: the context has no host configuration");
    return RefreshUAAToken(owner->Store(), env, http);
  };
}

}  // namespace kit::auth
