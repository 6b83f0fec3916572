// The generic request builder: method, URL, headers, query, form fields, files and body, turned into
// one HttpRequest by Build().
#pragma once

#include <functional>
#include <istream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kit/base/error.hpp"
#include "kit/rest/transport.hpp"
#include "kit/rest/url_encoding.hpp"

namespace kit::rest {

// Header names to their values; names are kept in canonical form ("Content-Type").
using HeaderMap = std::map<std::string, std::vector<std::string>>;

// Return the canonical form of a header name: the first letter and each letter after "-" in upper
// case, the rest in lower case. A name holding a character not allowed in header names is returned
// unchanged.
std::string CanonicalHeaderKey(std::string_view name);

// A file sent as one part of a multipart body.
struct File {
  std::string Name;  // the file name sent in the part header
  // The bytes themselves, or a stream read to its end when the body is built. A file stream
  // (std::ifstream, std::fstream) is closed once read.
  std::variant<std::string, std::shared_ptr<std::istream>> Content;
  std::string Type;  // content type; "application/octet-stream" when empty
};

// Produces the JSON text of a body value. Its error ends Build() with "Invalid JSON request: <text>".
using JsonEncoder = std::function<Result<std::string>()>;

// The body value: none, raw bytes or text, a stream sent as read, or a value encoded as JSON.
using BodyValue = std::variant<std::monostate, std::string, std::shared_ptr<std::istream>, JsonEncoder>;

class Request {
 public:
  // A request for url with no method (sent as GET) and nothing else set.
  explicit Request(std::string url = "") : raw_url_(std::move(url)) {}

  Request& Method(std::string method);
  // Append a value to the named header.
  Request& Add(std::string_view name, std::string value);
  // Replace all values of the named header with this one.
  Request& Set(std::string_view name, std::string value);
  Request& Query(std::string key, std::string value);
  Request& Field(std::string name, std::string value);
  Request& File(std::string field_name, kit::rest::File file);
  Request& Body(BodyValue body);
  // Send value's JSON text as the body; shorthand for Body(JsonEncoder).
  Request& JsonBody(JsonEncoder encode) { return Body(BodyValue(std::move(encode))); }
  // Use this multipart boundary instead of a random one (tests need a fixed body).
  Request& MultipartBoundary(std::string boundary);

  const std::string& method() const { return method_; }
  const std::string& raw_url() const { return raw_url_; }
  const HeaderMap& header() const { return header_; }
  const Values& query_params() const { return query_params_; }
  const Values& form_params() const { return form_params_; }
  const std::map<std::string, std::vector<kit::rest::File>>& files() const { return files_; }
  const BodyValue& body() const { return body_; }

  // Return the HTTP request: the URL with the query values merged in (keys ascending, each key's
  // values in order, after any query the URL already had), then the body — multipart when files are
  // present (file parts first, then one part per form value), form-encoded when only form values
  // are, else the body value — and every header value, names in ascending order.
  // Errors: a URL that does not parse (only read when query values must be merged), an invalid
  // method, a header name or value that cannot be sent, a stream that fails to read, and
  // "Invalid JSON request: %v" from the JSON encoder. Streams are read, so a second Build() of a
  // request holding streams sends what is left of them.
  Result<HttpRequest> Build() const;

 private:
  std::string method_;
  std::string raw_url_;
  HeaderMap header_;
  Values query_params_;
  Values form_params_;
  std::map<std::string, std::vector<kit::rest::File>> files_;
  BodyValue body_;
  std::string boundary_;
};

Request NewRequest(std::string url);
Request GetRequest(std::string url);
Request PostRequest(std::string url);
Request PutRequest(std::string url);
Request PatchRequest(std::string url);
Request DeleteRequest(std::string url);

}  // namespace kit::rest
