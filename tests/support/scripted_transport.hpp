// A scripted transport for the token refresh tests: records requests with their options and
// answers from a queue.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/base/error.hpp"
#include "kit/rest/transport.hpp"

namespace kit::auth::testing {

class ScriptedTransport : public rest::Transport {
 public:
  ScriptedTransport& Respond(int status, std::string body) {
    rest::HttpResponse response;
    response.status = status;
    response.body = std::move(body);
    answers_.emplace_back(std::move(response));
    return *this;
  }
  ScriptedTransport& Fail(rest::TransportFailure failure, std::string text) {
    answers_.emplace_back(MakeError<rest::TransportError>(failure, std::move(text)));
    return *this;
  }

  Result<rest::HttpResponse> RoundTrip(const rest::HttpRequest& request,
                                       const rest::ExchangeOptions& exchange_options) override {
    requests.push_back(request);
    options.push_back(exchange_options);
    if (during_exchange) during_exchange();
    if (answers_.empty()) {
      ADD_FAILURE() << "no answer queued for " << request.method << " " << request.url;
      return MakeError<rest::TransportError>(rest::TransportFailure::kOther, "no answer queued");
    }
    Result<rest::HttpResponse> answer = std::move(answers_.front());
    answers_.pop_front();
    return answer;
  }

  std::vector<rest::HttpRequest> requests;
  std::vector<rest::ExchangeOptions> options;
  // Runs in every exchange before it is answered, as another program would meanwhile.
  std::function<void()> during_exchange;

 private:
  std::deque<Result<rest::HttpResponse>> answers_;
};

}  // namespace kit::auth::testing
