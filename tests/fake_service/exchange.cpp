// Recorded requests and answer builders of the fake Wendrel service (see exchange.hpp).
#include "fake_service/exchange.hpp"

#include "fake_service/http_text.hpp"

namespace wd::fake {

// This is a linear scan with a case-insensitive name comparison, and the first match in stored
// order wins. A missing header and an empty value both give empty text.
std::string RecordedRequest::Header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (EqualsIgnoringCase(n, name)) return v;
  }
  return {};
}

// Every line whose name matches, ignoring case, adds its value in stored order. The result is an
// empty vector when there is none.
std::vector<std::string> RecordedRequest::HeaderValues(std::string_view name) const {
  std::vector<std::string> values;
  for (const auto& [n, v] : headers) {
    if (EqualsIgnoringCase(n, name)) values.push_back(v);
  }
  return values;
}

// Unlike Header, the name comparison here is exact, so letter case matters, and it runs on the
// decoded query pairs.
std::string RecordedRequest::Query(std::string_view name) const {
  for (const auto& [n, v] : query) {
    if (n == name) return v;
  }
  return {};
}

// googletest prints a RecordedRequest through this overload in its failure messages.
void PrintTo(const RecordedRequest& request, std::ostream* os) {
  *os << request.method << " " << request.path;
  if (!request.raw_query.empty()) *os << "?" << request.raw_query;
  // Marks requests that the scripted fake answered 599 for lack of a stub.
  if (!request.matched) *os << " (no stub)";
  for (const auto& [n, v] : request.headers) *os << "\n  " << n << ": " << v;
  if (!request.body.empty()) *os << "\n  body: " << request.body;
}

Answer JsonAnswer(int status, const nlohmann::json& document) {
  Answer answer;
  answer.status = status;
  answer.headers = {{"Content-Type", "application/json"}};
  // dump() with no indent writes compact JSON on one line.
  answer.body = document.dump();
  return answer;
}

nlohmann::json WderrorDocument(std::string_view code, std::string_view message, std::string_view target_name,
                               std::string_view target_type) {
  nlohmann::json item = {{"code", code}, {"message", message}};
  // "target" is added when either part is non-empty; when both are empty the member is omitted.
  if (!target_name.empty() || !target_type.empty()) item["target"] = {{"name", target_name}, {"type", target_type}};
  // Every error document carries the same trace, kTrace.
  return {{"errors", nlohmann::json::array({item})}, {"trace", kTrace}};
}

Answer WderrorAnswer(int status, std::string_view code, std::string_view message, std::string_view target_name,
                     std::string_view target_type) {
  return JsonAnswer(status, WderrorDocument(code, message, target_name, target_type));
}

Answer UnauthorizedAnswer() {
  return WderrorAnswer(401, "not_authorized", "The access token is missing, invalid or expired.", "Authorization",
                       "header");
}

Answer TokenAnswer(std::string_view access_token, std::string_view refresh_token) {
  // Apart from the two tokens, every field has a constant value.
  return JsonAnswer(200, {{"access_token", access_token},
                          {"refresh_token", refresh_token},
                          {"token_type", "Bearer"},
                          {"expires_in", 3600},
                          {"expiration", 1576668030},
                          {"scope", "openid"},
                          {"ims_user_id", 2468013}});
}

Answer TokenErrorAnswer(const TokenFailure& failure) {
  nlohmann::json doc = {{"errorCode", failure.error_code},
                        {"errorMessage", failure.error_message},
                        {"errorDetails", failure.error_details}};
  // requirement_error alone is dropped; the member needs a non-empty requirement_code.
  if (!failure.requirement_code.empty()) {
    doc["requirements"] = {{"code", failure.requirement_code}, {"error", failure.requirement_error}};
  }
  return JsonAnswer(failure.status, doc);
}

}  // namespace wd::fake
