// Tests of the request and response dumps around HTTP exchanges.
#include "kit/trace/trace_transport.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <mutex>
#include <vector>

#include "kit/i18n/i18n.hpp"
#include "kit/terminal/color.hpp"
#include "support/fake_transport.hpp"
#include "support/recording_printer.hpp"

namespace kit::trace {
namespace {

using kit::rest::HttpRequest;
using kit::rest::HttpResponse;
using namespace std::chrono_literals;
using wd::testing::FakeTransport;
using wd::testing::RecordingPrinter;

// A clock that moves on by a fixed step every time it is read.
class SteppingClock : public kit::Clock {
 public:
  SteppingClock(kit::TimePoint start, std::chrono::microseconds step, std::chrono::seconds offset)
      : next_(start), step_(step), offset_(offset) {}
  kit::TimePoint Now() const override {
    kit::TimePoint now = next_;
    next_ += step_;
    return now;
  }
  std::chrono::seconds UtcOffset(kit::TimePoint) const override { return offset_; }
  void Sleep(std::chrono::milliseconds) const override {}

 private:
  mutable kit::TimePoint next_;
  std::chrono::microseconds step_;
  std::chrono::seconds offset_;
};

// 2019-05-14T14:02:07Z plus 400 ms.
const kit::TimePoint kStart = kit::TimePoint(1557842527s) + 400ms;

HttpRequest GatewayCreate() {
  HttpRequest r;
  r.method = "POST";
  r.url = "https://wendrel.cloud.norv.example:8443/v1/gateways?version=2019-09-03#frag";
  r.headers = {{"Authorization", "Bearer eyJ.a.b"},
               {"Content-Type", "application/json"},
               {"Accept-Language", "en-US"},
               {"Accept-Language", "de"}};
  r.body = R"({"name":"gw1","password":"p4ss"})";
  return r;
}

HttpResponse Created() {
  HttpResponse r;
  r.status = 201;
  r.reason = "Created";
  r.headers = {{"Content-Type", "application/json"}, {"Content-Length", "34"}};
  r.body = R"({"id":"gw-1","access_token":"t0k"})";
  return r;
}

TEST(TraceTransportTest, DumpsRequestAndResponse) {
  kit::terminal::ScopedColor color(false);
  kit::FixedClock clock(kStart, 2h);
  FakeTransport inner;
  inner.Queue(Created());
  RecordingPrinter printer;
  TraceLoggingTransport transport(inner, clock, &printer);

  Result<HttpResponse> response = transport.RoundTrip(GatewayCreate(), {});

  ASSERT_TRUE(response.ok());
  EXPECT_EQ(response->body, Created().body);
  EXPECT_EQ(response->headers, Created().headers);
  ASSERT_EQ(inner.requests.size(), 1u);
  EXPECT_EQ(inner.requests[0].body, GatewayCreate().body);
  EXPECT_EQ(inner.requests[0].headers, GatewayCreate().headers);
  ASSERT_EQ(printer.messages.size(), 2u);
  EXPECT_EQ(printer.messages[0],
            "\nREQUEST: [2019-05-14T16:02:07+02:00]\n"
            "POST /v1/gateways?version=2019-09-03 HTTP/1.1\r\n"
            "Host: wendrel.cloud.norv.example:8443\r\n"
            "Authorization: [PRIVATE DATA HIDDEN]\n"
            "Content-Type: application/json\r\n"
            "Accept-Language: en-US\r\n"
            "Accept-Language: de\r\n"
            "\r\n"
            "{\"name\":\"gw1\",\"password\":\"[PRIVATE DATA HIDDEN]\"}\n");
  EXPECT_EQ(printer.messages[1],
            "\nRESPONSE: [2019-05-14T16:02:07+02:00] Elapsed: 0ms\n"
            "HTTP/1.1 201 Created\r\n"
            "Content-Type: application/json\r\n"
            "Content-Length: 34\r\n"
            "\r\n"
            "{\"id\":\"gw-1\",\"access_token\":\"[PRIVATE DATA HIDDEN]\"}\n");
}

TEST(TraceTransportTest, HeadingsAreTranslatedAndBoldAndElapsedIsRounded) {
  kit::terminal::ScopedColor color(true);
  kit::i18n::ScopedTranslations restore;
  kit::i18n::SetKitT([](std::string_view id, const kit::i18n::TemplateData&) {
    if (id == "REQUEST:") return std::string("ANFRAGE:");
    if (id == "RESPONSE:") return std::string("ANTWORT:");
    if (id == "Elapsed:") return std::string("Dauer:");
    return std::string(id);
  });
  SteppingClock clock(kStart, 1234567us, 0s);
  HttpResponse no_content;
  no_content.status = 204;
  FakeTransport inner;
  inner.Queue(no_content);
  RecordingPrinter printer;
  TraceLoggingTransport transport(inner, clock, &printer);
  HttpRequest get;
  get.url = "https://user:secret@h.example?x=1";

  ASSERT_TRUE(transport.RoundTrip(get, {}).ok());

  ASSERT_EQ(printer.messages.size(), 2u);
  EXPECT_EQ(printer.messages[0],
            "\n\x1b[1mANFRAGE:\x1b[0m [2019-05-14T14:02:07Z]\n"
            "GET /?x=1 HTTP/1.1\r\nHost: h.example\r\n\r\n\n");
  EXPECT_EQ(printer.messages[1],
            "\n\x1b[1mANTWORT:\x1b[0m [2019-05-14T14:02:08Z] \x1b[1mDauer:\x1b[0m 1235ms\n"
            "HTTP/1.1 204 No Content\r\n\r\n\n");
}

// Only the heading words carry colour sequences; in the dumps every control character is escaped
// except tabs and the carriage returns that end header lines.
TEST(TraceTransportTest, ControlCharactersInDumpsAreShownAsEscapes) {
  kit::terminal::ScopedColor color(true);
  kit::FixedClock clock(kStart, 0s);
  HttpResponse hostile;
  hostile.status = 500;
  hostile.reason = "Oops\x1b[2J";
  hostile.headers = {{"X-Note", "a\tb\x1b]0;title\x07"}};
  hostile.body = "line1\r\nname\xc2\x9b" "1A\xe2\x80\xae\x1b]8;;http://x\x1b\\\r";
  FakeTransport inner;
  inner.Queue(hostile);
  RecordingPrinter printer;
  TraceLoggingTransport transport(inner, clock, &printer);
  HttpRequest get;
  get.url = "https://h.example/v1/gateways/a%1B";
  get.headers = {{"X-Name", "\x1b[1m\x1b[0m"}};

  ASSERT_TRUE(transport.RoundTrip(get, {}).ok());

  ASSERT_EQ(printer.messages.size(), 2u);
  EXPECT_EQ(printer.messages[0],
            "\n\x1b[1mREQUEST:\x1b[0m [2019-05-14T14:02:07Z]\n"
            "GET /v1/gateways/a%1B HTTP/1.1\r\nHost: h.example\r\n"
            "X-Name: \\u001b[1m\\u001b[0m\r\n\r\n\n");
  EXPECT_EQ(printer.messages[1],
            "\n\x1b[1mRESPONSE:\x1b[0m [2019-05-14T14:02:07Z] \x1b[1mElapsed:\x1b[0m 0ms\n"
            "HTTP/1.1 500 Oops\\u001b[2J\r\n"
            "X-Note: a\tb\\u001b]0;title\\u0007\r\n\r\n"
            "line1\r\nname\\u009b1A\\u202e\\u001b]8;;http://x\\u001b\\\\u000d\n");
}

TEST(TraceTransportTest, MultipartBodyIsHidden) {
  kit::terminal::ScopedColor color(false);
  kit::FixedClock clock(kStart, -5h);
  FakeTransport inner;
  inner.Queue(Created()).Queue(Created());
  RecordingPrinter printer;
  TraceLoggingTransport transport(inner, clock, &printer);
  HttpRequest upload;
  upload.method = "PUT";
  upload.url = "https://h.example/v1/gateways/gw1/completion_notice";
  upload.headers = {{"Content-Type", "multipart/form-data; boundary=b1"}, {"X-Auth-Token", "t"}};
  upload.body = "--b1\r\nContent-Disposition: form-data; name=\"file\"\r\n\r\n%PDF-1.4 token=x\r\n--b1--\r\n";

  ASSERT_TRUE(transport.RoundTrip(upload, {}).ok());

  ASSERT_EQ(inner.requests.size(), 1u);
  EXPECT_EQ(inner.requests[0].body, upload.body);
  ASSERT_EQ(printer.messages.size(), 3u);
  EXPECT_EQ(printer.messages[0],
            "\nREQUEST: [2019-05-14T09:02:07-05:00]\n"
            "PUT /v1/gateways/gw1/completion_notice HTTP/1.1\r\n"
            "Host: h.example\r\n"
            "Content-Type: multipart/form-data; boundary=b1\r\n"
            "X-Auth-Token: [PRIVATE DATA HIDDEN]\n"
            "\r\n\n");
  EXPECT_EQ(printer.messages[1], "[MULTIPART/FORM-DATA CONTENT HIDDEN]");

  // The content type is compared in the letter case it is written in.
  printer.messages.clear();
  upload.headers = {{"content-type", "Multipart/Form-Data; boundary=b1"}};
  ASSERT_TRUE(transport.RoundTrip(upload, {}).ok());
  ASSERT_EQ(printer.messages.size(), 2u);
  EXPECT_NE(printer.messages[0].find("%PDF-1.4 token=[PRIVATE DATA HIDDEN]"), std::string::npos);
}

TEST(TraceTransportTest, StreamedBodyIsNotShown) {
  kit::terminal::ScopedColor color(false);
  kit::FixedClock clock(kStart);
  HttpResponse pdf;
  pdf.status = 200;
  pdf.reason = "OK";
  pdf.headers = {{"Content-Type", "application/pdf"}};
  pdf.body_streamed = true;
  FakeTransport inner;
  inner.Queue(pdf);
  RecordingPrinter printer;
  TraceLoggingTransport transport(inner, clock, &printer);
  HttpRequest get;
  get.url = "https://h.example/v1/gateways/gw1/loa";

  ASSERT_TRUE(transport.RoundTrip(get, {}).ok());
  ASSERT_EQ(printer.messages.size(), 2u);
  EXPECT_EQ(printer.messages[1],
            "\nRESPONSE: [2019-05-14T14:02:07Z] Elapsed: 0ms\nHTTP/1.1 200 OK\r\nContent-Type: application/pdf\r\n\r\n\n");
}

TEST(TraceTransportTest, FailedExchangeHasOnlyTheRequestDump) {
  kit::terminal::ScopedColor color(false);
  kit::FixedClock clock(kStart);
  FakeTransport inner;
  inner.Fail(kit::rest::TransportFailure::kConnect, "refused");
  RecordingPrinter printer;
  TraceLoggingTransport transport(inner, clock, &printer);
  HttpRequest get;
  get.url = "https://h.example/v1/offering_locations";

  Result<HttpResponse> response = transport.RoundTrip(get, {});

  ASSERT_FALSE(response.ok());
  ASSERT_NE(response.error().As<kit::rest::TransportError>(), nullptr);
  EXPECT_EQ(response.error().Text(), "refused");
  ASSERT_EQ(printer.messages.size(), 1u);
  EXPECT_EQ(printer.messages[0],
            "\nREQUEST: [2019-05-14T14:02:07Z]\nGET /v1/offering_locations HTTP/1.1\r\nHost: h.example\r\n\r\n\n");
}

TEST(TraceTransportTest, WritesToTheProcessLoggerByDefault) {
  kit::terminal::ScopedColor color(false);
  kit::FixedClock clock(kStart);
  FakeTransport inner;
  inner.Queue(Created()).Queue(Created());
  auto transport = NewTraceLoggingTransport(inner, clock);
  HttpRequest get;
  get.url = "https://h.example/";
  {
    auto recording = std::make_shared<RecordingPrinter>();
    ScopedLogger logger(recording);
    ASSERT_TRUE(transport->RoundTrip(get, {}).ok());
    EXPECT_EQ(recording->messages.size(), 2u);
  }
  {
    ScopedLogger logger(std::make_shared<NullLogger>());
    Result<HttpResponse> response = transport->RoundTrip(get, {});
    ASSERT_TRUE(response.ok());
    EXPECT_EQ(response->body, Created().body);
  }
  EXPECT_EQ(inner.requests.size(), 2u);
}

TEST(TraceTransportTest, FormatTimestamp) {
  struct Case {
    const char* name;
    kit::TimePoint at;
    std::chrono::seconds offset;
    std::string expected;
  };
  const Case cases[] = {
      {"utc", kStart, 0s, "2019-05-14T14:02:07Z"},
      {"east", kStart, 2h, "2019-05-14T16:02:07+02:00"},
      {"west across midnight", kit::TimePoint(1557792000s), -(3h + 30min), "2019-05-13T20:30:00-03:30"},
      {"east across a year end", kit::TimePoint(1577833200s), 5h + 45min, "2020-01-01T04:45:00+05:45"},
      {"before 1970", kit::TimePoint(-1s), 0s, "1969-12-31T23:59:59Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FormatTimestamp(c.at, c.offset), c.expected);
  }
}

}  // namespace
}  // namespace kit::trace
