// The token refresh: exchanging the stored refresh token for a new pair and storing the pair back
// into the host configuration.
#pragma once

#include <string>

#include "kit/base/environment.hpp"
#include "kit/base/error.hpp"
#include "kit/config/cf_config.hpp"
#include "kit/config/repository.hpp"
#include "kit/plugin/context.hpp"
#include "kit/plugin/plugin_context.hpp"
#include "kit/rest/transport.hpp"

namespace kit::auth {

// Return the refresher a plug-in context runs for RefreshIAMToken: RefreshIAMToken below with the
// context's own repository. A context that is not the kit's pluginContext has no repository to
// store into; the refresher then fails without sending anything. env and http must outlive it.
plugin::TokenRefresher NewIAMTokenRefresher(Environment& env, rest::Transport& http);

// Return the refresher of the Cloud Foundry sub-context: RefreshUAAToken below with the
// sub-context's store. env and http must outlive it.
plugin::UAATokenRefresher NewUAATokenRefresher(Environment& env, rest::Transport& http);

// Exchange the stored refresh token for a new pair and return the new token text,
// "<token_type> <access_token>", which is then stored as "IAMToken" together with the answer's
// refresh token in one write of the host file.
// The token service is IAM_ENDPOINT when set, else context.IAMEndpoint(), followed by
// "/identity/token"; the exchange verifies TLS, is not traced, and has the overall limit of a
// service exchange (ExchangeTimeout). Processes refreshing the same host file take turns under its
// lock (config::ReadWriter::RefreshIAMTokens): one that finds a token other than the refused one
// (context.IAMToken()) in the file retries with that token and sends nothing, and the pair is
// stored into the file as it is at that moment. Errors, with nothing stored: "IAM endpoint is not
// set" (nothing sent), the lock's time-out (config::LockTimeoutError, after the exchange's limit, or
// 60 seconds without one, and 10 seconds more), the classified failures of TokenClient::GetToken, an
// answer without an access token or with an access token, refresh token or token type holding
// anything but printable ASCII without blanks. A failure to read or store raises the repository's
// configuration fault.
Result<std::string> RefreshIAMToken(plugin::PluginContext& context, config::ReadWriter& repository,
                                    const Environment& env, rest::Transport& http);

// The Cloud Foundry twin: "<AuthorizationEndpoint>/oauth/token" with the store's UAA client, stored
// as "AccessToken" and "RefreshToken" in one write. Errors: "CloudFoundry API endpoint is not set";
// an answer {"error": "invalid-token"} gives InvalidTokenError, "invalid_grant" InvalidGrantTypeError,
// any other "error" ServerError; other failures unchanged.
Result<std::string> RefreshUAAToken(config::CFReadWriter& store, const Environment& env, rest::Transport& http);

}  // namespace kit::auth
