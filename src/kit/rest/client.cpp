// The generic REST client.
#include "kit/rest/client.hpp"

namespace kit::rest {

Error ErrEmptyResponseBody() {
  static const Error error = MakeError<EmptyResponseBodyError>();
  return error;
}

Result<HttpResponse> Client::Do(const Request& request, const ResultDecoder& result) {
  Result<HttpRequest> built = request.Build();
  if (!built.ok()) return built.error();
  HttpRequest& http_request = *built;
  for (const auto& [name, values] : DefaultHeader) {
    if (HasHeader(http_request.headers, name)) continue;
    for (const std::string& value : values) http_request.headers.push_back({name, value});
  }
  for (const char* name : {"Accept", "Content-Type"}) {
    if (!HasHeader(http_request.headers, name)) http_request.headers.push_back({name, "application/json"});
  }

  Result<HttpResponse> response = http_.RoundTrip(http_request, options_);
  if (!response.ok()) return response.error();

  if (response->status < 200 || response->status > 299) {
    if (response->body_streamed) {
      return Errorf("Error reading response: the body was not kept");
    }
    return MakeError<ErrorResponse>(response->status, response->body);
  }
  if (result) {
    if (response->body_streamed) return Errorf("Error reading response: the body was not kept");
    if (response->body.empty()) return ErrEmptyResponseBody();
    if (Status decoded = result(response->body); !decoded.ok()) return decoded.error();
  }
  return response;
}

}  // namespace kit::rest
