// The real operation groups: each operation is one row of the endpoint table and the parts of its
// parameters record.
#include "api/operations.hpp"

#include "api/endpoints.hpp"

namespace wd::api {
namespace {

// The fields every group's client holds.
class OperationGroup {
 public:
  // Builds the client with a base-URL provider: a lambda owning the moved base_url, so every
  // request reads the address given at construction.
  OperationGroup(kit::plugin::PluginContext& context, HTTPDeps deps, std::string base_url)
      : client_(context, deps, [base = std::move(base_url)] { return base; }) {}

 protected:
  // Protected so each operation class can pass it to Call. The classes below inherit this base
  // privately, so it is not reachable through the client interfaces.
  APIClient client_;
};

// Turns a payload-free result into a status. A failure passes its error through unchanged, and
// success yields a default-constructed status.
kit::Status Done(const kit::Result<NoContent>& result) {
  if (!result.ok()) return result.error();
  return {};
}

// Implements the gateway interface. Each method fills a RequestParts with values from its
// parameters record and hands it, with one endpoint-table row, to Call, which returns the decoded
// reply. The using-declaration inherits OperationGroup's constructor.
class GatewayOperations : public GatewayClient, OperationGroup {
 public:
  using OperationGroup::OperationGroup;

  // A delete returns no payload, so the reply is read as NoContent and Done keeps only its status.
  kit::Status DeleteGatewaysID(const DeleteGatewaysIDParams& p) override {
    return Done(
        Call<NoContent>(client_, kDeleteGatewaysID, RequestParts().Path("id", p.ID).Query("version", p.Version)));
  }
  // The list call puts limit, start and version in the query, and the page record comes back
  // whole.
  kit::Result<GetGatewaysOKBody> GetGateways(const GetGatewaysParams& p) override {
    return Call<GetGatewaysOKBody>(
        client_, kGetGateways,
        RequestParts().Query("limit", p.Limit).Query("start", p.Start).Query("version", p.Version));
  }
  kit::Result<Gateway> GetGatewaysID(const GetGatewaysIDParams& p) override {
    return Call<Gateway>(client_, kGetGatewaysID, RequestParts().Path("id", p.ID).Query("version", p.Version));
  }
  // Update and create send the parameters' Body as JSON and read the reply as one Gateway; create
  // has no path value.
  kit::Result<Gateway> PatchGatewaysID(const PatchGatewaysIDParams& p) override {
    return Call<Gateway>(client_, kPatchGatewaysID,
                         RequestParts().Path("id", p.ID).Query("version", p.Version).JsonBody(p.Body));
  }
  kit::Result<Gateway> PostGateways(const PostGatewaysParams& p) override {
    return Call<Gateway>(client_, kPostGateways, RequestParts().Query("version", p.Version).JsonBody(p.Body));
  }
};

// Connections follow the gateway pattern. Every method fills gateway_id in the path, and the
// methods that address one connection also fill id.
class VirtualConnectionOperations : public VirtualConnectionClient, OperationGroup {
 public:
  using OperationGroup::OperationGroup;

  kit::Status DeleteGatewaysGatewayIDVirtualConnectionsID(
      const DeleteGatewaysGatewayIDVirtualConnectionsIDParams& p) override {
    return Done(Call<NoContent>(
        client_, kDeleteGatewaysGatewayIDVirtualConnectionsID,
        RequestParts().Path("gateway_id", p.GatewayID).Path("id", p.ID).Query("version", p.Version)));
  }
  kit::Result<GetGatewaysGatewayIDVirtualConnectionsOKBody> GetGatewaysGatewayIDVirtualConnections(
      const GetGatewaysGatewayIDVirtualConnectionsParams& p) override {
    return Call<GetGatewaysGatewayIDVirtualConnectionsOKBody>(client_, kGetGatewaysGatewayIDVirtualConnections,
                                                              RequestParts()
                                                                  .Path("gateway_id", p.GatewayID)
                                                                  .Query("limit", p.Limit)
                                                                  .Query("start", p.Start)
                                                                  .Query("version", p.Version));
  }
  kit::Result<Virtualconnection> GetGatewaysGatewayIDVirtualConnectionsID(
      const GetGatewaysGatewayIDVirtualConnectionsIDParams& p) override {
    return Call<Virtualconnection>(
        client_, kGetGatewaysGatewayIDVirtualConnectionsID,
        RequestParts().Path("gateway_id", p.GatewayID).Path("id", p.ID).Query("version", p.Version));
  }
  // Update sends its body as JSON alongside both path values, and the reply is the changed
  // connection.
  kit::Result<Virtualconnection> PatchGatewaysGatewayIDVirtualConnectionsID(
      const PatchGatewaysGatewayIDVirtualConnectionsIDParams& p) override {
    return Call<Virtualconnection>(
        client_, kPatchGatewaysGatewayIDVirtualConnectionsID,
        RequestParts().Path("gateway_id", p.GatewayID).Path("id", p.ID).Query("version", p.Version).JsonBody(p.Body));
  }
  kit::Result<Virtualconnection> PostGatewaysGatewayIDVirtualConnections(
      const PostGatewaysGatewayIDVirtualConnectionsParams& p) override {
    return Call<Virtualconnection>(
        client_, kPostGatewaysGatewayIDVirtualConnections,
        RequestParts().Path("gateway_id", p.GatewayID).Query("version", p.Version).JsonBody(p.Body));
  }
};

// Both location calls are paged reads. They take their path values from the parameters and put
// limit, start and version in the query.
class LocationsOperations : public LocationsClient, OperationGroup {
 public:
  using OperationGroup::OperationGroup;

  kit::Result<GetLocationsNameOfferingTypesTypeOKBody> GetLocationsNameOfferingTypesType(
      const GetLocationsNameOfferingTypesTypeParams& p) override {
    return Call<GetLocationsNameOfferingTypesTypeOKBody>(client_, kGetLocationsNameOfferingTypesType,
                                                         RequestParts()
                                                             .Path("name", p.Name)
                                                             .Path("type", p.Type)
                                                             .Query("limit", p.Limit)
                                                             .Query("start", p.Start)
                                                             .Query("version", p.Version));
  }
  kit::Result<GetOfferingTypesOfferingTypeLocationsOKBody> GetOfferingTypesOfferingTypeLocations(
      const GetOfferingTypesOfferingTypeLocationsParams& p) override {
    return Call<GetOfferingTypesOfferingTypeLocationsOKBody>(client_, kGetOfferingTypesOfferingTypeLocations,
                                                             RequestParts()
                                                                 .Path("offering_type", p.OfferingType)
                                                                 .Query("limit", p.Limit)
                                                                 .Query("start", p.Start)
                                                                 .Query("version", p.Version));
  }
};

// Speeds follow the same paged shape, keyed by offering_type in the path.
class OfferingSpeedsOperations : public OfferingSpeedsClient, OperationGroup {
 public:
  using OperationGroup::OperationGroup;

  kit::Result<GetOfferingTypesOfferingTypeSpeedsOKBody> GetOfferingTypesOfferingTypeSpeeds(
      const GetOfferingTypesOfferingTypeSpeedsParams& p) override {
    return Call<GetOfferingTypesOfferingTypeSpeedsOKBody>(client_, kGetOfferingTypesOfferingTypeSpeeds,
                                                          RequestParts()
                                                              .Path("offering_type", p.OfferingType)
                                                              .Query("limit", p.Limit)
                                                              .Query("start", p.Start)
                                                              .Query("version", p.Version));
  }
};

class LOAsOperations : public LOAsClient, OperationGroup {
 public:
  using OperationGroup::OperationGroup;

  // Sink hands the parameters' sink to the request, and the reply is returned as Bytes rather than
  // as a decoded record.
  kit::Result<Bytes> GetGatewaysGatewayIDLoas(const GetGatewaysGatewayIDLoasParams& p) override {
    return Call<Bytes>(client_, kGetGatewaysGatewayIDLoas,
                       RequestParts().Path("gateway_id", p.GatewayID).Query("version", p.Version).Sink(p.Sink));
  }
};

class CompletionNoticesOperations : public CompletionNoticesClient, OperationGroup {
 public:
  using OperationGroup::OperationGroup;

  // Reads the same way as the LOA download, through its own endpoint row.
  kit::Result<Bytes> GetGatewaysGatewayIDCompletionNotices(
      const GetGatewaysGatewayIDCompletionNoticesParams& p) override {
    return Call<Bytes>(client_, kGetGatewaysGatewayIDCompletionNotices,
                       RequestParts().Path("gateway_id", p.GatewayID).Query("version", p.Version).Sink(p.Sink));
  }
  kit::Result<Bytes> PutGatewaysGatewayIDCompletionNotices(
      const PutGatewaysGatewayIDCompletionNoticesParams& p) override {
    // An absent upload stream is refused before any request is built, and the caller gets this
    // error in place of a reply.
    if (!p.Upfile) return kit::Errorf("parameter cannot be nil: no completion notice to upload");
    // The stream's own name is never sent: the service expects this file name.
    return Call<Bytes>(client_, kPutGatewaysGatewayIDCompletionNotices,
                       RequestParts()
                           .Path("gateway_id", p.GatewayID)
                           .Query("version", p.Version)
                           .File("upload", kit::rest::File{"completion_notice.pdf", p.Upfile, ""}));
  }
};

}  // namespace

namespace gateway {
// Each factory builds its concrete group and returns it behind the matching interface, so callers
// reach only the overridden methods. base_url is moved through to the OperationGroup constructor.
std::unique_ptr<GatewayClient> NewClient(kit::plugin::PluginContext& context, HTTPDeps deps, std::string base_url) {
  return std::make_unique<GatewayOperations>(context, deps, std::move(base_url));
}
}  // namespace gateway

namespace virtual_connection {
std::unique_ptr<VirtualConnectionClient> NewClient(kit::plugin::PluginContext& context, HTTPDeps deps,
                                                   std::string base_url) {
  return std::make_unique<VirtualConnectionOperations>(context, deps, std::move(base_url));
}
}  // namespace virtual_connection

namespace locations {
std::unique_ptr<LocationsClient> NewClient(kit::plugin::PluginContext& context, HTTPDeps deps, std::string base_url) {
  return std::make_unique<LocationsOperations>(context, deps, std::move(base_url));
}
}  // namespace locations

namespace offering_speeds {
std::unique_ptr<OfferingSpeedsClient> NewClient(kit::plugin::PluginContext& context, HTTPDeps deps,
                                                std::string base_url) {
  return std::make_unique<OfferingSpeedsOperations>(context, deps, std::move(base_url));
}
}  // namespace offering_speeds

namespace l_o_as {
// The remaining factories follow the same pattern and differ only in the class they build and the
// interface they return.
std::unique_ptr<LOAsClient> NewClient(kit::plugin::PluginContext& context, HTTPDeps deps, std::string base_url) {
  return std::make_unique<LOAsOperations>(context, deps, std::move(base_url));
}
}  // namespace l_o_as

namespace completion_notices {
std::unique_ptr<CompletionNoticesClient> NewClient(kit::plugin::PluginContext& context, HTTPDeps deps,
                                                   std::string base_url) {
  return std::make_unique<CompletionNoticesOperations>(context, deps, std::move(base_url));
}
}  // namespace completion_notices

}  // namespace wd::api
