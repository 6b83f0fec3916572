// A transport for tests: it records every request with its exchange options and answers from a
// queue of stubs, like a scripted server. Verify() reports stubs that were never used.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "kit/base/error.hpp"
#include "kit/rest/transport.hpp"

namespace wd::api::testing {

class FakeTransport : public kit::rest::Transport {
 public:
  // Queue an answer with this status and body.
  FakeTransport& Respond(int status, std::string body = "", kit::rest::Headers headers = {}) {
    kit::rest::HttpResponse response;
    response.status = status;
    response.body = std::move(body);
    response.headers = std::move(headers);
    answers_.emplace_back(std::move(response));
    return *this;
  }
  // Queue a failed exchange.
  FakeTransport& Fail(kit::rest::TransportFailure failure, std::string text) {
    answers_.emplace_back(kit::MakeError<kit::rest::TransportError>(failure, std::move(text)));
    return *this;
  }

  // Record the exchange and give the next queued answer. A sink that accepts the status receives the
  // body in small pieces, as a network would deliver it. With no answer left the exchange fails.
  kit::Result<kit::rest::HttpResponse> RoundTrip(const kit::rest::HttpRequest& request,
                                                 const kit::rest::ExchangeOptions& exchange_options) override {
    requests.push_back(request);
    options.push_back(exchange_options);
    if (answers_.empty()) {
      ADD_FAILURE() << "FakeTransport: no answer queued for " << request.method << " " << request.url;
      return kit::MakeError<kit::rest::TransportError>(kit::rest::TransportFailure::kOther, "no answer queued");
    }
    kit::Result<kit::rest::HttpResponse> answer = std::move(answers_.front());
    answers_.pop_front();
    kit::rest::BodySink* sink = exchange_options.sink;
    if (!answer.ok() || sink == nullptr || !sink->Accept(answer->status)) return answer;
    const std::string body = std::move(answer->body);
    answer->body.clear();
    answer->body_streamed = true;
    for (size_t at = 0; at < body.size(); at += kChunk) {
      if (!sink->Write(std::string_view(body).substr(at, kChunk))) {
        return kit::MakeError<kit::rest::TransportError>(kit::rest::TransportFailure::kAborted,
                                                         "the response body was refused by its receiver");
      }
    }
    return answer;
  }

  // Report a test failure for every answer that was queued but never given.
  void Verify() const {
    if (!answers_.empty()) ADD_FAILURE() << "FakeTransport: " << answers_.size() << " queued answer(s) never used";
  }

  std::vector<kit::rest::HttpRequest> requests;
  std::vector<kit::rest::ExchangeOptions> options;

 private:
  static constexpr size_t kChunk = 5;
  std::deque<kit::Result<kit::rest::HttpResponse>> answers_;
};

// Return the request's lines as "Name: value", in order, for whole-value comparisons.
inline std::vector<std::string> HeaderLines(const kit::rest::HttpRequest& request) {
  std::vector<std::string> lines;
  for (const kit::rest::Header& header : request.headers) lines.push_back(header.name + ": " + header.value);
  return lines;
}

}  // namespace wd::api::testing
