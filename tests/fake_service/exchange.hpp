// The fake Wendrel service's view of one HTTP exchange: the request as it was received and the
// answer to send, with builders for the answers that the service and its token service give.
#pragma once

#include <chrono>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace wd::fake {

using NameValues = std::vector<std::pair<std::string, std::string>>;

// The trace identifier of every error document the fake sends.
inline constexpr char kTrace[] = "fake-trace";

// One request as the fake received it.
struct RecordedRequest {
  std::string method;
  // The path as sent, percent-encoding kept ("/v1/gateways/a%2Fb").
  std::string path;
  // Everything after "?" in the request target, as sent.
  std::string raw_query;
  // The query's name and value pairs, percent-decoded ("+" read as a blank), in the order sent.
  NameValues query;
  // Every header line. Lines of one name keep the order in which they came; lines of different
  // names come sorted by name, ignoring case (the HTTP library does not keep that order).
  NameValues headers;
  // The body bytes as sent (multipart bodies included).
  std::string body;
  // False when the scripted fake had no stub for the request and answered 599.
  bool matched = true;

  // Return the first value of the header name (any letter case), or empty text.
  std::string Header(std::string_view name) const;
  // Return every value of the header name, in the order received.
  std::vector<std::string> HeaderValues(std::string_view name) const;
  // Return the first value of the query name, or empty text.
  std::string Query(std::string_view name) const;
  bool operator==(const RecordedRequest&) const = default;
};

void PrintTo(const RecordedRequest& request, std::ostream* os);

// What the fake sends back.
struct Answer {
  int status = 200;
  NameValues headers;
  std::string body;
  // The fake stalls this long before answering; Stop() cuts the stall short.
  std::chrono::milliseconds delay{0};
};

// Return an answer with body document as JSON and "Content-Type: application/json".
Answer JsonAnswer(int status, const nlohmann::json& document);

// Return the service's error document {"errors": [{"code", "message"[, "target"]}], "trace"}.
nlohmann::json WderrorDocument(std::string_view code, std::string_view message, std::string_view target_name = "",
                               std::string_view target_type = "");
Answer WderrorAnswer(int status, std::string_view code, std::string_view message, std::string_view target_name = "",
                     std::string_view target_type = "");

// Return the 401 answer the service gives for a missing, unknown or expired access token.
Answer UnauthorizedAnswer();

// Return the token service's success answer: "access_token", "refresh_token", "token_type" "Bearer",
// "expires_in", "expiration", "scope" and "ims_user_id".
Answer TokenAnswer(std::string_view access_token, std::string_view refresh_token);

// A refusal of the token service.
struct TokenFailure {
  int status = 400;
  std::string error_code = "HVNIM0407E";
  std::string error_message = "Provided refresh token is invalid.";
  std::string error_details;
  // "requirements": {"code", "error"}; written only when requirement_code is not empty.
  std::string requirement_code;
  std::string requirement_error;
};

// Return the token service's error document {"errorCode", "errorMessage", "errorDetails"[,
// "requirements"]} with the failure's status.
Answer TokenErrorAnswer(const TokenFailure& failure);

}  // namespace wd::fake
