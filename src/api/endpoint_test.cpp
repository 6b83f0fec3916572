// Tests of the generic endpoint call: how answers other than success become errors, and how
// request parts reach the URL.
#include "api/endpoint.hpp"

#include <gtest/gtest.h>

#include "api/endpoints.hpp"

namespace wd::api {
namespace {

// Sets only status and body; every other member of the answer keeps its default value.
kit::rest::HttpResponse Answer(int status, std::string body) {
  kit::rest::HttpResponse response;
  response.status = status;
  response.body = std::move(body);
  return response;
}

// One error with all four fields, so kNotFoundText shows the full line order: code, message,
// target, details link, then the trace.
constexpr char kNotFoundDocument[] =
    R"({"errors":[{"code":"not_found","message":"Gateway not found","more_info":"https://docs.example/gw",)"
    R"("target":{"name":"id","type":"parameter"}}],"trace":"trace-1"})";
constexpr char kNotFoundText[] =
    "Error code: not_found\nError message: Gateway not found\nError target name: id, type: parameter\n"
    "For more details, refer to: https://docs.example/gw\nTrace ID: trace-1\n";

// Each case goes through one branch of ErrorOf and checks both the error text and which error type
// it became.
TEST(ErrorOfTest, FollowsTheResponseReadingContract) {
  enum Kind { kService, kBareDocument, kServer };
  struct Case {
    const char* name;
    // A reference is safe here because every case points at one of the constexpr endpoints, which
    // live for the whole program.
    const Endpoint& endpoint;
    int status;
    std::string body;
    Kind kind;
    std::string text;
    std::string service_name;  // for kService
  };
  const std::string html = "<html><body><h1>502 Bad Gateway</h1></body></html>";
  // Declared statuses are tried with a document, an empty body, null, HTML and a wrongly shaped
  // document; undeclared ones with a document, plain text, {}, an empty body, HTML and a list. The
  // empty body gives the empty document when the status is declared and a ServerError when it is
  // not.
  const Case kCases[] = {
      {"declared 404", kGetGatewaysID, 404, kNotFoundDocument, kService, kNotFoundText, "GetGatewaysIDNotFound"},
      {"declared 500", kGetGatewaysID, 500, R"({"errors":[{"message":"boom"}],"trace":"t2"})", kService,
       "Error message: boom\nTrace ID: t2\n", "GetGatewaysIDInternalServerError"},
      {"declared 400 of a creation", kPostGateways, 400, R"({"trace":"t3"})", kService, "Trace ID: t3\n",
       "PostGatewaysBadRequest"},
      {"declared status with an empty body", kGetGatewaysID, 404, "", kService, "Trace ID: \n",
       "GetGatewaysIDNotFound"},
      {"declared status with null", kDeleteGatewaysID, 404, "null", kService, "Trace ID: \n",
       "DeleteGatewaysIDNotFound"},
      {"declared status with HTML", kGetGatewaysID, 404, "<html>Not Found</html>", kServer,
       "Error response from server. Status code: 404; description: <html>Not Found</html>.", ""},
      {"declared status with a document of the wrong shape", kGetGatewaysID, 500, R"({"errors":"boom"})", kServer,
       R"(Error response from server. Status code: 500; description: {"errors":"boom"}.)", ""},
      {"undeclared 500 of a deletion", kDeleteGatewaysID, 500, kNotFoundDocument, kBareDocument, kNotFoundText, ""},
      {"undeclared 409 with a document", kPostGateways, 409, R"({"errors":[{"code":"conflict"}],"trace":"t4"})",
       kBareDocument, "Error code: conflict\nTrace ID: t4\n", ""},
      {"undeclared 409 with text", kPostGateways, 409, "name already used", kServer,
       "Error response from server. Status code: 409; description: name already used.", ""},
      {"undeclared 401 with {}", kGetGateways, 401, "{}", kBareDocument, "Trace ID: \n", ""},
      {"undeclared 403 with an empty body", kGetGateways, 403, "", kServer,
       "Error response from server. Status code: 403; description: .", ""},
      {"undeclared 502 with HTML", kGetGateways, 502, html, kServer,
       "Error response from server. Status code: 502; description: " + html + ".", ""},
      {"undeclared status with a JSON list", kGetGateways, 503, "[1,2]", kServer,
       "Error response from server. Status code: 503; description: [1,2].", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // ErrorOf is called directly on a built answer, with no client or transport involved.
    kit::Error error = ErrorOf(c.endpoint, Answer(c.status, c.body));
    EXPECT_EQ(error.Text(), c.text);
    switch (c.kind) {
      case kService: {
        const ServiceError* service = error.As<ServiceError>();
        ASSERT_NE(service, nullptr);
        EXPECT_EQ(service->Name(), c.service_name);
        EXPECT_EQ(service->StatusCode, c.status);
        break;
      }
      case kBareDocument:
        ASSERT_TRUE(error.Is<WderrorError>());
        // ServiceError derives from WderrorError, so Is<WderrorError> alone would also pass for a
        // ServiceError; this line tells the two apart.
        EXPECT_FALSE(error.Is<ServiceError>());
        EXPECT_EQ(error.As<WderrorError>()->StatusCode, c.status);
        break;
      case kServer: {
        const ServerError* server = error.As<ServerError>();
        ASSERT_NE(server, nullptr);
        EXPECT_EQ(server->StatusCode, c.status);
        // The raw body is kept unchanged as the message, even when it is empty, as in the 403
        // case.
        EXPECT_EQ(server->Message, c.body);
        break;
      }
    }
  }
}

TEST(EndpointTest, NamesAndDeclaredStatuses) {
  EXPECT_EQ(MethodText(Method::kPatch), "PATCH");
  EXPECT_TRUE(kPostGateways.errors.Contains(400));
  EXPECT_FALSE(kGetGateways.errors.Contains(400));
  // Deletions declare only 404, so a 500 from one is read as undeclared.
  EXPECT_FALSE(kDeleteGatewaysID.errors.Contains(500));
  // Name works for success statuses too; 201 gives the "Created" suffix.
  EXPECT_EQ(ServiceError("PutGatewaysGatewayIDCompletionNotices", 201, {}).Name(),
            "PutGatewaysGatewayIDCompletionNoticesCreated");
  EXPECT_EQ(ServiceError("DeleteGatewaysID", 204, {}).Name(), "DeleteGatewaysIDNoContent");
  EXPECT_EQ(ServiceError("GetGateways", 200, {}).Name(), "GetGatewaysOK");
}

TEST(RequestPartsTest, FillsPlaceholdersInOrderAndAddsOnlyPresentQueryValues) {
  RequestParts parts;
  // The "/" and the space are percent-encoded, and so are the braces in the second value, so its
  // "{gateway_id}" stays text rather than becoming a placeholder.
  parts.Path("gateway_id", "g/1").Path("id", "{gateway_id} x").Query("limit", std::optional<int32_t>(0));
  // An empty optional text and an empty string are both dropped, so neither start nor version is
  // added here.
  parts.Query("start", std::optional<std::string>("")).Query("version", std::string());
  // The absent int leaves the earlier limit=0 as the only limit; start is added once, with "a b".
  parts.Query("start", std::optional<std::string>("a b")).Query("limit", std::optional<int32_t>());
  EXPECT_EQ(parts.FillPath("https://h/v1/gateways/{gateway_id}/virtual_connections/{id}/{id}"),
            "https://h/v1/gateways/g%2F1/virtual_connections/%7Bgateway_id%7D%20x/%7Bgateway_id%7D%20x");

  kit::rest::Request request("https://h/v1/x");
  parts.Populate(request);
  kit::Result<kit::rest::HttpRequest> built = request.Build();
  ASSERT_TRUE(built.ok());
  // Keys follow the order of the calls, and the space in the query becomes "+", unlike the "%20"
  // in the path.
  EXPECT_EQ(built->url, "https://h/v1/x?limit=0&start=a+b");
}

}  // namespace
}  // namespace wd::api
