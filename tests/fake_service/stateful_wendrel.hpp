// An in-memory Wendrel service with its token service: gateways with a provisioning progression,
// virtual connections, locations, cross-connect routers, offering speeds, LOA and completion
// notice documents, paging, bearer-token checks and token refresh. The HTTP listener
// (fake_service.hpp) hands every request to Handle(); tests also reach the data directly.
// All operations are safe to call from several threads.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake_service/exchange.hpp"
#include "support/host_config.hpp"

namespace wd::fake {

// The creation time of every resource the fake makes.
inline constexpr char kCreatedAt[] = "2019-12-18T10:20:30.000Z";

class StatefulWendrel {
 public:
  StatefulWendrel();

  // Set the base URL ("http://127.0.0.1:PORT") that paging links start with.
  void SetBaseURL(std::string base_url);

  // Return the answer to request. Every path under "/v1" needs "Authorization: Bearer <access
  // token>" and a non-empty "version" query value; "POST /identity/token" is the token service.
  Answer Handle(const RecordedRequest& request);

  // Data. A gateway or connection put in directly keeps the members given; "id" and "created_at"
  // are filled in when missing. Return the identifier.
  std::string AddGateway(nlohmann::json gateway);
  // Return the empty text when the gateway is unknown.
  std::string AddVirtualConnection(const std::string& gateway_id, nlohmann::json connection);
  std::optional<nlohmann::json> Gateway(const std::string& id) const;
  // Return the gateways in creation order.
  std::vector<nlohmann::json> Gateways() const;
  std::vector<nlohmann::json> VirtualConnections(const std::string& gateway_id) const;
  // Return the stored completion notice of a gateway, if one was uploaded.
  std::optional<std::string> CompletionNotice(const std::string& gateway_id) const;
  // Page size of list answers whose request has no "limit" or "limit=0" (at first 2).
  void SetPageSize(int page_size);
  // Put three gateways in different states, with virtual connections, for demonstrations.
  void SeedDemoData();
  // Add count provisioned gateways named "gateway-0001", "gateway-0002", ..., spread over the
  // locations, so that a list runs to many pages (benchmarks, long tables).
  void AddNumberedGateways(int count);
  // Serve document as the LOA of every gateway instead of LoaDocument(); nothing goes back to the
  // generated document. Lets a benchmark download a document of any size and check its bytes.
  void SetLoaDocument(std::optional<std::string> document);

  // Return the LOA document (a one-page PDF) the fake serves for gateway.
  static std::string LoaDocument(const nlohmann::json& gateway);

  // Tokens. The first pair is MakeAccessToken(identity, 0) and "fake-refresh-0" (identity as in
  // wd::testing::TokenIdentity's defaults); refresh number N hands out MakeAccessToken(identity, N)
  // and "fake-refresh-N".
  void SetIdentity(const testing::TokenIdentity& identity);
  std::string AccessToken() const;
  std::string RefreshToken() const;
  void SetTokens(std::string access_token, std::string refresh_token);
  // Stop accepting the current access token, so that the next request is answered 401 and the
  // client has to refresh.
  void ExpireAccessToken();
  // Answer every token request with failure until ClearTokenFailure().
  void FailTokenRefresh(const TokenFailure& failure);
  void ClearTokenFailure();
  // Return the number of successful refreshes.
  int RefreshCount() const;
  // Return the number of requests to the token service, refused ones included.
  int TokenRequestCount() const;

 private:
  struct Gw {
    nlohmann::json doc;
    std::vector<nlohmann::json> connections;
    std::optional<std::string> completion_notice;
  };

  Answer HandleToken(const RecordedRequest& request);
  Answer HandleV1(const RecordedRequest& request, const std::vector<std::string>& segments);
  Answer HandleGateways(const RecordedRequest& request, const std::vector<std::string>& segments);
  Answer HandleConnections(const RecordedRequest& request, Gw& gw, const std::vector<std::string>& segments);
  Answer HandleCompletionNotices(const RecordedRequest& request, Gw& gw);
  Answer HandleOfferings(const RecordedRequest& request, const std::vector<std::string>& segments);
  Answer CreateGateway(const RecordedRequest& request);
  Answer PatchGateway(const RecordedRequest& request, Gw& gw);
  Answer CreateConnection(const RecordedRequest& request, Gw& gw);
  Answer PatchConnection(const RecordedRequest& request, nlohmann::json& connection);
  Answer Page(const RecordedRequest& request, const std::string& path, const std::string& list_member,
              const std::vector<nlohmann::json>& items, const std::string& key_member) const;
  std::string AddGatewayLocked(nlohmann::json gateway);
  Gw* FindGateway(const std::string& id);
  // Add a DEDICATED gateway with every member a listing shows, and its "crn"; return its identifier.
  std::string AddDemoGateway(const std::string& name, const std::string& location, const std::string& state,
                             int speed, int asn);

  mutable std::mutex mutex_;
  std::string base_url_;
  int page_size_ = 2;
  std::map<std::string, Gw> gateways_;
  std::vector<std::string> gateway_order_;
  int next_gateway_ = 1;
  int next_connection_ = 1;
  testing::TokenIdentity identity_;
  std::string access_token_;
  bool access_expired_ = false;
  std::string refresh_token_;
  int refreshes_ = 0;
  int token_requests_ = 0;
  std::optional<TokenFailure> token_failure_;
  std::optional<std::string> loa_document_;
};

}  // namespace wd::fake
