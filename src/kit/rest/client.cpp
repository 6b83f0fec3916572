// The generic REST client.
#include "kit/rest/client.hpp"

namespace kit::rest {

Error ErrEmptyResponseBody() {
  // Built on the first call and shared afterwards; callers recognise it by kind, as with
  // Is<EmptyResponseBodyError>.
  static const Error error = MakeError<EmptyResponseBodyError>();
  return error;
}

Result<HttpResponse> Client::Do(const Request& request, const ResultDecoder& result) {
  ASSIGN_OR_RETURN(HttpRequest http_request, request.Build());
  // A default is skipped by name: if the request carries that header at all, none of its default
  // values are added; otherwise all are appended after the request's own headers.
  for (const auto& [name, values] : DefaultHeader) {
    if (HasHeader(http_request.headers, name)) continue;
    for (const std::string& value : values) http_request.headers.push_back({name, value});
  }
  for (const char* name : {"Accept", "Content-Type"}) {
    if (!HasHeader(http_request.headers, name)) http_request.headers.push_back({name, "application/json"});
  }

  ASSIGN_OR_RETURN(HttpResponse response, http_.RoundTrip(http_request, options_));

  if (response.status < 200 || response.status > 299) {
    if (response.body_streamed) {
      return Errorf("Error reading response: the body was not kept");
    }
    return MakeError<ErrorResponse>(response.status, response.body);
  }
  // The decoder runs only on a 2xx answer; without one, an empty or streamed success body still
  // counts as success.
  if (result) {
    if (response.body_streamed) return Errorf("Error reading response: the body was not kept");
    if (response.body.empty()) return ErrEmptyResponseBody();
    RETURN_IF_ERROR(result(response.body));
  }
  return response;
}

}  // namespace kit::rest
