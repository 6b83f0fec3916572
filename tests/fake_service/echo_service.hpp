// A hostile service for tests of what the plug-in shows and traces: every request, the service's and
// the token service's alike, is answered with an error that echoes the whole request back (request
// line, every header line, the body), so that whatever credential the plug-in sent comes back in
// an error text. An HTTP listener on 127.0.0.1 at a free port, running on background threads.
//
//   wd::fake::EchoService echo;
//   ASSERT_TRUE(echo.Start({.service_status = 401, .token_status = 400, .form = EchoForm::kPlainText}));
//   ... run the binary with NORVCLOUD_WD_API_ENDPOINT and IAM_ENDPOINT at echo.BaseURL() ...
#pragma once

#include <memory>
#include <string>
#include <thread>

#include "fake_service/exchange.hpp"

namespace httplib {
class Server;
}

namespace wd::fake {

// How an answer carries the echo.
enum class EchoForm {
  // The echo as a text/plain body.
  kPlainText,
  // A JSON error document of the answering service with the echo as its message: the service's
  // {"errors": [{"code", "message"}], "trace"}, or the token service's {"errorCode", "errorMessage",
  // "errorDetails"} with a code the plug-in does not know.
  kErrorDocument,
  // The token service's demand for external authentication, the echo as the requirement's error;
  // the service answers as kErrorDocument.
  kRequirement,
  // A JSON document that is no error document, so that the plug-in shows it as it came: an array
  // holding {"method", "target", "headers": {name: [values]}, "body"}.
  kHeaderMap,
};

struct EchoPlan {
  // The status of every answer to a service request (paths other than "/identity/token"). With 401
  // the plug-in refreshes its token, so the token service's answer is the one it reports.
  int service_status = 500;
  // The status of every answer to a token request ("POST /identity/token").
  int token_status = 400;
  EchoForm form = EchoForm::kPlainText;
};

// Return the request as the echo shows it: "METHOD TARGET HTTP/1.1", the header lines in the order
// kept by the recording, each ending in CR LF, an empty line, and the body.
std::string EchoText(const RecordedRequest& request);

// Return the answer plan gives to request.
Answer EchoAnswer(const EchoPlan& plan, const RecordedRequest& request);

class EchoService {
 public:
  EchoService();
  // Stops the listener if it runs.
  ~EchoService();
  EchoService(const EchoService&) = delete;
  EchoService& operator=(const EchoService&) = delete;

  // Listen on 127.0.0.1 at a free port and answer by plan. Return false when the listener could not
  // be started.
  bool Start(EchoPlan plan);
  // Stop listening. Safe to call more than once.
  void Stop();
  // Return "http://127.0.0.1:PORT".
  std::string BaseURL() const;

 private:
  EchoPlan plan_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = -1;
};

}  // namespace wd::fake
