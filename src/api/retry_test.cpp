// Tests of the retry rules: the attempts setting, which outcomes are retried, the waits and the
// trace line.
#include "api/retry.hpp"

#include <gtest/gtest.h>

namespace wd::api {
namespace {

using kit::rest::TransportFailure;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Each case sets the variable or leaves it unset and expects either that many attempts or an error
// quoting the value verbatim.
TEST(MaxAttemptsTest, DefaultSettingAndClearErrors) {
  struct Case {
    const char* value;  // nullptr: unset
    int attempts;       // 0: an error
  };
  // The rejected inputs cover the range ends 0 and 11, signs, surrounding blanks, a decimal point,
  // a word and a number too long for int.
  const Case kCases[] = {
      {nullptr, 3}, {"", 3},   {"1", 1},  {"10", 10}, {"7", 7},   {"0", 0},     {"11", 0},
      {"-1", 0},    {"+3", 0}, {" 3", 0}, {"3 ", 0},  {"3.0", 0}, {"three", 0}, {"99999999999999999999", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    kit::MapEnvironment env;
    if (c.value) env.Set(kMaxAttemptsVariable, c.value);
    kit::Result<int> attempts = MaxAttempts(env);
    // c.value is never null here, because an unset variable always yields the default.
    if (c.attempts == 0) {
      ASSERT_FALSE(attempts.ok());
      EXPECT_EQ(attempts.error().Text(), "NORVCLOUD_WD_MAX_ATTEMPTS is \"" + std::string(c.value) +
                                             "\"; it must be a whole number from 1 to 10.");
    } else {
      ASSERT_TRUE(attempts.ok()) << attempts.error().Text();
      EXPECT_EQ(*attempts, c.attempts);
    }
  }
}

TEST(RetryReasonTest, OnlyPassingFailuresOfRepeatableMethods) {
  // The method check is exact, so lowercase "get" and the empty string are not repeatable.
  for (const char* method : {"GET", "HEAD", "PUT"}) EXPECT_TRUE(IsRepeatableMethod(method)) << method;
  for (const char* method : {"POST", "PATCH", "DELETE", "get", ""}) EXPECT_FALSE(IsRepeatableMethod(method)) << method;

  const auto answer = [](int status) {
    kit::rest::HttpResponse response;
    response.status = status;
    return kit::Result<kit::rest::HttpResponse>(response);
  };
  // The message "x" does not matter: RetryReason looks only at the failure kind.
  const auto failure = [](TransportFailure kind) {
    return kit::Result<kit::rest::HttpResponse>(kit::MakeError<kit::rest::TransportError>(kind, "x"));
  };
  struct Case {
    const char* name;
    kit::Result<kit::rest::HttpResponse> outcome;
    std::optional<std::string> reason;
  };
  // The 500 and 501 cases pin down that among statuses only 429, 502, 503 and 504 are retried, and
  // the last case is an error that is not a transport error at all.
  const Case kCases[] = {
      {"429", answer(429), "429"},
      {"502", answer(502), "502"},
      {"503", answer(503), "503"},
      {"504", answer(504), "504"},
      {"200", answer(200), std::nullopt},
      {"401", answer(401), std::nullopt},
      {"404", answer(404), std::nullopt},
      {"500", answer(500), std::nullopt},
      {"501", answer(501), std::nullopt},
      {"refused", failure(TransportFailure::kConnect), "a failed connection"},
      {"reset or cut off", failure(TransportFailure::kConnectionLost), "a lost connection"},
      {"timed out", failure(TransportFailure::kTimeout), "a time-out"},
      {"unknown authority", failure(TransportFailure::kCertificateUnknownAuthority), std::nullopt},
      {"wrong host", failure(TransportFailure::kCertificateWrongHost), std::nullopt},
      {"expired certificate", failure(TransportFailure::kCertificateInvalid), std::nullopt},
      {"body refused by its receiver", failure(TransportFailure::kAborted), std::nullopt},
      {"too large", failure(TransportFailure::kTooLarge), std::nullopt},
      {"compressed", failure(TransportFailure::kUnrequestedEncoding), std::nullopt},
      {"other", failure(TransportFailure::kOther), std::nullopt},
      {"not a transport error", kit::Result<kit::rest::HttpResponse>(kit::Errorf("invalid JSON")), std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RetryReason(c.outcome), c.reason);
  }
}

// With jitter 1.0 the waits are 500 ms doubled retry-1 times up to 8000; retry 5 already reaches
// the cap and 9 or 1000 stay there.
TEST(BackoffTest, GrowsFromHalfASecondUpToEightWithFullJitter) {
  EXPECT_EQ(Backoff(1, 1.0), milliseconds(500));
  EXPECT_EQ(Backoff(2, 1.0), milliseconds(1000));
  EXPECT_EQ(Backoff(3, 1.0), milliseconds(2000));
  EXPECT_EQ(Backoff(5, 1.0), milliseconds(8000));
  EXPECT_EQ(Backoff(9, 1.0), milliseconds(8000));
  EXPECT_EQ(Backoff(1000, 1.0), milliseconds(8000));
  EXPECT_EQ(Backoff(1, 0.0), milliseconds(0));
  EXPECT_EQ(Backoff(2, 0.35), milliseconds(350));
  // Retry 4 is 500 doubled three times, 4000 ms, and half of that is 2000.
  EXPECT_EQ(Backoff(4, 0.5), milliseconds(2000));
  // A source out of range is held to it.
  EXPECT_EQ(Backoff(1, 7.0), milliseconds(500));
  EXPECT_EQ(Backoff(1, -1.0), milliseconds(0));
}

TEST(RetryAfterTest, SecondsOrAnHTTPDate) {
  // Sun, 06 Nov 1994 08:49:37 GMT
  const kit::TimePoint now = std::chrono::system_clock::from_time_t(784111777);
  // An empty expected wait means RetryAfter returns nullopt; the "retry-after" case shows the
  // header is found in lower case too, and " 12 " that blanks around the value are dropped.
  struct Case {
    const char* name;
    kit::rest::Headers headers;
    std::optional<milliseconds> wait;
  };
  // All dates are read against now, 08:49:37 that day: 08:49:42 is 5 s ahead, the obsolete form's
  // "94" reads as 1994 so 08:49:47 gives 10 s, and the asctime date 08:50:37 gives 60 s.
  const Case kCases[] = {
      {"none", {}, std::nullopt},
      {"seconds", {{"Retry-After", "1"}}, seconds(1)},
      {"zero", {{"Retry-After", "0"}}, seconds(0)},
      {"blanks around", {{"retry-after", " 12 "}}, seconds(12)},
      {"a long wait", {{"Retry-After", "120"}}, seconds(120)},
      {"too large to hold", {{"Retry-After", "99999999999999999999999"}}, milliseconds::max()},
      {"date", {{"Retry-After", "Sun, 06 Nov 1994 08:49:42 GMT"}}, seconds(5)},
      {"obsolete date form", {{"Retry-After", "Sunday, 06-Nov-94 08:49:47 GMT"}}, seconds(10)},
      {"asctime date form", {{"Retry-After", "Sun Nov  6 08:50:37 1994"}}, seconds(60)},
      {"date in the past", {{"Retry-After", "Sun, 06 Nov 1994 08:00:00 GMT"}}, seconds(0)},
      {"negative", {{"Retry-After", "-5"}}, std::nullopt},
      {"fraction", {{"Retry-After", "1.5"}}, std::nullopt},
      {"unreadable date", {{"Retry-After", "tomorrow"}}, std::nullopt},
      {"date with trailing words", {{"Retry-After", "Sun, 06 Nov 1994 08:49:42 GMT please"}}, std::nullopt},
      {"empty", {{"Retry-After", ""}}, std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RetryAfter(c.headers, now), c.wait);
  }
}

// The first line drops the query string, the second rounds 12345 ms to 12.3 s, and the third shows
// a URL with no path whole and 0 ms as 0.0 s.
TEST(RetryLineTest, NamesTheMethodThePathTheReasonAndTheWait) {
  EXPECT_EQ(
      RetryLine("GET", "https://api.example/v1/gateways?limit=0&version=2019-12-18", "503", 2, 3, milliseconds(700)),
      "retrying GET /v1/gateways after 503, attempt 2 of 3, waiting 0.7 s");
  EXPECT_EQ(RetryLine("PUT", "http://127.0.0.1:9/v1/gateways/gw-1/completion_notices", "a lost connection", 3, 10,
                      milliseconds(12345)),
            "retrying PUT /v1/gateways/gw-1/completion_notices after a lost connection, attempt 3 of 10, waiting "
            "12.3 s");
  EXPECT_EQ(RetryLine("GET", "https://api.example", "a time-out", 2, 2, milliseconds(0)),
            "retrying GET https://api.example after a time-out, attempt 2 of 2, waiting 0.0 s");
}

}  // namespace
}  // namespace wd::api
