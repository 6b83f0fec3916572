// A transport for tests: it records every request with its exchange options and answers from a
// queue, like a scripted server: a response, a failed exchange, or a response whose body breaks off
// part-way. Verify() reports answers that were never used.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "kit/base/error.hpp"
#include "kit/rest/transport.hpp"

namespace wd::testing {

class FakeTransport : public kit::rest::Transport {
 public:
  // Queue an answer with this status and body.
  FakeTransport& Respond(int status, std::string body = "", kit::rest::Headers headers = {}) {
    kit::rest::HttpResponse response;
    response.status = status;
    response.body = std::move(body);
    response.headers = std::move(headers);
    return Queue(std::move(response));
  }
  // Queue this answer or failure as it is (reason, streamed-body flag and all).
  FakeTransport& Queue(kit::Result<kit::rest::HttpResponse> answer) {
    answers_.push_back(Scripted{std::move(answer), std::nullopt});
    return *this;
  }
  // Queue a failed exchange.
  FakeTransport& Fail(kit::rest::TransportFailure failure, std::string text) {
    return Queue(kit::MakeError<kit::rest::TransportError>(failure, std::move(text)));
  }
  // Queue an answer with this status whose body breaks off, as a connection reset in the middle of a
  // body does: a sink that accepts the status receives `partial`, then the exchange fails.
  FakeTransport& BreakAfter(int status, std::string partial, kit::rest::TransportFailure failure, std::string text) {
    kit::rest::HttpResponse response;
    response.status = status;
    response.body = std::move(partial);
    answers_.push_back(
        Scripted{std::move(response), kit::MakeError<kit::rest::TransportError>(failure, std::move(text))});
    return *this;
  }

  // Record the exchange, run during_exchange and give the next queued answer. A sink that accepts
  // the status receives the body in small pieces, as a network would deliver it. With no answer left
  // the exchange fails.
  kit::Result<kit::rest::HttpResponse> RoundTrip(const kit::rest::HttpRequest& request,
                                                 const kit::rest::ExchangeOptions& exchange_options) override {
    requests.push_back(request);
    options.push_back(exchange_options);
    if (during_exchange) during_exchange();
    if (answers_.empty()) {
      ADD_FAILURE() << "FakeTransport: no answer queued for " << request.method << " " << request.url;
      return kit::MakeError<kit::rest::TransportError>(kit::rest::TransportFailure::kOther, "no answer queued");
    }
    Scripted next = std::move(answers_.front());
    answers_.pop_front();
    kit::Result<kit::rest::HttpResponse> answer = std::move(next.answer);
    kit::rest::BodySink* sink = exchange_options.sink;
    if (!answer.ok() || sink == nullptr || !sink->Accept(answer->status)) {
      if (next.breaks_with) return *next.breaks_with;
      return answer;
    }
    const std::string body = std::move(answer->body);
    answer->body.clear();
    answer->body_streamed = true;
    for (size_t at = 0; at < body.size(); at += kChunk) {
      if (!sink->Write(std::string_view(body).substr(at, kChunk))) {
        return kit::MakeError<kit::rest::TransportError>(kit::rest::TransportFailure::kAborted,
                                                         "the response body was refused by its receiver");
      }
    }
    if (next.breaks_with) return *next.breaks_with;
    return answer;
  }

  // Report a test failure for every answer that was queued but never given.
  void Verify() const {
    if (!answers_.empty()) ADD_FAILURE() << "FakeTransport: " << answers_.size() << " queued answer(s) never used";
  }

  std::vector<kit::rest::HttpRequest> requests;
  std::vector<kit::rest::ExchangeOptions> options;
  // Runs in every exchange before it is answered, as another program would meanwhile.
  std::function<void()> during_exchange;

 private:
  struct Scripted {
    kit::Result<kit::rest::HttpResponse> answer;
    std::optional<kit::Error> breaks_with;  // the failure after the body's first part
  };
  static constexpr size_t kChunk = 5;
  std::deque<Scripted> answers_;
};

}  // namespace wd::testing
