// Tests of the sixteen operations: the whole request each one sends, the records it returns, the
// errors of its declared and undeclared statuses, the multipart upload and streamed downloads.
#include "api/operations.hpp"

#include <fstream>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>

#include "support/api_harness.hpp"
#include "support/recording_sink.hpp"
#include "support/temp_dir.hpp"

namespace wd::api {
namespace {

using testing::Harness;
using testing::RecordingSink;
using testing::ServiceHeaders;

// Sent as the "version" query in most cases below; the upload test writes the same value out in
// its expected URL, so a change here must be made there too.
constexpr char kVersion[] = "2019-12-18";
constexpr char kBase[] = "https://api.example/v1";

// The client over one harness, as a command would make it.
APIClient ClientOf(Harness& h) { return NewClient(h.context, h.deps(), "api.example/v1"); }

// Turns a result of any type into a Status, so calls with different result types fit the one
// Operation function type the case tables use. A failed result gives its error; a successful one
// gives a default Status, which the tables expect to be ok.
template <typename T>
kit::Status StatusOf(const kit::Result<T>& result) {
  if (!result.ok()) return result.error();
  return {};
}

using Operation = std::function<kit::Status(APIClient&)>;

// Records whose path members do not match their row are refused when Call is compiled for them.
constexpr Endpoint kTwoPlaceholders{"Test", Method::kGet, "/gateways/{gateway_id}/things/{id}", 200, {404}};
// This record fills its row. The path has two placeholders, and ForEachPathMember visits GatewayID
// then ID, each matching one, so members, filled and placeholders all come to 2.
struct MatchingParams {
  static constexpr const Endpoint& kEndpoint = kTwoPlaceholders;
  using Result = NoContent;
  std::string GatewayID;
  std::string ID;
  std::string Version;
};
// Without ID, only one member is checked against two placeholders. FillsItsPath counts 1 member, 1
// filled and 2 placeholders, and returns false.
struct MissingIDParams {
  static constexpr const Endpoint& kEndpoint = kTwoPlaceholders;
  using Result = NoContent;
  std::string GatewayID;
  std::string Version;
};
// Name matches no placeholder of this path, so FillsItsPath counts 3 members, 2 filled and 2
// placeholders. The member count alone makes it false.
struct ExtraNameParams {
  static constexpr const Endpoint& kEndpoint = kTwoPlaceholders;
  using Result = NoContent;
  std::string GatewayID;
  std::string ID;
  std::string Name;
  std::string Version;
};
// These are checked at compile time only. None of these records is passed to Call, whose own
// static_assert would stop the build for the two that fail.
static_assert(FillsItsPath<MatchingParams>());
static_assert(!FillsItsPath<MissingIDParams>());
static_assert(!FillsItsPath<ExtraNameParams>());

// Covers fifteen operations; the upload has its own tests. Each case gets a fresh harness with one
// canned answer and must send exactly one request whose method, URL, headers and body all match.
TEST(OperationsTest, EachOperationSendsItsRequest) {
  struct Case {
    const char* name;
    Operation call;
    int answer_status;
    std::string method;
    std::string url;
    std::string body;
  };
  // Sets every field of a creation. The expected body lists its keys in alphabetical order and
  // adds "global":false, though Global is never set here.
  PostGatewaysBody full_gateway;
  full_gateway.BgpAsn = 64999;
  full_gateway.BgpBaseCidr = "169.254.0.0/16";
  full_gateway.LocationName = "dal09";
  full_gateway.Metered = true;
  full_gateway.Name = "gw";
  full_gateway.ResourceGroup = PostGatewaysParamsBodyResourceGroup{"56969d6043e9465c883cb9f7363e78e8"};
  full_gateway.SpeedMbps = 1000;
  full_gateway.Type = "DEDICATED";
  // With only Name set, the expected creation body still has "global" and "metered" as false,
  // while every other unset member is left out.
  PostGatewaysBody named_gateway;
  named_gateway.Name = "gw";
  // The update body keeps "global":false but, unlike a creation body, has no "metered".
  PatchGatewaysIDBody rename;
  rename.Name = "new";
  PostGatewaysGatewayIDVirtualConnectionsBody classic;
  classic.Name = "vc";
  classic.Type = "classic";
  PatchGatewaysGatewayIDVirtualConnectionsIDBody attach;
  attach.Status = "attached";

  // Appended last in each expected URL, after limit and start, which is the order in which Call
  // adds its query members.
  const std::string v = std::string("version=") + kVersion;
  // Points to note among the cases: a limit of 0 is still sent, while an empty start is dropped.
  // With no version the "version" query is absent. A query value encodes a space as "+" and a
  // slash as "%2F", while a path value is encoded as one segment, so "a/b?c" becomes "a%2Fb%3Fc".
  const Case kCases[] = {
      {"GetGateways with limit 0 and an empty start",
       [](APIClient& c) { return StatusOf(Call(c, GetGatewaysParams{.Limit = 0, .Start = "", .Version = kVersion})); },
       200, "GET", std::string(kBase) + "/gateways?limit=0&" + v, ""},
      {"GetGateways with a start and no version",
       [](APIClient& c) { return StatusOf(Call(c, GetGatewaysParams{.Start = "tok en/1"})); }, 200, "GET",
       std::string(kBase) + "/gateways?start=tok+en%2F1", ""},
      {"GetGatewaysID encodes the identifier as one segment",
       [](APIClient& c) { return StatusOf(Call(c, GetGatewaysIDParams{.ID = "a/b?c", .Version = kVersion})); }, 200,
       "GET", std::string(kBase) + "/gateways/a%2Fb%3Fc?" + v, ""},
      {"PostGateways with a resource group",
       [&](APIClient& c) { return StatusOf(Call(c, PostGatewaysParams{.Body = full_gateway, .Version = kVersion})); },
       201, "POST", std::string(kBase) + "/gateways?" + v,
       R"({"bgp_asn":64999,"bgp_base_cidr":"169.254.0.0/16","global":false,"location_name":"dal09",)"
       R"("metered":true,"name":"gw","resource_group":{"id":"56969d6043e9465c883cb9f7363e78e8"},)"
       R"("speed_mbps":1000,"type":"DEDICATED"})"},
      {"PostGateways without a resource group",
       [&](APIClient& c) { return StatusOf(Call(c, PostGatewaysParams{.Body = named_gateway, .Version = kVersion})); },
       201, "POST", std::string(kBase) + "/gateways?" + v, R"({"global":false,"metered":false,"name":"gw"})"},
      {"PatchGatewaysID with a new name only",
       [&](APIClient& c) {
         return StatusOf(Call(c, PatchGatewaysIDParams{.Body = rename, .ID = "gw-1", .Version = kVersion}));
       },
       200, "PATCH", std::string(kBase) + "/gateways/gw-1?" + v, R"({"global":false,"name":"new"})"},
      {"DeleteGatewaysID ignores the body of its 204",
       [](APIClient& c) { return StatusOf(Call(c, DeleteGatewaysIDParams{.ID = "gw-1", .Version = kVersion})); }, 204,
       "DELETE", std::string(kBase) + "/gateways/gw-1?" + v, ""},
      {"GetGatewaysGatewayIDVirtualConnections without a limit",
       [](APIClient& c) {
         // No Limit is set here, so the query holds only start and version.
         return StatusOf(Call(
             c, GetGatewaysGatewayIDVirtualConnectionsParams{.GatewayID = "gw/1", .Start = "s", .Version = kVersion}));
       },
       200, "GET", std::string(kBase) + "/gateways/gw%2F1/virtual_connections?start=s&" + v, ""},
      {"GetGatewaysGatewayIDVirtualConnections with a limit",
       [](APIClient& c) {
         return StatusOf(Call(
             c, GetGatewaysGatewayIDVirtualConnectionsParams{.GatewayID = "gw-1", .Limit = 10, .Version = kVersion}));
       },
       200, "GET", std::string(kBase) + "/gateways/gw-1/virtual_connections?limit=10&" + v, ""},
      {"GetGatewaysGatewayIDVirtualConnectionsID fills gateway_id first",
       [](APIClient& c) {
         // ID holds the text of the other placeholder. The expected URL shows it encoded as it
         // stands, not replaced by the gateway identifier, so a filled-in value is not searched
         // again for placeholders.
         return StatusOf(Call(c, GetGatewaysGatewayIDVirtualConnectionsIDParams{
                                     .GatewayID = "gw-1", .ID = "{gateway_id}", .Version = kVersion}));
       },
       200, "GET", std::string(kBase) + "/gateways/gw-1/virtual_connections/%7Bgateway_id%7D?" + v, ""},
      {"PostGatewaysGatewayIDVirtualConnections of type classic",
       [&](APIClient& c) {
         return StatusOf(Call(c, PostGatewaysGatewayIDVirtualConnectionsParams{
                                     .Body = classic, .GatewayID = "gw-1", .Version = kVersion}));
       },
       201, "POST", std::string(kBase) + "/gateways/gw-1/virtual_connections?" + v,
       R"({"name":"vc","type":"classic"})"},
      {"PatchGatewaysGatewayIDVirtualConnectionsID",
       [&](APIClient& c) {
         return StatusOf(Call(c, PatchGatewaysGatewayIDVirtualConnectionsIDParams{
                                     .Body = attach, .GatewayID = "gw-1", .ID = "vc-1", .Version = kVersion}));
       },
       200, "PATCH", std::string(kBase) + "/gateways/gw-1/virtual_connections/vc-1?" + v, R"({"status":"attached"})"},
      {"DeleteGatewaysGatewayIDVirtualConnectionsID",
       [](APIClient& c) {
         return StatusOf(Call(c, DeleteGatewaysGatewayIDVirtualConnectionsIDParams{
                                     .GatewayID = "gw-1", .ID = "vc-1", .Version = kVersion}));
       },
       204, "DELETE", std::string(kBase) + "/gateways/gw-1/virtual_connections/vc-1?" + v, ""},
      {"GetOfferingTypesOfferingTypeLocations",
       [](APIClient& c) {
         return StatusOf(
             Call(c, GetOfferingTypesOfferingTypeLocationsParams{.OfferingType = "DEDICATED", .Version = kVersion}));
       },
       200, "GET", std::string(kBase) + "/offering_types/DEDICATED/locations?" + v, ""},
      {"GetLocationsNameOfferingTypesType",
       [](APIClient& c) {
         return StatusOf(Call(
             c, GetLocationsNameOfferingTypesTypeParams{.Name = "dal09", .Type = "DEDICATED", .Version = kVersion}));
       },
       200, "GET", std::string(kBase) + "/locations/dal09/offering_types/DEDICATED?" + v, ""},
      {"GetLocationsNameOfferingTypesType with {type} inside the name",
       [](APIClient& c) {
         // The same holds for a name containing "{type}": it is encoded as it stands, and Type
         // still fills only the real placeholder.
         return StatusOf(Call(c, GetLocationsNameOfferingTypesTypeParams{
                                     .Name = "dal{type}", .Type = "DEDICATED", .Version = kVersion}));
       },
       200, "GET", std::string(kBase) + "/locations/dal%7Btype%7D/offering_types/DEDICATED?" + v, ""},
      {"GetOfferingTypesOfferingTypeSpeeds",
       [](APIClient& c) {
         return StatusOf(Call(c, GetOfferingTypesOfferingTypeSpeedsParams{
                                     .Limit = 5, .OfferingType = "DEDICATED_HOSTING", .Version = kVersion}));
       },
       200, "GET", std::string(kBase) + "/offering_types/DEDICATED_HOSTING/speeds?limit=5&" + v, ""},
      {"GetGatewaysGatewayIDLoas",
       [](APIClient& c) {
         // No Sink is set, so the answer's body is the result; here only success is checked, not
         // the bytes.
         return StatusOf(Call(c, GetGatewaysGatewayIDLoasParams{.GatewayID = "gw-1", .Version = kVersion}));
       },
       200, "GET", std::string(kBase) + "/gateways/gw-1/loas?" + v, ""},
      {"GetGatewaysGatewayIDCompletionNotices",
       [](APIClient& c) {
         return StatusOf(
             Call(c, GetGatewaysGatewayIDCompletionNoticesParams{.GatewayID = "gw-1", .Version = kVersion}));
       },
       200, "GET", std::string(kBase) + "/gateways/gw-1/completion_notices?" + v, ""},
  };
  // A fresh Harness and client per case keeps one case's requests and answers out of the next.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Harness h;
    APIClient client = ClientOf(h);
    // A 204 gets a non-empty body to show that a deletion's result ignores it. The other statuses
    // answer with an empty body, which a later test shows decodes to the empty record.
    h.http.Respond(c.answer_status, c.answer_status == 204 ? "ignored body" : "");

    kit::Status status = c.call(client);

    // ASSERT, not EXPECT, so that after a failure the request is not inspected, and the error's
    // text is printed.
    ASSERT_TRUE(status.ok()) << status.error().Text();
    ASSERT_EQ(h.http.requests.size(), 1u);
    const kit::rest::HttpRequest& sent = h.http.requests[0];
    EXPECT_EQ(sent.method, c.method);
    EXPECT_EQ(sent.url, c.url);
    // A request without a file part must carry exactly the headers ServiceHeaders gives for the
    // first token.
    EXPECT_EQ(sent.headers, ServiceHeaders("Bearer token-1"));
    EXPECT_EQ(sent.body, c.body);
    h.http.Verify();
  }
}

// Answers are queued up front and each Call takes the next one, so the queue order must follow the
// order of the calls below.
TEST(OperationsTest, SuccessAnswersBecomeRecords) {
  Harness h;
  APIClient client = ClientOf(h);
  // The second gateway has an unknown "surprise" member and only two known ones. The expected
  // record shows the unknown member dropped and the rest left at their defaults.
  h.http.Respond(200, R"({"first":{"href":"https://api.example/v1/gateways?limit=2"},
      "gateways":[{"id":"gw-1","name":"one","speed_mbps":1000,"global":true,"resource_group":{"id":"rg"}},
                  {"id":"gw-2","bgp_asn":64999,"surprise":[1]}],
      "limit":2,"next":{"href":"https://api.example/v1/gateways?start=abc&limit=2"},"total_count":3})");
  // These two answers, one empty and one only whitespace, feed the two GetGatewaysID calls in the
  // loop below.
  h.http.Respond(200, "").Respond(200, " \n");
  h.http.Respond(201, R"({"id":"vc-1","name":"vc","status":"pending","type":"classic"})");
  h.http.Respond(200, R"({"speeds":[{"id":"s1","link_speed":1000},{"id":"s2","link_speed":10000}],"limit":2})");
  h.http.Respond(200, R"({"cross_connect_routers":[{"router_name":"xcr01.dal09","total_connections":7}]})");
  h.http.Respond(200, R"({"locations":[{"name":"dal09","display_name":"Dallas 9","mzr":true}]})");

  kit::Result<GetGatewaysOKBody> page = Call(client, GetGatewaysParams{.Version = kVersion});
  ASSERT_TRUE(page.ok()) << page.error().Text();
  Gateway first;
  first.ID = "gw-1";
  first.Name = "one";
  first.SpeedMbps = 1000;
  first.Global = true;
  first.ResourceGroup = GatewayResourceGroup{"rg"};
  Gateway second;
  second.ID = "gw-2";
  second.BgpAsn = 64999;
  GetGatewaysOKBody expected_page;
  expected_page.First = PageLink{"https://api.example/v1/gateways?limit=2"};
  expected_page.Gateways = std::vector<Gateway>{first, second};
  expected_page.Limit = 2;
  expected_page.Next = PageLink{"https://api.example/v1/gateways?start=abc&limit=2"};
  expected_page.TotalCount = 3;
  EXPECT_EQ(*page, expected_page);

  // An empty (or blank) success body is the empty record.
  for (int i = 0; i < 2; ++i) {
    kit::Result<Gateway> empty = Call(client, GetGatewaysIDParams{.ID = "gw-1", .Version = kVersion});
    ASSERT_TRUE(empty.ok()) << empty.error().Text();
    EXPECT_EQ(*empty, Gateway{});
  }

  // Sends an empty Body record; the queued 201 answer is decoded into the connection record.
  kit::Result<Virtualconnection> created =
      Call(client, PostGatewaysGatewayIDVirtualConnectionsParams{.Body = {}, .GatewayID = "gw-1", .Version = kVersion});
  ASSERT_TRUE(created.ok()) << created.error().Text();
  Virtualconnection expected_connection;
  expected_connection.ID = "vc-1";
  expected_connection.Name = "vc";
  expected_connection.Status = "pending";
  expected_connection.Type = "classic";
  EXPECT_EQ(*created, expected_connection);

  kit::Result<GetOfferingTypesOfferingTypeSpeedsOKBody> speeds =
      Call(client, GetOfferingTypesOfferingTypeSpeedsParams{.OfferingType = "DEDICATED", .Version = kVersion});
  ASSERT_TRUE(speeds.ok()) << speeds.error().Text();
  GetOfferingTypesOfferingTypeSpeedsOKBody expected_speeds;
  expected_speeds.Speeds = std::vector<Offeringspeed>{{"s1", 1000}, {"s2", 10000}};
  expected_speeds.Limit = 2;
  EXPECT_EQ(*speeds, expected_speeds);

  kit::Result<GetLocationsNameOfferingTypesTypeOKBody> routers =
      Call(client, GetLocationsNameOfferingTypesTypeParams{.Name = "dal09", .Type = "DEDICATED", .Version = kVersion});
  ASSERT_TRUE(routers.ok()) << routers.error().Text();
  GetLocationsNameOfferingTypesTypeOKBody expected_routers;
  expected_routers.CrossConnectRouters = std::vector<Crossconnectrouters>{{"xcr01.dal09", 7}};
  EXPECT_EQ(*routers, expected_routers);

  kit::Result<GetOfferingTypesOfferingTypeLocationsOKBody> places =
      Call(client, GetOfferingTypesOfferingTypeLocationsParams{.OfferingType = "DEDICATED", .Version = kVersion});
  ASSERT_TRUE(places.ok()) << places.error().Text();
  Locations dallas;
  dallas.Name = "dal09";
  dallas.DisplayName = "Dallas 9";
  dallas.Mzr = true;
  GetOfferingTypesOfferingTypeLocationsOKBody expected_places;
  expected_places.Locations = std::vector<Locations>{dallas};
  EXPECT_EQ(*places, expected_places);
  h.http.Verify();
}

// List results record the size of the raw answer they were decoded from. Received.bytes must equal
// each body's length even when the body holds padding, unknown members or only whitespace.
TEST(OperationsTest, EveryPageCarriesTheSizeOfItsAnswer) {
  Harness h;
  APIClient client = ClientOf(h);
  // Extra spaces and a 1000-character unknown member show the count is of the bytes received, not
  // of anything decoded.
  const std::string padded = R"({"gateways":[],   "padding":")" + std::string(1000, 'p') + R"("})";
  const std::string blank = " \n ";
  const std::string connections = R"({"virtual_connections":[{"id":"vc-1"}]})";
  const std::string speeds = R"({"speeds":[]})";
  const std::string routers = R"({"cross_connect_routers":[]})";
  const std::string places = R"({"locations":[]})";
  h.http.Respond(200, padded).Respond(200, blank).Respond(200, connections).Respond(200, speeds);
  h.http.Respond(200, routers).Respond(200, places);

  // A braced initialiser list evaluates its elements left to right, so the six calls take the six
  // queued answers in order. Each call must succeed for value() to be read.
  const std::uint64_t sizes[] = {
      Call(client, GetGatewaysParams{}).value().Received.bytes,
      Call(client, GetGatewaysParams{}).value().Received.bytes,
      Call(client, GetGatewaysGatewayIDVirtualConnectionsParams{.GatewayID = "g"}).value().Received.bytes,
      Call(client, GetOfferingTypesOfferingTypeSpeedsParams{.OfferingType = "D"}).value().Received.bytes,
      Call(client, GetLocationsNameOfferingTypesTypeParams{.Name = "n", .Type = "D"}).value().Received.bytes,
      Call(client, GetOfferingTypesOfferingTypeLocationsParams{.OfferingType = "D"}).value().Received.bytes,
  };
  const std::uint64_t expected[] = {padded.size(), blank.size(),   connections.size(),
                                    speeds.size(), routers.size(), places.size()};
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sizes[i], expected[i]);
  }
  h.http.Verify();
}

TEST(OperationsTest, FileAnswersAreTheBodyBytesUnchanged) {
  Harness h;
  APIClient client = ClientOf(h);
  // The document holds a NUL, high bytes and a CRLF. Building the string with an explicit length
  // (sizeof minus the terminator) keeps the bytes after the NUL, which a plain C-string
  // constructor would cut off.
  constexpr char kPdf[] = "%PDF-1.4\n\x00\xff\xfe binary \r\n%%EOF";
  const std::string pdf(kPdf, sizeof kPdf - 1);
  // The second, empty answer shows that an empty file body is an empty result, not an error.
  h.http.Respond(200, pdf).Respond(200, "").Respond(200, pdf);

  kit::Result<Bytes> loa = Call(client, GetGatewaysGatewayIDLoasParams{.GatewayID = "gw-1", .Version = kVersion});
  ASSERT_TRUE(loa.ok()) << loa.error().Text();
  EXPECT_EQ(*loa, pdf);
  kit::Result<Bytes> empty = Call(client, GetGatewaysGatewayIDLoasParams{.GatewayID = "gw-1", .Version = kVersion});
  ASSERT_TRUE(empty.ok()) << empty.error().Text();
  EXPECT_EQ(*empty, "");
  kit::Result<Bytes> notice =
      Call(client, GetGatewaysGatewayIDCompletionNoticesParams{.GatewayID = "gw-1", .Version = kVersion});
  ASSERT_TRUE(notice.ok()) << notice.error().Text();
  EXPECT_EQ(*notice, pdf);
}

// For each case, a declared status must give a ServiceError named after the operation and status.
// An undeclared one must give a different error, with the same text whenever the body is an error
// document.
TEST(OperationsTest, ErrorStatusesFollowEachOperationsDeclarations) {
  const std::string document = R"({"errors":[{"code":"not_found","message":"Gateway not found"}],"trace":"t-9"})";
  // The text an error document gives: one line each for code, message and trace, each ending in a
  // newline.
  const std::string document_text = "Error code: not_found\nError message: Gateway not found\nTrace ID: t-9\n";
  struct Case {
    const char* name;
    Operation call;
    int status;
    std::string body;
    std::string service_name;  // empty: not a declared status
    std::string text;
  };
  // For gateway creation, 400 is declared and 409 is not. The connection update's 400 is
  // undeclared, though the connection creation's is. A body that is not an error document gives
  // the "Error response from server" text, with the status and the raw body as its description.
  const Case kCases[] = {
      {"deletion 404 is declared", [](APIClient& c) { return StatusOf(Call(c, DeleteGatewaysIDParams{.ID = "x"})); },
       404, document, "DeleteGatewaysIDNotFound", document_text},
      {"deletion 500 is not", [](APIClient& c) { return StatusOf(Call(c, DeleteGatewaysIDParams{.ID = "x"})); }, 500,
       document, "", document_text},
      {"creation 400", [](APIClient& c) { return StatusOf(Call(c, PostGatewaysParams{})); }, 400, document,
       "PostGatewaysBadRequest", document_text},
      {"creation 409 with a document", [](APIClient& c) { return StatusOf(Call(c, PostGatewaysParams{})); }, 409,
       document, "", document_text},
      {"creation 409 with text", [](APIClient& c) { return StatusOf(Call(c, PostGatewaysParams{})); }, 409, "taken", "",
       "Error response from server. Status code: 409; description: taken."},
      {"show 404 with HTML", [](APIClient& c) { return StatusOf(Call(c, GetGatewaysIDParams{.ID = "x"})); }, 404,
       "<html>404</html>", "", "Error response from server. Status code: 404; description: <html>404</html>."},
      {"list 500", [](APIClient& c) { return StatusOf(Call(c, GetGatewaysParams{})); }, 500, document,
       "GetGatewaysInternalServerError", document_text},
      {"connection creation 400",
       [](APIClient& c) { return StatusOf(Call(c, PostGatewaysGatewayIDVirtualConnectionsParams{})); }, 400, document,
       "PostGatewaysGatewayIDVirtualConnectionsBadRequest", document_text},
      {"connection update 400 is not declared",
       [](APIClient& c) { return StatusOf(Call(c, PatchGatewaysGatewayIDVirtualConnectionsIDParams{})); }, 400,
       document, "", document_text},
      {"connection deletion 404",
       [](APIClient& c) { return StatusOf(Call(c, DeleteGatewaysGatewayIDVirtualConnectionsIDParams{})); }, 404,
       document, "DeleteGatewaysGatewayIDVirtualConnectionsIDNotFound", document_text},
      {"routers 500", [](APIClient& c) { return StatusOf(Call(c, GetLocationsNameOfferingTypesTypeParams{})); }, 500,
       document, "GetLocationsNameOfferingTypesTypeInternalServerError", document_text},
      {"speeds 404", [](APIClient& c) { return StatusOf(Call(c, GetOfferingTypesOfferingTypeSpeedsParams{})); }, 404,
       document, "GetOfferingTypesOfferingTypeSpeedsNotFound", document_text},
      {"LOA 404", [](APIClient& c) { return StatusOf(Call(c, GetGatewaysGatewayIDLoasParams{.GatewayID = "x"})); }, 404,
       document, "GetGatewaysGatewayIDLoasNotFound", document_text},
      {"upload 400",
       [](APIClient& c) {
         // The upload must carry a stream; otherwise Call fails before sending and the 400 is
         // never read.
         return StatusOf(Call(c, PutGatewaysGatewayIDCompletionNoticesParams{
                                     .GatewayID = "x", .Upfile = std::make_shared<std::istringstream>("pdf")}));
       },
       400, document, "PutGatewaysGatewayIDCompletionNoticesBadRequest", document_text},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Harness h;
    APIClient client = ClientOf(h);
    h.http.Respond(c.status, c.body);

    kit::Status status = c.call(client);

    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().Text(), c.text);
    // As returns null when the error is not a ServiceError, which is how the undeclared cases are
    // told apart.
    const ServiceError* service = status.error().As<ServiceError>();
    if (c.service_name.empty()) {
      EXPECT_EQ(service, nullptr);
    } else {
      ASSERT_NE(service, nullptr);
      // The name joins the operation's name and the status's name; for example, a 404 from
      // DeleteGatewaysID gives DeleteGatewaysIDNotFound.
      EXPECT_EQ(service->Name(), c.service_name);
    }
  }
}

TEST(OperationsTest, ASuccessBodyThatDoesNotDecodeFailsTheOperation) {
  // Four ways a 200 body can fail to decode: cut-off JSON, a string where a number is expected, an
  // array instead of an object, and a created_at value its type does not accept.
  const char* kBodies[] = {"{", R"({"speed_mbps":"fast"})", "[]", R"({"created_at":"yesterday"})"};
  for (const char* body : kBodies) {
    SCOPED_TRACE(body);
    Harness h;
    APIClient client = ClientOf(h);
    h.http.Respond(200, body);
    kit::Result<Gateway> gateway = Call(client, GetGatewaysIDParams{.ID = "gw-1", .Version = kVersion});
    ASSERT_FALSE(gateway.ok());
    // A decoding failure must not be reported as either status error, since the status itself was
    // a success.
    EXPECT_FALSE(gateway.error().Is<ServerError>());
    EXPECT_FALSE(gateway.error().Is<WderrorError>());
  }
}

// Return the multipart body the upload sends for content under this boundary.
std::string UploadBody(const std::string& boundary, const std::string& content) {
  // One part with CRLF line ends, under the field and file name from kUpload whatever the file on
  // disk is called, then the closing boundary with its trailing "--".
  return "--" + boundary +
         "\r\nContent-Disposition: form-data; name=\"upload\"; filename=\"completion_notice.pdf\"\r\n"
         "Content-Type: application/octet-stream\r\n\r\n" +
         content + "\r\n--" + boundary + "--\r\n";
}

TEST(OperationsTest, UploadSendsOneFilePartUnderItsFixedNameAndReusesTheBodyAfterARefresh) {
  wd::testing::TempDir dir;
  // The content has a line that looks like a boundary, a NUL and a high byte, to show the part
  // body is sent unchanged.
  constexpr char kContent[] = "%PDF-1.7\r\n--not-a-boundary\r\n\x00\xff";
  const std::string content(kContent, sizeof kContent - 1);
  // The file's own name differs from the one sent, showing that the part name comes from the
  // record and not from the stream.
  ASSERT_TRUE(wd::testing::WriteFile(dir / "notice-final.pdf", content));
  auto file = std::make_shared<std::ifstream>(dir / "notice-final.pdf", std::ios::binary);
  Harness h;
  APIClient client = ClientOf(h);
  // The context's refresh gives a second token. The queued 401 makes the client refresh and send
  // again, and the 201 then ends the call.
  h.context.refresh_answers.emplace_back(std::string("Bearer token-2"));
  h.http.Respond(401, R"({"errors":[{"code":"expired"}],"trace":"t"})").Respond(201, "");

  kit::Result<Bytes> uploaded = Call(
      client, PutGatewaysGatewayIDCompletionNoticesParams{.GatewayID = "gw 1", .Upfile = file, .Version = kVersion});

  ASSERT_TRUE(uploaded.ok()) << uploaded.error().Text();
  EXPECT_EQ(*uploaded, "");
  // The file stream is read to its end and closed while the request is built, before any answer
  // arrives.
  EXPECT_FALSE(file->is_open());
  ASSERT_EQ(h.http.requests.size(), 2u);
  const std::string content_type = kit::rest::HeaderValue(h.http.requests[0].headers, "Content-Type");
  const std::string prefix = "multipart/form-data; boundary=";
  ASSERT_EQ(content_type.rfind(prefix, 0), 0u) << content_type;
  // The boundary is read from the first request only, and both requests must use it. So the retry
  // after the 401 resends the same built body, even though the file is already closed.
  const std::string boundary = content_type.substr(prefix.size());
  ASSERT_FALSE(boundary.empty());
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const kit::rest::HttpRequest& sent = h.http.requests[i];
    EXPECT_EQ(sent.method, "PUT");
    // In the path a space is encoded as "%20", unlike the "+" a query value gets.
    EXPECT_EQ(sent.url, std::string(kBase) + "/gateways/gw%201/completion_notices?version=2019-12-18");
    // Only the token differs between the two requests; Accept-Language appears twice, in this
    // order.
    EXPECT_EQ(sent.headers, (kit::rest::Headers{{"Authorization", i == 0 ? "Bearer token-1" : "Bearer token-2"},
                                                {"Content-Type", content_type},
                                                {"Accept", "application/json"},
                                                {"User-Agent", testing::ExpectedUserAgent()},
                                                {"Accept-Language", "en-US"},
                                                {"Accept-Language", "en"}}));
    EXPECT_EQ(sent.body, UploadBody(boundary, content));
  }
}

// Neither a stream in a failed state nor a missing one may cause a request to be sent.
TEST(OperationsTest, UploadWithoutAReadableFileSendsNothing) {
  Harness h;
  APIClient client = ClientOf(h);
  auto broken = std::make_shared<std::istringstream>("pdf");
  // badbit makes the stream unreadable before the request is built; only the failure itself is
  // checked, not its text.
  broken->setstate(std::ios::badbit);

  kit::Result<Bytes> unreadable = Call(
      client, PutGatewaysGatewayIDCompletionNoticesParams{.GatewayID = "gw-1", .Upfile = broken, .Version = kVersion});
  ASSERT_FALSE(unreadable.ok());
  kit::Result<Bytes> missing =
      Call(client, PutGatewaysGatewayIDCompletionNoticesParams{.GatewayID = "gw-1", .Version = kVersion});
  ASSERT_FALSE(missing.ok());
  // The missing-stream text is built from the record's kUpload.what.
  EXPECT_EQ(missing.error().Text(), "parameter cannot be nil: no completion notice to upload");
  EXPECT_TRUE(h.http.requests.empty());
}

// With a Sink set, a success body goes to the sink and the result is empty. Error answers never
// reach it, including a 401 before a refresh.
TEST(OperationsTest, DownloadsCanStreamTheSuccessBodyOnly) {
  const std::string pdf = "%PDF-1.4 a document longer than one chunk %%EOF";
  {
    SCOPED_TRACE("401, refresh, then the document");
    Harness h;
    APIClient client = ClientOf(h);
    RecordingSink sink;
    h.context.refresh_answers.emplace_back(std::string("Bearer token-2"));
    // The 401's body is not offered to the sink; only the 200 after the refresh is, as offered
    // shows.
    h.http.Respond(401, R"({"trace":"t"})").Respond(200, pdf);
    kit::Result<Bytes> loa =
        Call(client, GetGatewaysGatewayIDLoasParams{.GatewayID = "gw-1", .Version = kVersion, .Sink = &sink});
    ASSERT_TRUE(loa.ok()) << loa.error().Text();
    EXPECT_EQ(*loa, "");
    EXPECT_EQ(sink.written, pdf);
    EXPECT_EQ(sink.offered, std::vector<int>{200});
  }
  {
    SCOPED_TRACE("an error document never reaches the sink");
    Harness h;
    APIClient client = ClientOf(h);
    RecordingSink sink;
    h.http.Respond(404, R"({"errors":[{"code":"not_found"}],"trace":"t"})");
    kit::Result<Bytes> notice = Call(
        client, GetGatewaysGatewayIDCompletionNoticesParams{.GatewayID = "gw-1", .Version = kVersion, .Sink = &sink});
    ASSERT_FALSE(notice.ok());
    // An error document without a message gives no "Error message" line.
    EXPECT_EQ(notice.error().Text(), "Error code: not_found\nTrace ID: t\n");
    EXPECT_TRUE(sink.offered.empty());
    EXPECT_EQ(sink.written, "");
  }
  {
    SCOPED_TRACE("a sink that stops the transfer fails the operation");
    Harness h;
    APIClient client = ClientOf(h);
    RecordingSink sink;
    // A sink that refuses the body makes the transfer abort. The operation then fails with a
    // TransportError of kind kAborted, not a status error.
    sink.refuse = true;
    h.http.Respond(200, pdf);
    kit::Result<Bytes> loa =
        Call(client, GetGatewaysGatewayIDLoasParams{.GatewayID = "gw-1", .Version = kVersion, .Sink = &sink});
    ASSERT_FALSE(loa.ok());
    ASSERT_TRUE(loa.error().Is<kit::rest::TransportError>());
    EXPECT_EQ(loa.error().As<kit::rest::TransportError>()->failure(), kit::rest::TransportFailure::kAborted);
  }
}

}  // namespace
}  // namespace wd::api
