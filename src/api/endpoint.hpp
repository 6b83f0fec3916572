// One generic way to call a Wendrel endpoint: a declarative description of the endpoint, the parts
// an operation fills in, and Call<T>, which sends the request and reads the answer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "api/client_core.hpp"
#include "api/models.hpp"
#include "kit/base/error.hpp"
#include "kit/rest/request.hpp"
#include "kit/rest/transport.hpp"

namespace wd::api {

enum class Method { kGet, kPost, kPut, kPatch, kDelete };

// Return "GET", "POST", "PUT", "PATCH" or "DELETE".
std::string_view MethodText(Method method);

// The error statuses an endpoint declares (at most four).
class StatusSet {
 public:
  constexpr StatusSet(std::initializer_list<int> statuses) {  // NOLINT: built from a brace list on purpose
    for (int status : statuses) {
      if (size_ < codes_.size()) codes_[size_++] = status;
    }
  }
  constexpr bool Contains(int status) const {
    for (std::size_t i = 0; i < size_; ++i) {
      if (codes_[i] == status) return true;
    }
    return false;
  }

 private:
  std::array<int, 4> codes_{};
  std::size_t size_ = 0;
};

// One endpoint of the service: what is sent and which answers it declares.
struct Endpoint {
  std::string_view name;  // the operation's name, as "GetGatewaysID"
  Method method;
  std::string_view path;  // template relative to the base URL, as "/gateways/{id}"
  int success;            // the one status that means success
  StatusSet errors;       // statuses whose body is the service's error document
};

// Return the word for a status in the names of answers: "OK", "Created", "NoContent", "BadRequest",
// "NotFound", "InternalServerError", else "Status" and the number.
std::string StatusWord(int status);

// The service's error document as an error value (an answer outside the endpoint's declared statuses).
class WderrorError : public kit::ErrorDetail {
 public:
  WderrorError(int status_code, Wderror payload) : StatusCode(status_code), Payload(std::move(payload)) {}
  // Return the document's text: its error lines, then "Trace ID: <trace>\n".
  std::string Text() const override { return Payload.Error(); }

  int StatusCode;
  Wderror Payload;
};

// The error document of a status the endpoint declares.
class ServiceError : public WderrorError {
 public:
  ServiceError(std::string_view endpoint, int status_code, Wderror payload)
      : WderrorError(status_code, std::move(payload)), Endpoint(endpoint) {}
  // Return the endpoint's name followed by the status word, as "GetGatewaysIDNotFound".
  std::string Name() const { return Endpoint + StatusWord(StatusCode); }

  std::string Endpoint;  // the endpoint's name, as "GetGatewaysID"
};

// Result of an endpoint that answers 204: nothing.
struct NoContent {
  bool operator==(const NoContent&) const = default;
};

// Result of an endpoint whose answer is a file: the body's bytes, exactly as received.
using Bytes = std::string;

// The values an operation puts into its request.
class RequestParts {
 public:
  // Replace every "{name}" in the URL by value, percent-encoded as one path segment. Placeholders
  // are filled in the order of these calls.
  RequestParts& Path(std::string_view name, std::string_view value);
  // Add a query value when it is non-empty.
  RequestParts& Query(std::string key, const std::string& value);
  // Add a query value when it is present and non-empty.
  RequestParts& Query(std::string key, const std::optional<std::string>& value);
  // Add a query value in decimal when it is present, 0 included.
  RequestParts& Query(std::string key, const std::optional<int32_t>& value);
  // Send the record's JSON form as the body.
  template <typename Record>
  RequestParts& JsonBody(const Record& record) {
    body_ = kit::rest::JsonEncoder([record] { return record.MarshalBinary(); });
    return *this;
  }
  // Send a file under the field of a multipart body.
  RequestParts& File(std::string field, kit::rest::File file);
  // Give the body of a success answer to sink instead of keeping it in memory.
  RequestParts& Sink(kit::rest::BodySink* sink);

  // Return url with the placeholders filled.
  std::string FillPath(std::string url) const;
  // Add the query values, body and files to request.
  void Populate(kit::rest::Request& request) const;
  kit::rest::BodySink* sink() const { return sink_; }

 private:
  std::vector<std::pair<std::string, std::string>> path_;
  std::vector<std::pair<std::string, std::string>> query_;
  std::vector<std::pair<std::string, kit::rest::File>> files_;
  kit::rest::BodyValue body_;
  kit::rest::BodySink* sink_ = nullptr;
};

// Send the endpoint's request through client and return the answer, whatever its status. A sink
// in parts receives the body of a success answer only.
kit::Result<kit::rest::HttpResponse> Send(APIClient& client, const Endpoint& endpoint, const RequestParts& parts);

// Return the error an answer with a status other than the endpoint's success stands for:
//   a declared status: ServiceError with the decoded error document (an empty body gives the empty
//     document); a body that is not the error document gives a ServerError with the body;
//   any other status: WderrorError when the body decodes as the error document, else ServerError.
kit::Error ErrorOf(const Endpoint& endpoint, const kit::rest::HttpResponse& response);

// Return whether a body counts as empty: no bytes, or only JSON white space.
bool IsBlankBody(std::string_view body);

// Call the endpoint and return its success result: a fresh T decoded from the JSON body (an empty
// body gives the empty record; a page envelope also gets the body's size), the body's bytes (empty when they went to a
// sink), or NoContent without reading the body.
template <typename T>
kit::Result<T> Call(APIClient& client, const Endpoint& endpoint, const RequestParts& parts) {
  kit::Result<kit::rest::HttpResponse> response = Send(client, endpoint, parts);
  if (!response.ok()) return response.error();
  if (response->status != endpoint.success) return ErrorOf(endpoint, *response);
  if constexpr (std::is_same_v<T, NoContent>) {
    return NoContent{};
  } else if constexpr (std::is_same_v<T, Bytes>) {
    return std::move(response->body);
  } else {
    kit::Result<T> decoded = IsBlankBody(response->body) ? kit::Result<T>(T{}) : DecodeJSON<T>(response->body);
    if constexpr (requires(T& page) { page.Received.bytes; }) {
      if (decoded.ok()) decoded->Received.bytes = response->body.size();
    }
    return decoded;
  }
}

}  // namespace wd::api
