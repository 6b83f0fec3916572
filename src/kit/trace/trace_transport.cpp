// Request and response dumps around each HTTP exchange.
#include "kit/trace/trace_transport.hpp"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "kit/base/display_text.hpp"
#include "kit/i18n/i18n.hpp"
#include "kit/terminal/color.hpp"
#include "kit/trace/sanitize.hpp"

namespace kit::trace {
namespace {

using kit::i18n::KitT;
using kit::terminal::HeaderColor;

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

struct Target {
  std::string host;         // host[:port], without user information
  std::string request_uri;  // path and query, "/" at least
};

Target SplitUrl(std::string_view url) {
  Target t;
  std::size_t scheme = url.find("://");
  std::string_view rest = url;
  if (scheme != std::string_view::npos) {
    rest = url.substr(scheme + 3);
    std::size_t end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, end);
    // Credentials in the URL never reach the trace.
    std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) authority.remove_prefix(at + 1);
    t.host = std::string(authority);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  }
  rest = rest.substr(0, rest.find('#'));
  t.request_uri = std::string(rest);
  if (t.request_uri.empty() || t.request_uri.front() == '?') t.request_uri.insert(0, "/");
  return t;
}

std::string StatusText(int status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 412: return "Precondition Failed";
    case 415: return "Unsupported Media Type";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "status code " + std::to_string(status);
  }
}

void AppendHeaders(std::string& out, const kit::rest::Headers& headers, bool skip_host) {
  for (const kit::rest::Header& h : headers) {
    if (skip_host && SameNameIgnoringCase(h.name, "Host")) continue;
    out += h.name;
    out += ": ";
    out += h.value;
    out += "\r\n";
  }
}

std::string Shown(std::string_view dump) { return kit::DisplayText(dump, kit::Layout::kTrace); }

std::string Milliseconds(kit::TimePoint start, kit::TimePoint end) {
  double ms = std::chrono::duration<double, std::milli>(end - start).count();
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.0f", ms);
  return buf;
}

}  // namespace

std::string FormatTimestamp(kit::TimePoint at, std::chrono::seconds offset) {
  using namespace std::chrono;
  const auto local = floor<seconds>(at) + offset;
  const auto day = floor<days>(local);
  const year_month_day ymd{day};
  const hh_mm_ss<seconds> hms{local - day};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02ld:%02ld:%02ld", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<long>(hms.hours().count()), static_cast<long>(hms.minutes().count()),
                static_cast<long>(hms.seconds().count()));
  std::string text = buf;
  if (offset == seconds(0)) return text + "Z";
  long total = static_cast<long>(offset.count());
  char sign = total < 0 ? '-' : '+';
  total = std::labs(total) / 60;
  std::snprintf(buf, sizeof buf, "%c%02ld:%02ld", sign, total / 60, total % 60);
  return text + buf;
}

std::string DumpRequest(const kit::rest::HttpRequest& request, bool with_body) {
  const Target target = SplitUrl(request.url);
  std::string host = kit::rest::HeaderValue(request.headers, "Host");
  if (host.empty()) host = target.host;
  std::string out;
  out.reserve(256 + (with_body ? request.body.size() : 0));
  out += request.method + " " + target.request_uri + " HTTP/1.1\r\n";
  out += "Host: " + host + "\r\n";
  AppendHeaders(out, request.headers, true);
  out += "\r\n";
  if (with_body) out += request.body;
  return out;
}

std::string DumpResponse(const kit::rest::HttpResponse& response) {
  char code[16];
  std::snprintf(code, sizeof code, "%03d", response.status);
  std::string out = "HTTP/1.1 ";
  out += code;
  out += ' ';
  out += response.reason.empty() ? StatusText(response.status) : response.reason;
  out += "\r\n";
  AppendHeaders(out, response.headers, false);
  out += "\r\n";
  if (!response.body_streamed) out += response.body;
  return out;
}

TraceLoggingTransport::TraceLoggingTransport(kit::rest::Transport& rt, const kit::Clock& clock, Printer* printer)
    : rt_(rt), clock_(clock), printer_(printer) {}

Result<kit::rest::HttpResponse> TraceLoggingTransport::RoundTrip(const kit::rest::HttpRequest& request,
                                                                 const kit::rest::ExchangeOptions& options) {
  Printer& printer = printer_ != nullptr ? *printer_ : Logger();
  // Nothing would be shown, so spare the copies and the sanitiser's work on large bodies.
  if (dynamic_cast<NullLogger*>(&printer) != nullptr) return rt_.RoundTrip(request, options);

  const kit::TimePoint start = clock_.Now();
  const bool with_body =
      kit::rest::HeaderValue(request.headers, "Content-Type").find("multipart/form-data") == std::string::npos;
  // The dumps are outside text; only the header words carry the program's own colour.
  printer.Write("\n" + HeaderColor(KitT("REQUEST:")) + " [" + FormatTimestamp(start, clock_.UtcOffset(start)) +
                "]\n" + Shown(Sanitize(DumpRequest(request, with_body))) + "\n");
  if (!with_body) printer.Print("[MULTIPART/FORM-DATA CONTENT HIDDEN]");

  Result<kit::rest::HttpResponse> response = rt_.RoundTrip(request, options);
  RETURN_IF_ERROR(response);

  const kit::TimePoint end = clock_.Now();
  printer.Write("\n" + HeaderColor(KitT("RESPONSE:")) + " [" + FormatTimestamp(end, clock_.UtcOffset(end)) + "] " +
                HeaderColor(KitT("Elapsed:")) + " " + Milliseconds(start, end) + "ms\n" +
                Shown(Sanitize(DumpResponse(*response))) + "\n");
  return response;
}

std::unique_ptr<TraceLoggingTransport> NewTraceLoggingTransport(kit::rest::Transport& rt, const kit::Clock& clock) {
  return std::make_unique<TraceLoggingTransport>(rt, clock);
}

}  // namespace kit::trace
