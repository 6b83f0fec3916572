// The transport wrapper that writes a dump of every request and response to the trace.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "kit/base/clock.hpp"
#include "kit/rest/transport.hpp"
#include "kit/trace/printer.hpp"

namespace kit::trace {

// Passes each exchange to the wrapped transport and writes, before and after it, a dump of the
// request and of the response (credentials hidden by Sanitize) to the printer. A request with a
// multipart/form-data body is dumped without its body, followed by the line
// "[MULTIPART/FORM-DATA CONTENT HIDDEN]". No dump is made while the printer is a NullLogger.
class TraceLoggingTransport : public kit::rest::Transport {
 public:
  // `rt` and `clock` must outlive this object. `printer` is where the dumps go; nullptr means the
  // process-wide Logger() as it is at each exchange.
  TraceLoggingTransport(kit::rest::Transport& rt, const kit::Clock& clock, Printer* printer = nullptr);

  // Return what the wrapped transport returns, unchanged.
  Result<kit::rest::HttpResponse> RoundTrip(const kit::rest::HttpRequest& request,
                                            const kit::rest::ExchangeOptions& options) override;

 private:
  kit::rest::Transport& rt_;
  const kit::Clock& clock_;
  Printer* printer_;
};

// Return a TraceLoggingTransport around `rt` writing to Logger().
std::unique_ptr<TraceLoggingTransport> NewTraceLoggingTransport(kit::rest::Transport& rt, const kit::Clock& clock);

// Return the request in HTTP/1.1 wire form: request line with path and query, "Host" line, the
// header lines, an empty line, and the body when `with_body` holds. Lines end in CR LF.
std::string DumpRequest(const kit::rest::HttpRequest& request, bool with_body);

// Return the response in HTTP/1.1 wire form: status line, header lines, an empty line, and the
// body unless it was streamed elsewhere. Lines end in CR LF.
std::string DumpResponse(const kit::rest::HttpResponse& response);

// Return the instant as RFC 3339 to the second in a zone `offset` from UTC
// ("2019-05-14T16:02:07+02:00", or "...Z" when the offset is zero).
std::string FormatTimestamp(kit::TimePoint at, std::chrono::seconds offset);

}  // namespace kit::trace
