// Tests of the generic REST client over a scripted transport.
#include "kit/rest/client.hpp"

#include <gtest/gtest.h>

#include "support/fake_transport.hpp"

namespace kit::rest {
namespace {

using wd::testing::FakeTransport;

// body_streamed keeps its default, so the client sees a kept body.
HttpResponse Answer(int status, std::string body) {
  HttpResponse response;
  response.status = status;
  response.body = std::move(body);
  return response;
}

TEST(ClientTest, SendsFormRequestsWithDefaultsAndDecodesTheAnswer) {
  FakeTransport http;
  http.Queue(Answer(200, R"({"access_token":"t"})"));
  Client client(http);
  client.DefaultHeader["X-Default"] = {"1", "2"};
  client.DefaultHeader["Authorization"] = {"not used"};
  std::string decoded;
  Result<HttpResponse> response = client.Do(PostRequest("https://iam/identity/token")
                                                .Set("Authorization", "Basic abc")
                                                .Field("grant_type", "refresh_token")
                                                .Field("refresh_token", "r"),
                                            [&](std::string_view body) {
                                              decoded = body;
                                              return Status();
                                            });
  ASSERT_TRUE(response.ok()) << response.error().Text();
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(decoded, R"({"access_token":"t"})");
  ASSERT_EQ(http.requests.size(), 1u);
  const HttpRequest& sent = http.requests[0];
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.url, "https://iam/identity/token");
  EXPECT_EQ(sent.body, "grant_type=refresh_token&refresh_token=r");
  // The request's own headers come first, including the form Content-Type from the built request;
  // X-Default follows with both values in order; the default Authorization is dropped because the
  // request set one; Accept is appended last, and Content-Type is not defaulted since the form
  // already set it.
  const Headers expected_headers = {{"Authorization", "Basic abc"},
                                    {"Content-Type", "application/x-www-form-urlencoded"},
                                    {"X-Default", "1"},
                                    {"X-Default", "2"},
                                    {"Accept", "application/json"}};
  EXPECT_EQ(sent.headers, expected_headers);
}

TEST(ClientTest, DefaultsAcceptAndContentTypeToJson) {
  FakeTransport http;
  http.Queue(Answer(204, ""));
  Client client(http);
  // A 204 with an empty body succeeds without a decoder; the caller's Accept stays, and
  // Content-Type is added even to a GET.
  ASSERT_TRUE(client.Do(GetRequest("https://h/").Set("Accept", "text/html")).ok());
  const Headers expected = {{"Accept", "text/html"}, {"Content-Type", "application/json"}};
  EXPECT_EQ(http.requests.at(0).headers, expected);
}

TEST(ClientTest, ReportsFailuresAsTheirOwnKinds) {
  const Error transport_error = MakeError<TransportError>(TransportFailure::kConnect, "connection refused");
  HttpResponse streamed = Answer(500, "");
  streamed.body_streamed = true;
  struct Case {
    const char* name;
    Result<HttpResponse> answer;
    bool with_decoder;
    const char* error;
  };
  // The streamed 500 gets the body-not-kept message instead of an ErrorResponse, and the
  // transport's error text comes back unchanged.
  const Case kCases[] = {
      {"non-2xx", Answer(400, R"({"errorCode":"BXNIM0407E"})"), true,
       R"(Error response from server. Status code: 400; message: {"errorCode":"BXNIM0407E"})"},
      {"non-2xx without decoder", Answer(301, ""), false, "Error response from server. Status code: 301; message: "},
      {"body not kept", streamed, false, "Error reading response: the body was not kept"},
      {"empty success body", Answer(200, ""), true, "empty response body"},
      {"decoder error", Answer(200, "not json"), true, "bad token document"},
      {"transport error", transport_error, true, "connection refused"},
  };
  for (const Case& c : kCases) {
    // Each case gets a fresh transport and client, so queued answers never carry over between
    // cases.
    SCOPED_TRACE(c.name);
    FakeTransport http;
    http.Queue(c.answer);
    Client client(http);
    ResultDecoder decoder = nullptr;
    // The decoder fails for any body, so it decides the outcome only in the "decoder error" case;
    // every other case fails before the decoder is reached.
    if (c.with_decoder) decoder = [](std::string_view) { return Status(Errorf("bad token document")); };
    Result<HttpResponse> response = client.Do(PostRequest("https://h/"), decoder);
    ASSERT_FALSE(response.ok());
    EXPECT_EQ(response.error().Text(), c.error);
  }

  FakeTransport http;
  http.Queue(Answer(404, "missing"));
  Client client(http);
  Result<HttpResponse> response = client.Do(GetRequest("https://h/"));
  ASSERT_FALSE(response.ok());
  // ErrorResponse keeps the status and the raw body as fields, reached through As.
  const auto* error_response = response.error().As<ErrorResponse>();
  ASSERT_NE(error_response, nullptr);
  EXPECT_EQ(error_response->StatusCode, 404);
  EXPECT_EQ(error_response->Message, "missing");

  FakeTransport empty;
  // The two queued answers are consumed in call order: the same empty 201 succeeds without a
  // decoder and fails with EmptyResponseBodyError once a decoder is given.
  empty.Queue(Answer(201, "")).Queue(Answer(201, ""));
  Client empty_client(empty);
  EXPECT_TRUE(empty_client.Do(GetRequest("https://h/")).ok());
  EXPECT_TRUE(empty_client.Do(GetRequest("https://h/"), [](std::string_view) { return Status(); })
                  .error()
                  .Is<EmptyResponseBodyError>());

  FakeTransport failing;
  failing.Queue(transport_error);
  Client failing_client(failing);
  // The transport's failure kind passes through Do untouched, not only its text.
  EXPECT_EQ(failing_client.Do(GetRequest("https://h/")).error().As<TransportError>()->failure(),
            TransportFailure::kConnect);
}

TEST(ClientTest, BuildErrorsSendNothing) {
  FakeTransport http;
  Client client(http);
  // "%zz" is not a valid escape, so Build fails; nothing is queued and requests stays empty,
  // showing RoundTrip was never reached.
  Result<HttpResponse> response = client.Do(GetRequest("https://h/%zz").Query("a", "b"));
  ASSERT_FALSE(response.ok());
  EXPECT_EQ(response.error().Text(), "parse \"https://h/%zz\": invalid URL escape \"%zz\"");
  EXPECT_TRUE(http.requests.empty());
}

}  // namespace
}  // namespace kit::rest
