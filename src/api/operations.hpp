// The operations of the Wendrel API. Each is one row of the endpoint table (endpoints.hpp) and one
// parameters record that names the row and its success result; Call(client, params) sends any of
// them. Adding an operation takes its row and its record, nothing else.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "api/client_core.hpp"
#include "api/endpoint.hpp"
#include "api/endpoints.hpp"
#include "api/models.hpp"
#include "kit/base/error.hpp"
#include "kit/plugin/plugin_context.hpp"
#include "kit/rest/request.hpp"
#include "kit/rest/transport.hpp"

namespace wd::api {

// How a record's members reach the wire (Call reads them by name): ID fills "{id}", GatewayID
// "{gateway_id}" (first), Name "{name}" then Type "{type}", OfferingType "{offering_type}", each
// percent-encoded as one path segment; Limit is sent as "limit" whenever present (0 included), Start
// as "start" when present and non-empty, Version as "version" when non-empty; Body is the JSON body,
// Upfile the one file of a multipart body (under the record's kUpload), Sink the receiver of a
// success answer's body. A member of any other name is not sent until Call learns it. Every member
// has an initialiser, so callers can name just the members they set:
// GetGatewaysIDParams{.ID = id, .Version = version}.

// The multipart form of an upload: the field and the file name the part is sent under, and what the
// missing-stream error calls the document.
struct UploadForm {
  std::string_view field;
  std::string_view file_name;
  std::string_view what;
};

struct GetGatewaysParams {
  static constexpr const Endpoint& kEndpoint = kGetGateways;
  using Result = GetGatewaysOKBody;
  std::optional<int32_t> Limit{};
  std::optional<std::string> Start{};
  std::string Version{};
};

struct GetGatewaysIDParams {
  static constexpr const Endpoint& kEndpoint = kGetGatewaysID;
  using Result = Gateway;
  std::string ID{};
  std::string Version{};
};

struct PostGatewaysParams {
  static constexpr const Endpoint& kEndpoint = kPostGateways;
  using Result = Gateway;
  PostGatewaysBody Body{};
  std::string Version{};
};

struct PatchGatewaysIDParams {
  static constexpr const Endpoint& kEndpoint = kPatchGatewaysID;
  using Result = Gateway;
  PatchGatewaysIDBody Body{};
  std::string ID{};
  std::string Version{};
};

struct DeleteGatewaysIDParams {
  static constexpr const Endpoint& kEndpoint = kDeleteGatewaysID;
  using Result = NoContent;
  std::string ID{};
  std::string Version{};
};

struct GetGatewaysGatewayIDVirtualConnectionsParams {
  static constexpr const Endpoint& kEndpoint = kGetGatewaysGatewayIDVirtualConnections;
  using Result = GetGatewaysGatewayIDVirtualConnectionsOKBody;
  std::string GatewayID{};
  std::optional<int32_t> Limit{};
  std::optional<std::string> Start{};
  std::string Version{};
};

struct GetGatewaysGatewayIDVirtualConnectionsIDParams {
  static constexpr const Endpoint& kEndpoint = kGetGatewaysGatewayIDVirtualConnectionsID;
  using Result = Virtualconnection;
  std::string GatewayID{};
  std::string ID{};
  std::string Version{};
};

struct PostGatewaysGatewayIDVirtualConnectionsParams {
  static constexpr const Endpoint& kEndpoint = kPostGatewaysGatewayIDVirtualConnections;
  using Result = Virtualconnection;
  PostGatewaysGatewayIDVirtualConnectionsBody Body{};
  std::string GatewayID{};
  std::string Version{};
};

struct PatchGatewaysGatewayIDVirtualConnectionsIDParams {
  static constexpr const Endpoint& kEndpoint = kPatchGatewaysGatewayIDVirtualConnectionsID;
  using Result = Virtualconnection;
  PatchGatewaysGatewayIDVirtualConnectionsIDBody Body{};
  std::string GatewayID{};
  std::string ID{};
  std::string Version{};
};

struct DeleteGatewaysGatewayIDVirtualConnectionsIDParams {
  static constexpr const Endpoint& kEndpoint = kDeleteGatewaysGatewayIDVirtualConnectionsID;
  using Result = NoContent;
  std::string GatewayID{};
  std::string ID{};
  std::string Version{};
};

struct GetOfferingTypesOfferingTypeLocationsParams {
  static constexpr const Endpoint& kEndpoint = kGetOfferingTypesOfferingTypeLocations;
  using Result = GetOfferingTypesOfferingTypeLocationsOKBody;
  std::optional<int32_t> Limit{};
  std::string OfferingType{};
  std::optional<std::string> Start{};
  std::string Version{};
};

struct GetLocationsNameOfferingTypesTypeParams {
  static constexpr const Endpoint& kEndpoint = kGetLocationsNameOfferingTypesType;
  using Result = GetLocationsNameOfferingTypesTypeOKBody;
  std::optional<int32_t> Limit{};
  std::string Name{};  // location name
  std::optional<std::string> Start{};
  std::string Type{};  // offering type
  std::string Version{};
};

struct GetOfferingTypesOfferingTypeSpeedsParams {
  static constexpr const Endpoint& kEndpoint = kGetOfferingTypesOfferingTypeSpeeds;
  using Result = GetOfferingTypesOfferingTypeSpeedsOKBody;
  std::optional<int32_t> Limit{};
  std::string OfferingType{};
  std::optional<std::string> Start{};
  std::string Version{};
};

struct GetGatewaysGatewayIDLoasParams {
  static constexpr const Endpoint& kEndpoint = kGetGatewaysGatewayIDLoas;
  using Result = Bytes;
  std::string GatewayID{};
  std::string Version{};
  // When set, the body of a success answer is written here (not kept) and the result is empty;
  // nothing is written for any other answer. Must outlive the call.
  kit::rest::BodySink* Sink = nullptr;
};

struct GetGatewaysGatewayIDCompletionNoticesParams {
  static constexpr const Endpoint& kEndpoint = kGetGatewaysGatewayIDCompletionNotices;
  using Result = Bytes;
  std::string GatewayID{};
  std::string Version{};
  // As for GetGatewaysGatewayIDLoasParams::Sink.
  kit::rest::BodySink* Sink = nullptr;
};

struct PutGatewaysGatewayIDCompletionNoticesParams {
  static constexpr const Endpoint& kEndpoint = kPutGatewaysGatewayIDCompletionNotices;
  using Result = Bytes;
  // The service expects this field and file name, whatever the stream's own name.
  static constexpr UploadForm kUpload{"upload", "completion_notice.pdf", "completion notice"};
  std::string GatewayID{};
  // The document to upload, read to its end (and closed, for a file stream) while the request is
  // built.
  std::shared_ptr<std::istream> Upfile{};
  std::string Version{};
};

// A parameters record: it names its endpoint row and the type of its success result.
template <typename P>
concept Operation = requires {
  { P::kEndpoint } -> std::convertible_to<const Endpoint&>;
  typename P::Result;
};

// Call visit(placeholder, member pointer) for each path member the record has, in filling order.
template <typename P, typename Visit>
constexpr void ForEachPathMember(Visit&& visit) {
  if constexpr (requires { &P::GatewayID; }) visit(std::string_view("gateway_id"), &P::GatewayID);
  if constexpr (requires { &P::ID; }) visit(std::string_view("id"), &P::ID);
  if constexpr (requires { &P::Name; }) visit(std::string_view("name"), &P::Name);
  if constexpr (requires { &P::Type; }) visit(std::string_view("type"), &P::Type);
  if constexpr (requires { &P::OfferingType; }) visit(std::string_view("offering_type"), &P::OfferingType);
}

// Return whether the record's path members fill exactly the placeholders of its row's path.
template <typename P>
consteval bool FillsItsPath() {
  const std::string_view path = P::kEndpoint.path;
  std::size_t placeholders = 0;
  for (std::size_t open = path.find('{'); open != std::string_view::npos; open = path.find('{', open + 1)) {
    ++placeholders;
  }
  std::size_t members = 0;
  std::size_t filled = 0;
  ForEachPathMember<P>([&](std::string_view name, auto) {
    ++members;
    for (std::size_t open = path.find('{'); open != std::string_view::npos; open = path.find('{', open + 1)) {
      if (path.substr(open + 1, name.size()) == name && path.substr(open + 1 + name.size(), 1) == "}") {
        ++filled;
        break;
      }
    }
  });
  return members == placeholders && filled == placeholders;
}

// Send the operation and return its success result (NoContent for a deletion, the body's bytes for
// a file answer, else the decoded record), or one of these errors: ServiceError for a status the
// endpoint declares (text: the service's error lines and trace), WderrorError or ServerError for any
// other status, a JSON decoding error of a success answer, and the client core's errors (login
// expired, refresh failure, build, network, certificate and time-out failures). A record with an
// Upfile but no stream fails with "parameter cannot be nil" and sends nothing.
template <Operation P>
kit::Result<typename P::Result> Call(APIClient& client, const P& params) {
  static_assert(FillsItsPath<P>(), "the record's path members must fill exactly its row's placeholders");
  RequestParts parts;
  ForEachPathMember<P>([&](std::string_view name, auto member) { parts.Path(name, params.*member); });
  if constexpr (requires { params.Limit; }) parts.Query("limit", params.Limit);
  if constexpr (requires { params.Start; }) parts.Query("start", params.Start);
  parts.Query("version", params.Version);
  if constexpr (requires { params.Body; }) parts.JsonBody(params.Body);
  if constexpr (requires { params.Upfile; }) {
    if (!params.Upfile) {
      return kit::Errorf("parameter cannot be nil: no " + std::string(P::kUpload.what) + " to upload");
    }
    parts.File(std::string(P::kUpload.field), kit::rest::File{std::string(P::kUpload.file_name), params.Upfile, ""});
  }
  if constexpr (requires { params.Sink; }) parts.Sink(params.Sink);
  return Call<typename P::Result>(client, P::kEndpoint, parts);
}

// Return a client of the service at base_url as given (without a scheme, "https://" is put in
// front). `context` and the members of `deps` must outlive it.
inline APIClient NewClient(kit::plugin::PluginContext& context, HTTPDeps deps, std::string base_url) {
  return APIClient(context, deps, [base = std::move(base_url)] { return base; });
}

}  // namespace wd::api
