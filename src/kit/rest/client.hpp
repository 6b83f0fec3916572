// A small generic REST client: sends a built Request and decodes a JSON answer.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "kit/base/error.hpp"
#include "kit/rest/request.hpp"
#include "kit/rest/transport.hpp"

namespace kit::rest {

// The answer had a status outside 200..299. Message is the response body.
class ErrorResponse : public ErrorDetail {
 public:
  ErrorResponse(int status_code, std::string message) : StatusCode(status_code), Message(std::move(message)) {}
  std::string Text() const override {
    return "Error response from server. Status code: " + std::to_string(StatusCode) + "; message: " + Message;
  }

  int StatusCode;
  std::string Message;
};

// A successful answer had no body although a result was to be decoded from it.
class EmptyResponseBodyError : public ErrorDetail {
 public:
  std::string Text() const override { return "empty response body"; }
};

// Return the "empty response body" error.
Error ErrEmptyResponseBody();

// Fills the caller's result from a non-empty success body; its error is returned by Do unchanged.
using ResultDecoder = std::function<Status(std::string_view body)>;

class Client {
 public:
  // The client sends through http, which must outlive it, with these exchange options.
  explicit Client(Transport& http, ExchangeOptions options = {}) : http_(http), options_(options) {}

  // Headers added to every request that does not already carry that header name.
  HeaderMap DefaultHeader;

  // Build and send the request; "Accept" and "Content-Type" default to "application/json". Return
  // the response when its status is 2xx and, given a decoder, the body decoded into the caller's
  // result. Errors: the build error; the transport's error unchanged; ErrorResponse for any other
  // status ("Error reading response: %v" when the body was not kept); ErrEmptyResponseBody for an
  // empty success body when a decoder is given; the decoder's error.
  Result<HttpResponse> Do(const Request& request, const ResultDecoder& result = nullptr);

 private:
  Transport& http_;
  ExchangeOptions options_;
};

}  // namespace kit::rest
