// Sending an endpoint's request and reading its answer.
#include "api/endpoint.hpp"

#include "kit/rest/url_encoding.hpp"

namespace wd::api {
namespace {

// Passes on the body of the one status that means success and refuses every other answer, so a
// caller's file never receives an error document or a 401 that is about to be retried.
class SuccessOnlySink : public kit::rest::BodySink {
 public:
  // Holds inner by reference, so the wrapped sink must outlive this wrapper; Send keeps both alive
  // for its one SendRequest call.
  SuccessOnlySink(kit::rest::BodySink& inner, int success) : inner_(inner), success_(success) {}
  // For any status but success the inner sink is never asked, because the comparison
  // short-circuits before the call to inner_.Accept.
  bool Accept(int status) override { return status == success_ && inner_.Accept(status); }
  // Each chunk is forwarded unchanged; the status filter lives only in Accept.
  bool Write(std::string_view chunk) override { return inner_.Write(chunk); }

 private:
  kit::rest::BodySink& inner_;
  int success_;
};

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  // An empty from would be found at every position, and with an empty to it would be found at the
  // same position forever.
  if (from.empty()) return;
  // The next search starts after the inserted text, so text brought in by the replacement is never
  // replaced again: "{a}{a}" with "{a}" to "x" finds 0, gives "x{a}", searches from 1, finds 1 and
  // gives "xx".
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

std::string_view MethodText(Method method) {
  switch (method) {
    case Method::kGet: return "GET";
    case Method::kPost: return "POST";
    case Method::kPut: return "PUT";
    case Method::kPatch: return "PATCH";
    case Method::kDelete: return "DELETE";
  }
  // Reached only for a value outside the five enumerators; such a value is sent as GET.
  return "GET";
}

std::string StatusWord(int status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "NoContent";
    case 400: return "BadRequest";
    case 404: return "NotFound";
    case 500: return "InternalServerError";
    // A status without its own word is spelled from the number: 409 gives "Status409".
    default: return "Status" + std::to_string(status);
  }
}

RequestParts& RequestParts::Path(std::string_view name, std::string_view value) {
  // The value is escaped once, here, and FillPath inserts it exactly as stored.
  path_.emplace_back("{" + std::string(name) + "}", kit::rest::PathEscape(value));
  return *this;
}

RequestParts& RequestParts::Query(std::string key, const std::string& value) {
  // An empty string counts as absent, so no "key=" pair is sent for it.
  if (!value.empty()) query_.emplace_back(std::move(key), value);
  return *this;
}

RequestParts& RequestParts::Query(std::string key, const std::optional<std::string>& value) {
  if (value && !value->empty()) query_.emplace_back(std::move(key), *value);
  return *this;
}

RequestParts& RequestParts::Query(std::string key, const std::optional<int32_t>& value) {
  // Unlike the text overloads, zero is kept: a value of 0 adds "limit=0".
  if (value) query_.emplace_back(std::move(key), std::to_string(*value));
  return *this;
}

RequestParts& RequestParts::File(std::string field, kit::rest::File file) {
  files_.emplace_back(std::move(field), std::move(file));
  return *this;
}

RequestParts& RequestParts::Sink(kit::rest::BodySink* sink) {
  sink_ = sink;
  return *this;
}

std::string RequestParts::FillPath(std::string url) const {
  // Pairs apply in the order of the Path calls, and each one replaces every occurrence of its
  // placeholder, so "{id}/{id}" is filled twice.
  for (const auto& [placeholder, value] : path_) ReplaceAll(url, placeholder, value);
  return url;
}

void RequestParts::Populate(kit::rest::Request& request) const {
  // Query pairs are added in call order; the body is handed over even when no JsonBody call has
  // set it.
  for (const auto& [key, value] : query_) request.Query(key, value);
  for (const auto& [field, file] : files_) request.File(field, file);
  request.Body(body_);
}

kit::Result<kit::rest::HttpResponse> Send(APIClient& client, const Endpoint& endpoint, const RequestParts& parts) {
  // Placeholders are filled in the whole URL, after the base URL has been joined to the endpoint's
  // path.
  kit::rest::Request request(parts.FillPath(client.FullURL(endpoint.path)));
  request.Method(std::string(MethodText(endpoint.method)));
  parts.Populate(request);
  // Without a sink the body stays in the returned answer.
  if (parts.sink() == nullptr) return client.SendRequest(request);
  // The wrapper lives in this frame, so the transport must be done with it by the time SendRequest
  // returns.
  SuccessOnlySink sink(*parts.sink(), endpoint.success);
  return client.SendRequest(request, &sink);
}

bool IsBlankBody(std::string_view body) {
  return body.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

kit::Error ErrorOf(const Endpoint& endpoint, const kit::rest::HttpResponse& response) {
  if (endpoint.errors.Contains(response.status)) {
    // A blank body under a declared status still names the endpoint, with the empty error
    // document.
    if (IsBlankBody(response.body)) return kit::MakeError<ServiceError>(endpoint.name, response.status, Wderror{});
    kit::Result<Wderror> document = DecodeJSON<Wderror>(response.body);
    // A proxy or load balancer may answer a declared status with a page of its own; its text says
    // more than a parser message would.
    if (!document.ok()) return kit::MakeError<ServerError>(response.status, response.body);
    return kit::MakeError<ServiceError>(endpoint.name, response.status, std::move(document).value());
  }
  // Undeclared statuses get no blank-body shortcut: an empty body goes to the decoder and, as the
  // 403 case in the tests shows, ends as a ServerError.
  kit::Result<Wderror> document = DecodeJSON<Wderror>(response.body);
  if (document.ok()) return kit::MakeError<WderrorError>(response.status, std::move(document).value());
  return kit::MakeError<ServerError>(response.status, response.body);
}

}  // namespace wd::api
