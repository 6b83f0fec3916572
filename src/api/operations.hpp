// The typed operations of the Wendrel API: one parameters record per operation and six operation
// groups, each an interface (so commands can be tested with fakes) with a real client behind it.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <string>

#include "api/client_core.hpp"
#include "api/endpoint.hpp"
#include "api/models.hpp"
#include "kit/base/error.hpp"
#include "kit/plugin/plugin_context.hpp"
#include "kit/rest/transport.hpp"

namespace wd::api {

// How parameters reach the wire: ID fills "{id}", GatewayID "{gateway_id}" (first), Name "{name}"
// then Type "{type}", OfferingType "{offering_type}", each percent-encoded as one path segment;
// Limit is sent as "limit" whenever present (0 included), Start as "start" when present and
// non-empty, Version as "version" when non-empty. Every member has an initialiser, so callers can
// name just the members they set: GetGatewaysIDParams{.ID = id, .Version = version}.

struct GetGatewaysParams {
  std::optional<int32_t> Limit{};
  std::optional<std::string> Start{};
  std::string Version{};
  bool operator==(const GetGatewaysParams&) const = default;
};

struct GetGatewaysIDParams {
  std::string ID{};
  std::string Version{};
  bool operator==(const GetGatewaysIDParams&) const = default;
};

struct PostGatewaysParams {
  PostGatewaysBody Body{};
  std::string Version{};
  bool operator==(const PostGatewaysParams&) const = default;
};

struct PatchGatewaysIDParams {
  PatchGatewaysIDBody Body{};
  std::string ID{};
  std::string Version{};
  bool operator==(const PatchGatewaysIDParams&) const = default;
};

struct DeleteGatewaysIDParams {
  std::string ID{};
  std::string Version{};
  bool operator==(const DeleteGatewaysIDParams&) const = default;
};

struct GetGatewaysGatewayIDVirtualConnectionsParams {
  std::string GatewayID{};
  std::optional<int32_t> Limit{};
  std::optional<std::string> Start{};
  std::string Version{};
  bool operator==(const GetGatewaysGatewayIDVirtualConnectionsParams&) const = default;
};

struct GetGatewaysGatewayIDVirtualConnectionsIDParams {
  std::string GatewayID{};
  std::string ID{};
  std::string Version{};
  bool operator==(const GetGatewaysGatewayIDVirtualConnectionsIDParams&) const = default;
};

struct PostGatewaysGatewayIDVirtualConnectionsParams {
  PostGatewaysGatewayIDVirtualConnectionsBody Body{};
  std::string GatewayID{};
  std::string Version{};
  bool operator==(const PostGatewaysGatewayIDVirtualConnectionsParams&) const = default;
};

struct PatchGatewaysGatewayIDVirtualConnectionsIDParams {
  PatchGatewaysGatewayIDVirtualConnectionsIDBody Body{};
  std::string GatewayID{};
  std::string ID{};
  std::string Version{};
  bool operator==(const PatchGatewaysGatewayIDVirtualConnectionsIDParams&) const = default;
};

struct DeleteGatewaysGatewayIDVirtualConnectionsIDParams {
  std::string GatewayID{};
  std::string ID{};
  std::string Version{};
  bool operator==(const DeleteGatewaysGatewayIDVirtualConnectionsIDParams&) const = default;
};

struct GetOfferingTypesOfferingTypeLocationsParams {
  std::optional<int32_t> Limit{};
  std::string OfferingType{};
  std::optional<std::string> Start{};
  std::string Version{};
  bool operator==(const GetOfferingTypesOfferingTypeLocationsParams&) const = default;
};

struct GetLocationsNameOfferingTypesTypeParams {
  std::optional<int32_t> Limit{};
  std::string Name{};  // location name
  std::optional<std::string> Start{};
  std::string Type{};  // offering type
  std::string Version{};
  bool operator==(const GetLocationsNameOfferingTypesTypeParams&) const = default;
};

struct GetOfferingTypesOfferingTypeSpeedsParams {
  std::optional<int32_t> Limit{};
  std::string OfferingType{};
  std::optional<std::string> Start{};
  std::string Version{};
  bool operator==(const GetOfferingTypesOfferingTypeSpeedsParams&) const = default;
};

struct GetGatewaysGatewayIDLoasParams {
  std::string GatewayID{};
  std::string Version{};
  // When set, the body of a success answer is written here (not kept) and the result is empty;
  // nothing is written for any other answer. Must outlive the call.
  kit::rest::BodySink* Sink = nullptr;
  bool operator==(const GetGatewaysGatewayIDLoasParams&) const = default;
};

struct GetGatewaysGatewayIDCompletionNoticesParams {
  std::string GatewayID{};
  std::string Version{};
  // As for GetGatewaysGatewayIDLoasParams::Sink.
  kit::rest::BodySink* Sink = nullptr;
  bool operator==(const GetGatewaysGatewayIDCompletionNoticesParams&) const = default;
};

struct PutGatewaysGatewayIDCompletionNoticesParams {
  std::string GatewayID{};
  // The document to upload, read to its end (and closed, for a file stream) while the request is
  // built; it is always sent as "completion_notice.pdf".
  std::shared_ptr<std::istream> Upfile{};
  std::string Version{};
  bool operator==(const PutGatewaysGatewayIDCompletionNoticesParams&) const = default;
};

// Every operation returns its success result or one of these errors: ServiceError for a status the
// endpoint declares (text: the service's error lines and trace), WderrorError or ServerError for any
// other status, a JSON decoding error of a success answer, and the client core's errors (login
// expired, refresh failure, build, network, certificate and time-out failures).

class GatewayClient {
 public:
  virtual ~GatewayClient() = default;
  virtual kit::Status DeleteGatewaysID(const DeleteGatewaysIDParams& params) = 0;
  virtual kit::Result<GetGatewaysOKBody> GetGateways(const GetGatewaysParams& params) = 0;
  virtual kit::Result<Gateway> GetGatewaysID(const GetGatewaysIDParams& params) = 0;
  virtual kit::Result<Gateway> PatchGatewaysID(const PatchGatewaysIDParams& params) = 0;
  virtual kit::Result<Gateway> PostGateways(const PostGatewaysParams& params) = 0;
};

class VirtualConnectionClient {
 public:
  virtual ~VirtualConnectionClient() = default;
  virtual kit::Status DeleteGatewaysGatewayIDVirtualConnectionsID(
      const DeleteGatewaysGatewayIDVirtualConnectionsIDParams& params) = 0;
  virtual kit::Result<GetGatewaysGatewayIDVirtualConnectionsOKBody> GetGatewaysGatewayIDVirtualConnections(
      const GetGatewaysGatewayIDVirtualConnectionsParams& params) = 0;
  virtual kit::Result<Virtualconnection> GetGatewaysGatewayIDVirtualConnectionsID(
      const GetGatewaysGatewayIDVirtualConnectionsIDParams& params) = 0;
  virtual kit::Result<Virtualconnection> PatchGatewaysGatewayIDVirtualConnectionsID(
      const PatchGatewaysGatewayIDVirtualConnectionsIDParams& params) = 0;
  virtual kit::Result<Virtualconnection> PostGatewaysGatewayIDVirtualConnections(
      const PostGatewaysGatewayIDVirtualConnectionsParams& params) = 0;
};

class LocationsClient {
 public:
  virtual ~LocationsClient() = default;
  virtual kit::Result<GetLocationsNameOfferingTypesTypeOKBody> GetLocationsNameOfferingTypesType(
      const GetLocationsNameOfferingTypesTypeParams& params) = 0;
  virtual kit::Result<GetOfferingTypesOfferingTypeLocationsOKBody> GetOfferingTypesOfferingTypeLocations(
      const GetOfferingTypesOfferingTypeLocationsParams& params) = 0;
};

class OfferingSpeedsClient {
 public:
  virtual ~OfferingSpeedsClient() = default;
  virtual kit::Result<GetOfferingTypesOfferingTypeSpeedsOKBody> GetOfferingTypesOfferingTypeSpeeds(
      const GetOfferingTypesOfferingTypeSpeedsParams& params) = 0;
};

class LOAsClient {
 public:
  virtual ~LOAsClient() = default;
  // Return the LOA document's bytes (empty when they went to params.Sink).
  virtual kit::Result<Bytes> GetGatewaysGatewayIDLoas(const GetGatewaysGatewayIDLoasParams& params) = 0;
};

class CompletionNoticesClient {
 public:
  virtual ~CompletionNoticesClient() = default;
  // Return the completion notice's bytes (empty when they went to params.Sink).
  virtual kit::Result<Bytes> GetGatewaysGatewayIDCompletionNotices(
      const GetGatewaysGatewayIDCompletionNoticesParams& params) = 0;
  // Upload the document; return whatever body the service answered with.
  virtual kit::Result<Bytes> PutGatewaysGatewayIDCompletionNotices(
      const PutGatewaysGatewayIDCompletionNoticesParams& params) = 0;
};

// Constructors of the real clients. Each makes its own APIClient whose base URL is base_url as given
// (without a scheme, "https://" is put in front). `context` and `deps` must outlive the client.
namespace gateway {
std::unique_ptr<GatewayClient> NewClient(kit::plugin::PluginContext& context, HTTPDeps deps, std::string base_url);
}
namespace virtual_connection {
std::unique_ptr<VirtualConnectionClient> NewClient(kit::plugin::PluginContext& context, HTTPDeps deps,
                                                   std::string base_url);
}
namespace locations {
std::unique_ptr<LocationsClient> NewClient(kit::plugin::PluginContext& context, HTTPDeps deps, std::string base_url);
}
namespace offering_speeds {
std::unique_ptr<OfferingSpeedsClient> NewClient(kit::plugin::PluginContext& context, HTTPDeps deps,
                                                std::string base_url);
}
namespace l_o_as {
std::unique_ptr<LOAsClient> NewClient(kit::plugin::PluginContext& context, HTTPDeps deps, std::string base_url);
}
namespace completion_notices {
std::unique_ptr<CompletionNoticesClient> NewClient(kit::plugin::PluginContext& context, HTTPDeps deps,
                                                   std::string base_url);
}

}  // namespace wd::api
