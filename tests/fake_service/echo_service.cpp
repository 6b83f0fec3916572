// The echoing service (see echo_service.hpp).
#include "fake_service/echo_service.hpp"

#include <httplib.h>


#include "fake_service/fake_service.hpp"
#include "fake_service/http_text.hpp"
#include "fake_service/loopback_listener.hpp"

namespace wd::fake {
namespace {

// Rebuilds the request target as it was sent. Without a query it is the path alone; with path
// "/v1/gateways" and raw_query "limit=5" it gives "/v1/gateways?limit=5".
std::string Target(const RecordedRequest& request) {
  return request.path + (request.raw_query.empty() ? "" : "?" + request.raw_query);
}

Answer PlainText(int status, std::string text) {
  Answer answer;
  answer.status = status;
  answer.headers = {{"Content-Type", "text/plain"}};
  answer.body = std::move(text);
  return answer;
}

nlohmann::json HeaderMap(const RecordedRequest& request) {
  nlohmann::json headers = nlohmann::json::object();
  // operator[] turns a missing name into an array on its first push_back, so the values of
  // repeated header lines of one name collect in the recorded order.
  for (const auto& [name, value] : request.headers) headers[name].push_back(value);
  return nlohmann::json::array(
      {{{"method", request.method}, {"target", Target(request)}, {"headers", headers}, {"body", request.body}}});
}

}  // namespace

std::string EchoText(const RecordedRequest& request) {
  std::string text = request.method + " " + Target(request) + " HTTP/1.1\r\n";
  for (const auto& [name, value] : request.headers) text += name + ": " + value + "\r\n";
  return text + "\r\n" + request.body;
}

Answer EchoAnswer(const EchoPlan& plan, const RecordedRequest& request) {
  // Only the exact path counts as a token request. The query is not part of path, so
  // "/identity/token?x" still matches.
  const bool token = request.path == "/identity/token";
  const int status = token ? plan.token_status : plan.service_status;
  const std::string echo = EchoText(request);
  switch (plan.form) {
    case EchoForm::kPlainText:
      return PlainText(status, echo);
    case EchoForm::kErrorDocument:
    case EchoForm::kRequirement:
      // A service request gets the service's error document for both forms, with code "echo" and
      // the echo as its message.
      if (!token) return WderrorAnswer(status, "echo", echo);
      if (plan.form == EchoForm::kRequirement) {
        // A non-empty requirement_code makes TokenErrorAnswer write "requirements", which carries
        // the echo as its error.
        return TokenErrorAnswer(TokenFailure{status, "HVNIM0400E", "m", "d", "BXNIM0415E", echo});
      }
      // The requirement_code is empty, so no "requirements" member is written and the echo travels
      // in errorDetails.
      return TokenErrorAnswer(TokenFailure{status, "BXNIM0418E", "echo", echo, "", ""});
    case EchoForm::kHeaderMap:
      return JsonAnswer(status, HeaderMap(request));
  }
  // Reached only for a form value outside the listed cases, which then falls back to plain text.
  return PlainText(status, echo);
}

EchoService::EchoService() = default;

EchoService::~EchoService() { Stop(); }

bool EchoService::Start(EchoPlan plan) {
  // Stopping first joins any earlier listener thread, because assigning a new thread to a joinable
  // thread_ would terminate the program.
  Stop();
  plan_ = plan;
  auto server = std::make_unique<httplib::Server>();
  // Bounded waits, so that a silent client cannot hold a worker or Stop() for long.
  server->set_read_timeout(5, 0);
  server->set_write_timeout(5, 0);
  server->set_keep_alive_timeout(1);
  server->set_tcp_nodelay(true);
  // The handler reads plan_ through this on every request. Start writes plan_ before serving
  // begins, and the object must outlive the listener.
  auto handler = [this](const httplib::Request& req, httplib::Response& res) {
    Answer answer = EchoAnswer(plan_, RecordRequest(req));
    res.status = answer.status;
    std::string content_type = "text/plain";
    for (const auto& [name, value] : answer.headers) {
      // Content-Type is held back and passed to set_content so that the answer carries exactly
      // one, text/plain by default.
      if (EqualsIgnoringCase(name, "Content-Type")) {
        content_type = value;
      } else {
        res.set_header(name, value);
      }
    }
    res.set_content(answer.body, content_type);
  };
  const int port = ServeOnLoopback(*server, handler, thread_);
  // server_ keeps the server even when no port was obtained, so that Stop can still stop and free
  // it.
  server_ = std::move(server);
  // On failure port_ keeps its previous value, so BaseURL still shows the old port.
  if (port <= 0) return false;
  port_ = port;
  return true;
}

void EchoService::Stop() {
  if (server_) server_->stop();
  // The join comes after stop() so the serving thread has left its loop before reset destroys the
  // server.
  if (thread_.joinable()) thread_.join();
  server_.reset();
}

std::string EchoService::BaseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }

}  // namespace wd::fake
