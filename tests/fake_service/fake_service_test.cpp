// Tests of the fake Wendrel service: stubs and the request log, the 401 helpers, stalls, the
// stateful service's paging, provisioning flow, tokens and errors, the HTTPS listener, and the
// fake-wendrel program.
#include "fake_service/fake_service.hpp"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <future>

#include "support/host_config.hpp"
#include "support/process_runner.hpp"
#include "support/temp_dir.hpp"

namespace wd::fake {
namespace {

using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Result of one raw exchange; a status of 0 with an empty body means that no usable answer came
// back, whether the socket, connect or send failed or no blank line ending the head was read.
struct RawResponse {
  int status = 0;
  std::string body;
};

// Send request_bytes as they are over a new connection and read the answer to the end. The
// requests say "Connection: close", so the fake closes the connection after answering.
RawResponse Exchange(int port, const std::string& request_bytes) {
  RawResponse response;
  // On socket failure the default RawResponse with status 0 is returned, so the test's status
  // check fails rather than the test crashing.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return response;
  // A 10-second receive timeout bounds the read loop below, so a server that never closes the
  // connection ends the test instead of hanging it.
  timeval timeout{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  // The fake listens on the loopback address, so only the port varies between runs.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string received;
  // The whole request must go out in one send; a short send skips the read and yields status 0.
  // MSG_NOSIGNAL stops a connection closed by the peer from raising SIGPIPE and killing the test
  // process.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::send(fd, request_bytes.data(), request_bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request_bytes.size())) {
    char buffer[4096];
    // Reads until recv returns 0 when the server closes or -1 on error or timeout, appending only
    // the bytes actually received.
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) received.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  // The head ends at the first blank line; everything after it is the body.
  const size_t head_end = received.find("\r\n\r\n");
  // At least 12 bytes are needed so that the status code at offsets 9 to 11 of "HTTP/1.1 NNN" is
  // complete; for example "HTTP/1.1 599 ..." gives "599".
  if (received.size() < 12 || head_end == std::string::npos) return response;
  response.status = std::atoi(received.substr(9, 3).c_str());
  // The body is taken as raw bytes with no transfer decoding, which is what the exact body
  // comparisons in the tests check against.
  response.body = received.substr(head_end + 4);
  return response;
}

// Builds the expected log entry in the field order of RecordedRequest. The body defaults to empty
// and matched to true because most expected requests were answered by a stub.
RecordedRequest Expected(std::string method, std::string path, std::string raw_query, NameValues query,
                         NameValues headers, std::string body = "", bool matched = true) {
  return RecordedRequest{std::move(method), std::move(path), std::move(raw_query), std::move(query),
                         std::move(headers),  std::move(body), matched};
}

// Once-only stubs for the same method and path are used in the order they were added. A pattern
// stub with Times::kRepeat answers any number of requests. A request that no stub answers gets
// status 599 with a "no stub for" message.
TEST(ScriptedFakeTest, AnswersStubsInOrderAndRecordsRequestsAsSent) {
  FakeService fake;
  ASSERT_TRUE(fake.Start(Mode::kScripted));
  // These two stubs answer the first and second GET; the third GET finds none left and gets 599.
  fake.Stub("GET", "/v1/gateways", JsonAnswer(200, {{"gateways", json::array()}}));
  fake.Stub("GET", "/v1/gateways", WderrorAnswer(500, "internal_error", "boom"));
  // In the expectations, "*" matches "g2" and the still-encoded "a%2Fb", but not "g2/x", which has
  // one more segment.
  fake.StubPattern("DELETE", "/v1/gateways/*", Answer{204, {}, "", {}}, Times::kRepeat);
  // No request ever hits this stub, so Verify reports it at the end.
  fake.Stub("POST", "/v1/gateways", JsonAnswer(201, json::object()));
  // The recorded headers include Host, so the requests send the same value the expectations use.
  const std::string host = "Host: " + fake.EndpointHost() + "\r\n";

  // Each exchange runs to completion on its own connection before the next starts, so the log
  // order is the order of this array.
  const RawResponse answers[] = {
      Exchange(fake.Port(), "GET /v1/gateways?limit=0&version=2019-12-18 HTTP/1.1\r\n" + host +
                                "Accept-Language: en-US\r\nConnection: close\r\nAccept-Language: en\r\n\r\n"),
      Exchange(fake.Port(), "GET /v1/gateways?start=a%2Bb+c&version=2019-12-18&flag HTTP/1.1\r\n" + host +
                                "Connection: close\r\n\r\n"),
      Exchange(fake.Port(), "GET /v1/gateways HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n"),
      Exchange(fake.Port(), "DELETE /v1/gateways/a%2Fb HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n"),
      Exchange(fake.Port(), "DELETE /v1/gateways/g2 HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n"),
      Exchange(fake.Port(), "DELETE /v1/gateways/g2/x HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n"),
      Exchange(fake.Port(), "PATCH /v1/gateways/g1 HTTP/1.1\r\n" + host +
                                "Connection: close\r\nContent-Type: application/json\r\nContent-Length: 15\r\n\r\n"
                                "{\"name\":\"new\"}\n"),
  };
  // Indexed in step with answers: the first element is the status and the second is the exact
  // body.
  const std::pair<int, std::string> expected_answers[] = {
      {200, R"({"gateways":[]})"},
      {500, R"({"errors":[{"code":"internal_error","message":"boom"}],"trace":"fake-trace"})"},
      {599, "no stub for GET /v1/gateways"},
      {204, ""},
      {204, ""},
      {599, "no stub for DELETE /v1/gateways/g2/x"},
      {599, "no stub for PATCH /v1/gateways/g1"},
  };
  for (size_t i = 0; i < std::size(answers); ++i) {
    // Tags any failure with the exchange index, because one loop checks all seven exchanges.
    SCOPED_TRACE(i);
    EXPECT_EQ(answers[i].status, expected_answers[i].first);
    EXPECT_EQ(answers[i].body, expected_answers[i].second);
  }

  const std::string host_value = fake.EndpointHost();
  // The recorded headers come back in name order, with repeated names such as Accept-Language kept
  // in the order sent. The path stays percent-encoded ("a%2Fb"), and raw_query is kept as sent.
  // The parsed query decodes "%2B" to "+" and "+" to a space, and gives a bare "flag" an empty
  // value.
  EXPECT_THAT(
      fake.Requests(),
      ElementsAre(Expected("GET", "/v1/gateways", "limit=0&version=2019-12-18",
                           {{"limit", "0"}, {"version", "2019-12-18"}},
                           {{"Accept-Language", "en-US"}, {"Accept-Language", "en"}, {"Connection", "close"},
                            {"Host", host_value}}),
                  Expected("GET", "/v1/gateways", "start=a%2Bb+c&version=2019-12-18&flag",
                           {{"start", "a+b c"}, {"version", "2019-12-18"}, {"flag", ""}},
                           {{"Connection", "close"}, {"Host", host_value}}),
                  Expected("GET", "/v1/gateways", "", {}, {{"Connection", "close"}, {"Host", host_value}}, "", false),
                  Expected("DELETE", "/v1/gateways/a%2Fb", "", {}, {{"Connection", "close"}, {"Host", host_value}}),
                  Expected("DELETE", "/v1/gateways/g2", "", {}, {{"Connection", "close"}, {"Host", host_value}}),
                  Expected("DELETE", "/v1/gateways/g2/x", "", {}, {{"Connection", "close"}, {"Host", host_value}}, "",
                           false),
                  Expected("PATCH", "/v1/gateways/g1", "", {},
                           {{"Connection", "close"},
                            {"Content-Length", "15"},
                            {"Content-Type", "application/json"},
                            {"Host", host_value}},
                           "{\"name\":\"new\"}\n", false)));
  // Verify names only stubs that were never used, here the POST. The used once-only stubs and the
  // repeating DELETE pattern are absent.
  EXPECT_THAT(fake.Verify(), ElementsAre("POST /v1/gateways"));
}

// The HTTP library would parse a multipart body into fields and keep no bytes; tests of the upload
// need the bytes exactly as the client sent them.
TEST(ScriptedFakeTest, RecordsMultipartBodiesByteForByte) {
  // The raw exchange sends the Content-Length header itself, so the body's exact byte count, NUL
  // included, reaches the fake unchanged.
  FakeService fake;
  ASSERT_TRUE(fake.Start(Mode::kScripted));
  fake.Stub("PUT", "/v1/gateways/g1/completion_notices", Answer{201, {}, "", {}});
  const std::string content_type = "multipart/form-data; boundary=XyZ";
  // The content holds a NUL byte, a CRLF and a near-boundary, which a parse and re-encode would upset.
  const std::string body =
      "--XyZ\r\nContent-Disposition: form-data; name=\"upload\"; filename=\"completion_notice.pdf\"\r\n"
      "Content-Type: application/octet-stream\r\n\r\n" +
      std::string("%PDF\0\r\n--Xy", 11) + "\r\n--XyZ--\r\n";
  const RawResponse answer =
      Exchange(fake.Port(), "PUT /v1/gateways/g1/completion_notices HTTP/1.1\r\nHost: h\r\nConnection: close\r\n"
                            "Content-Type: " + content_type + "\r\nContent-Length: " + std::to_string(body.size()) +
                                "\r\n\r\n" + body);
  EXPECT_EQ(answer.status, 201);
  ASSERT_EQ(fake.Requests().size(), 1u);
  const RecordedRequest request = fake.Requests()[0];
  // The logged body must match the sent bytes exactly, boundaries and all.
  EXPECT_EQ(request.body, body);
  // The header lookup ignores case: a lowercase name finds the "Content-Type" header that was
  // sent.
  EXPECT_EQ(request.Header("content-type"), content_type);
  EXPECT_THAT(fake.Verify(), IsEmpty());
}

// StubUnauthorizedOnce queues one 401 ahead of the stub added after it, so two identical GETs get
// first the 401 and then the JSON answer.
TEST(ScriptedFakeTest, UnauthorizedOnceThenTheNextStub) {
  FakeService fake;
  ASSERT_TRUE(fake.Start(Mode::kScripted));
  fake.StubUnauthorizedOnce("GET", "/v1/gateways/g1");
  fake.Stub("GET", "/v1/gateways/g1", JsonAnswer(200, {{"id", "g1"}}));
  httplib::Client client(fake.BaseURL());
  auto first = client.Get("/v1/gateways/g1");
  auto second = client.Get("/v1/gateways/g1");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->status, 401);
  // The 401 is an error document naming the Authorization header as its target. The bodies are
  // compared as parsed JSON, so key order and spacing do not matter.
  EXPECT_EQ(json::parse(first->body),
            json::parse(R"({"errors":[{"code":"not_authorized","message":"The access token is missing, invalid or expired.",
                            "target":{"name":"Authorization","type":"header"}}],"trace":"fake-trace"})"));
  EXPECT_EQ(second->status, 200);
  EXPECT_EQ(second->body, R"({"id":"g1"})");
  // An empty Verify shows that both the 401 stub and the JSON stub were used.
  EXPECT_THAT(fake.Verify(), IsEmpty());
}

// A stalled request is held by the fake. Stop releases it with its normal answer instead of
// leaving the client waiting out the stall.
TEST(ScriptedFakeTest, StopCutsAStalledAnswerShort) {
  FakeService fake;
  ASSERT_TRUE(fake.Start(Mode::kScripted));
  fake.Stub("GET", "/v1/gateways", JsonAnswer(200, json::object()));
  fake.StallRequests(std::chrono::minutes(10));
  auto pending = std::async(std::launch::async, [url = fake.BaseURL()] {
    httplib::Client client(url);
    // The client's read timeout is as long as the stall, so only Stop, not the client giving up,
    // can end the wait.
    client.set_read_timeout(std::chrono::minutes(10));
    auto result = client.Get("/v1/gateways");
    return result ? result->status : -1;
  });
  // Wait (boundedly) until the request is being held.
  for (int i = 0; i < 1000 && fake.Requests().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(fake.Requests().size(), 1u);
  fake.Stop();
  // get() blocks until the async client has its answer. A 200 shows that Stop answered the held
  // request rather than dropping it.
  EXPECT_EQ(pending.get(), 200);
}

// Each test gets a stateful fake and a client whose default headers carry the fake's current
// access token.
class StatefulFakeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // ASSERT in SetUp ends the test before the client is built if the fake cannot start.
    ASSERT_TRUE(fake_.Start(Mode::kStateful));
    client_ = std::make_unique<httplib::Client>(fake_.BaseURL());
    Authorize(fake_.Wendrel().AccessToken());
  }
  void Authorize(const std::string& access_token) {
    // set_default_headers replaces the whole default set, so calling this again swaps the token
    // rather than adding a second Authorization header.
    client_->set_default_headers({{"Authorization", "Bearer " + access_token}});
  }
  // Return {status, body as JSON, or the raw body as a JSON string when it is no JSON}.
  std::pair<int, json> Call(const std::string& method, const std::string& path, const std::string& body = "") {
    // Any method not named here falls through to PUT; POST, PATCH and PUT send the body as JSON.
    httplib::Result result = method == "GET"      ? client_->Get(path)
                             : method == "POST"   ? client_->Post(path, body, "application/json")
                             : method == "PATCH"  ? client_->Patch(path, body, "application/json")
                             : method == "DELETE" ? client_->Delete(path)
                                                  : client_->Put(path, body, "application/json");
    // -1 with null marks a request that got no response at all.
    if (!result) return {-1, nullptr};
    // Parsing with exceptions off marks bad input as discarded instead of throwing. An empty 204
    // body therefore becomes the JSON string "", as the delete checks expect.
    json doc = json::parse(result->body, nullptr, false);
    return {result->status, doc.is_discarded() ? json(result->body) : doc};
  }

  FakeService fake_;
  std::unique_ptr<httplib::Client> client_;
};

TEST_F(StatefulFakeTest, PagesListsWithNextLinks) {
  // Gateways added in turn get IDs ending 000000000001, 000000000002 and so on, and a fixed
  // created_at.
  for (const char* name : {"a", "b", "c"}) fake_.Wendrel().AddGateway({{"name", name}});
  const std::string base = fake_.BaseURL() + "/v1/gateways";
  // Appends one digit to eleven zeros, so it builds the expected IDs only for n from 1 to 9.
  auto gw = [](int n, const char* name) {
    return json{{"created_at", "2019-12-18T10:20:30.000Z"},
                {"id", "7b1c6fa0-3d2e-4c5b-9a8f-00000000000" + std::to_string(n)},
                {"name", name}};
  };
  // A limit of 0 falls back to the default page size of 2. The next link's start token is the ID
  // of the first gateway on the following page. The first and next hrefs drop version but keep the
  // limit, and a page that reaches the end has no next link.
  const struct {
    const char* name;
    std::string query;
    json expected;
  } cases[] = {
      {"first page with the default size",
       "version=1&limit=0",
       {{"first", {{"href", base + "?limit=2"}}},
        {"gateways", {gw(1, "a"), gw(2, "b")}},
        {"limit", 2},
        {"next", {{"href", base + "?start=7b1c6fa0-3d2e-4c5b-9a8f-000000000003&limit=2"}}},
        {"total_count", 3}}},
      {"last page from the next link's token",
       "version=1&start=7b1c6fa0-3d2e-4c5b-9a8f-000000000003&limit=2",
       {{"first", {{"href", base + "?limit=2"}}}, {"gateways", {gw(3, "c")}}, {"limit", 2}, {"total_count", 3}}},
      {"a limit that covers all",
       "version=1&limit=5",
       {{"first", {{"href", base + "?limit=5"}}},
        {"gateways", {gw(1, "a"), gw(2, "b"), gw(3, "c")}},
        {"limit", 5},
        {"total_count", 3}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Status and body are compared as one pair, so a mismatch shows both together.
    EXPECT_EQ(Call("GET", "/v1/gateways?" + c.query), std::make_pair(200, c.expected));
  }
}

TEST_F(StatefulFakeTest, ListsOfferingsLocationsAndRouters) {
  const std::string base = fake_.BaseURL() + "/v1";
  // Speed IDs join the lowercased offering type and the link speed. Because a limit of 10 covers
  // all three speeds, the page has no next link.
  EXPECT_EQ(Call("GET", "/v1/offering_types/DEDICATED_HOSTING/speeds?version=1&limit=10"),
            std::make_pair(200, json{{"first", {{"href", base + "/offering_types/DEDICATED_HOSTING/speeds?limit=10"}}},
                                     {"limit", 10},
                                     {"speeds",
                                      {{{"id", "dedicated_hosting-1000"}, {"link_speed", 1000}},
                                       {{"id", "dedicated_hosting-2000"}, {"link_speed", 2000}},
                                       {{"id", "dedicated_hosting-5000"}, {"link_speed", 5000}}}},
                                     {"total_count", 3}}));
  // With no limit given, the routers page reports the default limit of 2.
  EXPECT_EQ(Call("GET", "/v1/locations/dal09/offering_types/DEDICATED?version=1"),
            std::make_pair(200, json{{"cross_connect_routers",
                                      {{{"router_name", "xcr01.dal09"}, {"total_connections", 3}},
                                       {{"router_name", "xcr02.dal09"}, {"total_connections", 1}}}},
                                     {"first", {{"href", base + "/locations/dal09/offering_types/DEDICATED?limit=2"}}},
                                     {"limit", 2},
                                     {"total_count", 2}}));
  auto [status, page] = Call("GET", "/v1/offering_types/DEDICATED/locations?version=1");
  EXPECT_EQ(status, 200);
  EXPECT_EQ(page["locations"][0],
            json({{"billing_location", "us"},
                  {"building_colocation_owner", "Colo One"},
                  {"display_name", "Dallas 9"},
                  {"location_type", "PoP"},
                  {"market", "Dallas"},
                  {"market_geography", "N/S America"},
                  {"mzr", false},
                  {"name", "dal09"},
                  {"offering_type", "DEDICATED"},
                  {"vpc_region", "us-central"}}));
  // Location pages use the location name as the start token, here syd05 for the second page.
  EXPECT_EQ(page["next"]["href"], base + "/offering_types/DEDICATED/locations?start=syd05&limit=2");
}

// One gateway from creation to "provisioned", through the LOA and the completion notice.
TEST_F(StatefulFakeTest, WalksAGatewayThroughProvisioning) {
  // The first gateway this fake creates gets the ID ending 000000000001.
  const std::string id = "7b1c6fa0-3d2e-4c5b-9a8f-000000000001";
  const std::string path = "/v1/gateways/" + id;
  auto [status, created] = Call("POST", "/v1/gateways?version=1",
                                R"({"bgp_asn":64600,"cross_connect_router":"xcr02.dal09","global":false,
                                    "location_name":"dal09","metered":true,"name":"gw-one","resource_group":{},
                                    "speed_mbps":1000,"type":"DEDICATED"})");
  EXPECT_EQ(status, 201);
  // The answer fills in fields the request did not send, such as bgp_norv_asn, the crn built from
  // the ID, the location's display name and a resource group ID in place of the empty object sent.
  // The gateway starts in create_pending.
  EXPECT_EQ(created, json({{"bgp_asn", 64600},
                           {"bgp_norv_asn", 64999},
                           {"bgp_status", "DOWN"},
                           {"created_at", "2019-12-18T10:20:30.000Z"},
                           {"crn", "crn:v1:norvcloud:public:wendrel::a/0f3c5a9e7d2b4c61a8e0b1d2c3f4a5b6::gateway:" + id},
                           {"cross_connect_router", "xcr02.dal09"},
                           {"global", false},
                           {"id", id},
                           {"link_status", "DOWN"},
                           {"location_display_name", "Dallas 9"},
                           {"location_name", "dal09"},
                           {"metered", true},
                           {"name", "gw-one"},
                           {"operational_status", "create_pending"},
                           {"resource_group", {{"id", "5b7d4e1f-0a9c-4b3d-8e2f-1a0b9c8d7e6f"}}},
                           {"speed_mbps", 1000},
                           {"type", "DEDICATED"}}));

  // Order matters. The first read moves create_pending to loa_created, and a second read stays
  // there. Accepting the LOA by PATCH gives loa_accepted, and the next read shows
  // awaiting_completion_notice.
  const struct {
    const char* method;
    std::string path;
    std::string body;
    int status;
    const char* state;  // the gateway's state in the answer, when it is a gateway
  } steps[] = {
      {"GET", path + "?version=1", "", 200, "loa_created"},
      {"GET", path + "?version=1", "", 200, "loa_created"},
      {"PATCH", path + "?version=1", R"({"global":true,"operational_status":"loa_accepted"})", 200, "loa_accepted"},
      {"GET", path + "?version=1", "", 200, "awaiting_completion_notice"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.method + std::string(" ") + s.path + " " + s.body);
    auto [step_status, doc] = Call(s.method, s.path, s.body);
    EXPECT_EQ(step_status, s.status);
    // value() falls back to "" when the answer has no operational_status.
    EXPECT_EQ(doc.value("operational_status", ""), s.state);
  }

  auto loa = client_->Get(path + "/loas?version=1");
  ASSERT_TRUE(loa);
  EXPECT_EQ(loa->status, 200);
  EXPECT_EQ(loa->get_header_value("Content-Type"), "application/pdf");
  // The LOA is the PDF that LoaDocument builds from the stored gateway, served as application/pdf.
  EXPECT_EQ(loa->body, StatefulWendrel::LoaDocument(*fake_.Wendrel().Gateway(id)));
  EXPECT_EQ(loa->body.substr(0, 9), "%PDF-1.4\n");

  // Before any upload there is no completion notice, so the read is a 404.
  EXPECT_EQ(Call("GET", path + "/completion_notices?version=1").first, 404);
  // The length form keeps the NUL and the 0xff byte, so the round trip below checks binary content
  // exactly.
  const std::string notice("%PDF-1.4 notice\0\xff", 17);
  // The notice is sent as multipart form data in a field named "upload", the same shape the
  // scripted multipart test records.
  auto uploaded = client_->Put(path + "/completion_notices?version=1",
                               httplib::MultipartFormDataItems{{"upload", notice, "completion_notice.pdf",
                                                                "application/octet-stream"}});
  ASSERT_TRUE(uploaded);
  EXPECT_EQ(uploaded->status, 201);
  EXPECT_EQ(uploaded->body, "");
  auto downloaded = client_->Get(path + "/completion_notices?version=1");
  ASSERT_TRUE(downloaded);
  EXPECT_EQ(downloaded->status, 200);
  EXPECT_EQ(downloaded->body, notice);
  // The upload moves the stored gateway to provisioning, and the next read then shows it
  // provisioned with its link up.
  EXPECT_EQ(fake_.Wendrel().Gateway(id)->value("operational_status", ""), "provisioning");

  auto [final_status, provisioned] = Call("GET", path + "?version=1");
  EXPECT_EQ(final_status, 200);
  EXPECT_EQ(provisioned["operational_status"], "provisioned");
  EXPECT_EQ(provisioned["link_status"], "UP");
  // A delete answers 204 with an empty body, which Call turns into json("").
  EXPECT_EQ(Call("DELETE", path + "?version=1"), std::make_pair(204, json("")));
  // Gateway returns nullopt once the gateway is gone from the store.
  EXPECT_EQ(fake_.Wendrel().Gateway(id), std::nullopt);
}

// A new virtual connection starts as pending and reads back as attached. PATCH can set both name
// and status, and deleting the connection removes it from the store kept for its gateway.
TEST_F(StatefulFakeTest, ManagesVirtualConnections) {
  const std::string gw = fake_.Wendrel().AddGateway({{"name", "g"}});
  const std::string base = "/v1/gateways/" + gw + "/virtual_connections";
  const std::string vc = "e3d2c1b0-5a4f-4e3d-8c2b-000000000001";
  // The first virtual connection gets the ID ending 000000000001 and the fixed created_at.
  EXPECT_EQ(Call("POST", base + "?version=1", R"({"name":"c1","type":"classic"})"),
            std::make_pair(201, json{{"created_at", "2019-12-18T10:20:30.000Z"},
                                     {"id", vc},
                                     {"name", "c1"},
                                     {"status", "pending"},
                                     {"type", "classic"}}));
  EXPECT_EQ(Call("GET", base + "/" + vc + "?version=1").second["status"], "attached");
  EXPECT_EQ(Call("PATCH", base + "/" + vc + "?version=1", R"({"name":"c2","status":"rejected"})").second,
            json({{"created_at", "2019-12-18T10:20:30.000Z"},
                  {"id", vc},
                  {"name", "c2"},
                  {"status", "rejected"},
                  {"type", "classic"}}));
  EXPECT_EQ(Call("GET", base + "?version=1").second["virtual_connections"].size(), 1u);
  EXPECT_EQ(Call("DELETE", base + "/" + vc + "?version=1").first, 204);
  EXPECT_THAT(fake_.Wendrel().VirtualConnections(gw), IsEmpty());
}

// The benchmark helpers: numbered gateways that page like any others, and an LOA of given bytes.
TEST_F(StatefulFakeTest, AddsNumberedGatewaysAndServesAGivenLoa) {
  // Numbered gateways get the same ID scheme as added ones (0001 to 0005), names zero-padded to
  // four digits, and a provisioned, fully filled record.
  fake_.Wendrel().AddNumberedGateways(5);
  // With a page size of 4 and a start at the fourth of five gateways, only gateways 4 and 5 are
  // left, so the page holds two and has no next link.
  fake_.Wendrel().SetPageSize(4);
  const std::string id4 = "7b1c6fa0-3d2e-4c5b-9a8f-000000000004";
  const std::string id5 = "7b1c6fa0-3d2e-4c5b-9a8f-000000000005";
  auto [status, page] = Call("GET", "/v1/gateways?version=1&start=" + id4);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(page["total_count"], 5);
  ASSERT_EQ(page["gateways"].size(), 2u);
  EXPECT_EQ(page["gateways"][0]["name"], "gateway-0004");
  EXPECT_EQ(page["gateways"][1],
            json({{"bgp_asn", 64517},
                  {"bgp_base_cidr", "169.254.0.0/16"},
                  {"bgp_cer_cidr", "169.254.0.10/30"},
                  {"bgp_norv_asn", 64999},
                  {"bgp_norv_cidr", "169.254.0.9/30"},
                  {"bgp_status", "UP"},
                  {"created_at", "2019-12-18T10:20:30.000Z"},
                  {"crn", "crn:v1:norvcloud:public:wendrel::a/0f3c5a9e7d2b4c61a8e0b1d2c3f4a5b6::gateway:" + id5},
                  {"cross_connect_router", "xcr01.fra04"},
                  {"global", false},
                  {"id", id5},
                  {"link_status", "UP"},
                  {"location_display_name", "Frankfurt 4"},
                  {"location_name", "fra04"},
                  {"metered", true},
                  {"name", "gateway-0005"},
                  {"operational_status", "provisioned"},
                  {"resource_group", {{"id", "5b7d4e1f-0a9c-4b3d-8e2f-1a0b9c8d7e6f"}}},
                  {"speed_mbps", 1000},
                  {"type", "DEDICATED"}}));
  EXPECT_FALSE(page.contains("next"));

  // The length form keeps the NUL, 0xff and CRLF bytes, so the check below shows that the LOA
  // route serves these bytes as given.
  const std::string document("%PDF-1.4 big\0\xff\r\n", 17);
  // Once set, this document is served as the LOA, here for a gateway added by AddNumberedGateways.
  fake_.Wendrel().SetLoaDocument(document);
  auto loa = client_->Get("/v1/gateways/" + id5 + "/loas?version=1");
  ASSERT_TRUE(loa);
  EXPECT_EQ(loa->status, 200);
  EXPECT_EQ(loa->body, document);
}

TEST_F(StatefulFakeTest, RefusesBadRequestsWithErrorDocuments) {
  // The gateway named "taken" is provisioned, so it serves both the name conflict and the LOA
  // decision in the wrong state.
  const std::string gw = fake_.Wendrel().AddGateway({{"name", "taken"}, {"operational_status", "provisioned"}});
  const std::string valid_create =
      R"({"bgp_asn":1,"location_name":"dal09","name":"%s","speed_mbps":1000,"type":"DEDICATED"})";
  // Fills the name into a create body that is otherwise valid, so each case fails on the name
  // alone; create("") shows that an empty name counts as missing.
  auto create = [&](const std::string& name) {
    std::string body = valid_create;
    return body.replace(body.find("%s"), 2, name);
  };
  // Builds the error document; target and type default to empty for errors about the whole
  // request.
  auto error = [](const char* code, const std::string& message, const char* target = "", const char* type = "") {
    return WderrorDocument(code, message, target, type);
  };
  const struct {
    const char* name;
    const char* method;
    std::string path;
    std::string body;
    int status;
    json expected;
  } cases[] = {
      {"unknown gateway", "GET", "/v1/gateways/nope?version=1", "", 404,
       error("not_found", "Gateway nope not found.", "id", "parameter")},
      {"unknown gateway, percent-encoded", "GET", "/v1/gateways/a%2Fb?version=1", "", 404,
       error("not_found", "Gateway a/b not found.", "id", "parameter")},
      {"no version", "GET", "/v1/gateways", "", 400,
       error("missing_version", "The version query parameter is required.", "version", "parameter")},
      {"limit out of range", "GET", "/v1/gateways?version=1&limit=101", "", 400,
       error("invalid_value", "limit must be a number from 0 to 100.", "limit", "parameter")},
      {"unknown start token", "GET", "/v1/gateways?version=1&start=zz", "", 400,
       error("invalid_value", "The start token zz is not valid.", "start", "parameter")},
      {"unknown offering type", "GET", "/v1/offering_types/SHARED/speeds?version=1", "", 404,
       error("not_found", "Offering type SHARED not found.", "offering_type", "parameter")},
      {"location without the offering", "GET", "/v1/locations/syd05/offering_types/DEDICATED_HOSTING?version=1", "",
       404, error("not_found", "Location syd05 does not offer DEDICATED_HOSTING.", "name", "parameter")},
      {"create without a name", "POST", "/v1/gateways?version=1", create(""), 400,
       error("missing_field", "name is required.", "name", "field")},
      {"create with a taken name", "POST", "/v1/gateways?version=1", create("taken"), 409,
       error("conflict", "A gateway named taken already exists.", "name", "field")},
      {"create with a wrong type", "POST", "/v1/gateways?version=1", R"({"name":7})", 400,
       error("invalid_field", "name must be a string.", "name", "field")},
      {"create with a body that is no object", "POST", "/v1/gateways?version=1", "[1]", 400,
       error("invalid_body", "The request body must be a JSON object.")},
      {"accept an LOA in the wrong state", "PATCH", "/v1/gateways/" + gw + "?version=1",
       R"({"global":false,"operational_status":"loa_accepted"})", 400,
       error("invalid_state", "The gateway is not waiting for a decision on its LOA.", "operational_status", "field")},
      {"unknown route", "GET", "/v2/gateways?version=1", "", 404, error("not_found", "No resource at /v2/gateways.")},
  };
  // Each case checks status and error body together, named by its trace.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Call(c.method, c.path, c.body), std::make_pair(c.status, c.expected));
  }
}

TEST_F(StatefulFakeTest, RequiresTheCurrentTokenAndRefreshesIt) {
  // The fake's first access token equals MakeAccessToken for a default TokenIdentity with index 0,
  // and the first refresh issues the one with index 1.
  const testing::TokenIdentity identity;
  const std::string first_access = testing::MakeAccessToken(identity, 0);
  const std::string second_access = testing::MakeAccessToken(identity, 1);
  EXPECT_EQ(fake_.Wendrel().AccessToken(), first_access);
  // Refreshes use a form-encoded POST; the answer is parsed without exceptions, and -1 marks no
  // response.
  auto refresh = [&](const std::string& token) {
    auto result = client_->Post("/identity/token",
                                "grant_type=refresh_token&refresh_token=" + token + "&response_type=cloud_iam",
                                "application/x-www-form-urlencoded");
    return result ? std::make_pair(result->status, json::parse(result->body, nullptr, false))
                  : std::make_pair(-1, json());
  };
  const json invalid_token = {
      {"errorCode", "HVNIM0407E"}, {"errorMessage", "Provided refresh token is invalid."}, {"errorDetails", ""}};

  // Order matters. After expiry the old access token gets 401, and it stays refused after a
  // refresh until the client switches to the new token.
  EXPECT_EQ(Call("GET", "/v1/gateways?version=1").first, 200);
  fake_.Wendrel().ExpireAccessToken();
  EXPECT_EQ(Call("GET", "/v1/gateways?version=1").first, 401);
  EXPECT_EQ(refresh("wrong"), std::make_pair(400, invalid_token));
  // A valid refresh returns the next access token and rotates the refresh token from
  // fake-refresh-0 to fake-refresh-1.
  EXPECT_EQ(refresh("fake-refresh-0"), std::make_pair(200, json{{"access_token", second_access},
                                                                {"expiration", 1576668030},
                                                                {"expires_in", 3600},
                                                                {"ims_user_id", 2468013},
                                                                {"refresh_token", "fake-refresh-1"},
                                                                {"scope", "openid"},
                                                                {"token_type", "Bearer"}}));
  EXPECT_EQ(Call("GET", "/v1/gateways?version=1").first, 401);  // still the old token
  Authorize(second_access);
  EXPECT_EQ(Call("GET", "/v1/gateways?version=1").first, 200);
  // The refresh token just used is now refused, so each refresh token works once.
  EXPECT_EQ(refresh("fake-refresh-0"), std::make_pair(400, invalid_token));

  // FailTokenRefresh makes the next refresh fail with the given status and codes, and the
  // requirements object is added to the error document.
  fake_.Wendrel().FailTokenRefresh({400, "HVNIM0400E", "External failure.", "", "BXNIM0514E", "Account locked."});
  EXPECT_EQ(refresh("fake-refresh-1"),
            std::make_pair(400, json{{"errorCode", "HVNIM0400E"},
                                     {"errorMessage", "External failure."},
                                     {"errorDetails", ""},
                                     {"requirements", {{"code", "BXNIM0514E"}, {"error", "Account locked."}}}}));
  // The count is 1 after one successful refresh and four refused ones, so refusals are not
  // counted.
  EXPECT_EQ(fake_.Wendrel().RefreshCount(), 1);
}

TEST_F(StatefulFakeTest, AnswerNextWith401RefusesOneRequestOnly) {
  // The forced 401 applies to the next request only; the following one is authorized as usual.
  fake_.AnswerNextWith401();
  EXPECT_EQ(Call("GET", "/v1/gateways?version=1").first, 401);
  EXPECT_EQ(Call("GET", "/v1/gateways?version=1").first, 200);
}

TEST(HttpsFakeTest, ServesTlsWithACertificateFor127001) {
  testing::TempDir dir;
  FakeService fake;
  // In HTTPS mode the fake creates its own certificate, which CertificatePem returns, and BaseURL
  // switches to the https scheme.
  ASSERT_TRUE(fake.Start(Mode::kScripted, Scheme::kHttps));
  fake.Stub("GET", "/v1/ping", JsonAnswer(200, {{"ok", true}}), Times::kRepeat);
  // The fake's certificate is written out as a CA file; empty.pem is never written, so the third
  // case trusts nothing.
  ASSERT_TRUE(testing::WriteFile(dir / "ca.pem", fake.CertificatePem()));
  EXPECT_EQ(fake.BaseURL(), "https://" + fake.EndpointHost());

  const struct {
    const char* name;
    bool verify;
    bool trust;
    int status;  // -1: the handshake fails
  } cases[] = {
      {"verification off", false, false, 200},
      {"verified against the certificate", true, true, 200},
      {"verified against nothing", true, false, -1},
  };
  // A fresh client per case keeps one case's TLS settings and connection out of the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    httplib::SSLClient client("127.0.0.1", fake.Port());
    client.enable_server_certificate_verification(c.verify);
    // c_str() points into a temporary path that lives until the end of this statement, long enough
    // for the call.
    client.set_ca_cert_path(c.trust ? (dir / "ca.pem").c_str() : (dir / "empty.pem").c_str());
    auto result = client.Get("/v1/ping");
    // No result means the handshake or request failed, counted as -1.
    EXPECT_EQ(result ? result->status : -1, c.status);
  }
}

class FakeWendrelProgramTest : public ::testing::Test {
 protected:
  static std::string Program() {
    // The program's path comes from FAKE_WENDREL_BINARY; when it is unset, each test in this
    // fixture is skipped rather than failed.
    const char* path = std::getenv("FAKE_WENDREL_BINARY");
    return path == nullptr ? "" : path;
  }
  void SetUp() override {
    if (Program().empty()) GTEST_SKIP() << "FAKE_WENDREL_BINARY is not set";
  }
};

// With a pipe as standard input that closes at once, the program starts, reports and stops.
TEST_F(FakeWendrelProgramTest, WritesPortAndHostConfigurationThenStopsAtEndOfInput) {
  testing::TempDir dir;
  testing::RunOptions options;
  options.program = Program();
  options.args = {"--port-file", (dir / "port").string(), "--config-dir", (dir / "config").string()};
  // An empty stdin_text gives the program an input that ends at once, which makes it stop right
  // after starting.
  options.stdin_text = "";
  const testing::RunResult result = RunProcess(options);
  // The port file is read after the program has exited, so it must already have been written.
  const std::optional<std::string> port_text = testing::ReadFile(dir / "port");
  ASSERT_TRUE(port_text.has_value());
  // Drops the last character, and the next check confirms that character was the one trailing
  // newline.
  const std::string port = port_text->substr(0, port_text->size() - 1);
  EXPECT_EQ(*port_text, port + "\n");
  // The expected result is exit code 0, stdout with the listening and stopped lines for that port,
  // and empty stderr.
  EXPECT_EQ(result, (testing::RunResult{0,
                                        "fake-wendrel listening on http://127.0.0.1:" + port +
                                            "\nfake-wendrel stopped\n",
                                        "", false}));
  testing::HostLogin login;
  login.iam_endpoint = "http://127.0.0.1:" + port;
  // The host configuration written to config.json must equal HostConfigJson for a login whose IAM
  // endpoint is the fake's URL, dumped with an indent of 2.
  EXPECT_EQ(testing::ReadFile(dir / "config" / "config.json"), testing::HostConfigJson(login).dump(2));
}

TEST_F(FakeWendrelProgramTest, RejectsBadArguments) {
  const std::string usage =
      "usage: fake-wendrel --port-file PATH [--https [--cert-dir DIR]] [--config-dir DIR] [--empty]\n"
      "                    [--gateways N] [--page-size N] [--loa-file PATH]\n";
  // Usage errors exit with 2 and print the usage after the message. An unreadable LOA file exits
  // with 1 and prints no usage.
  const struct {
    const char* name;
    std::vector<std::string> args;
    testing::RunResult expected;
  } cases[] = {
      {"no port file", {}, {2, "", "fake-wendrel: --port-file is required\n" + usage, false}},
      {"unknown option", {"--port-file", "p", "--fast"}, {2, "", "fake-wendrel: bad argument --fast\n" + usage, false}},
      {"missing value", {"--port-file"}, {2, "", "fake-wendrel: bad argument --port-file\n" + usage, false}},
      {"count not a number", {"--port-file", "p", "--gateways", "12x"},
       {2, "", "fake-wendrel: bad argument --gateways\n" + usage, false}},
      {"page size out of range", {"--port-file", "p", "--page-size", "101"},
       {2, "", "fake-wendrel: bad argument --page-size\n" + usage, false}},
      {"unreadable LOA file", {"--port-file", "p", "--loa-file", "/nonexistent/loa.pdf"},
       {1, "", "fake-wendrel: cannot read /nonexistent/loa.pdf\n", false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Options are built fresh for each case, so only the case's arguments differ between runs.
    testing::RunOptions options;
    options.program = Program();
    options.args = c.args;
    EXPECT_EQ(RunProcess(options), c.expected);
  }
}

}  // namespace
}  // namespace wd::fake
