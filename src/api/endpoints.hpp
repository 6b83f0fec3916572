// The endpoints of the Wendrel service, one row each. Paths are relative to the base URL, which
// ends in "/v1".
#pragma once

#include "api/endpoint.hpp"

namespace wd::api {

// Gateways.
inline constexpr Endpoint kGetGateways{"GetGateways", Method::kGet, "/gateways", 200, {404, 500}};
// The "{id}" placeholder has to be filled by Path("id", ...); a placeholder with no matching Path
// call stays literally in the URL.
inline constexpr Endpoint kGetGatewaysID{"GetGatewaysID", Method::kGet, "/gateways/{id}", 200, {404, 500}};
// Creations succeed with 201 and also declare 400, so a refused body comes back as a ServiceError
// named "PostGatewaysBadRequest".
inline constexpr Endpoint kPostGateways{"PostGateways", Method::kPost, "/gateways", 201, {400, 404, 500}};
inline constexpr Endpoint kPatchGatewaysID{"PatchGatewaysID", Method::kPatch, "/gateways/{id}", 200, {404, 500}};
// Deletions succeed with 204, which suits Call<NoContent>, and declare only 404; a 500 then
// becomes a WderrorError or a ServerError, not a ServiceError.
inline constexpr Endpoint kDeleteGatewaysID{"DeleteGatewaysID", Method::kDelete, "/gateways/{id}", 204, {404}};

// Virtual connections of a gateway.
inline constexpr Endpoint kGetGatewaysGatewayIDVirtualConnections{
    "GetGatewaysGatewayIDVirtualConnections", Method::kGet, "/gateways/{gateway_id}/virtual_connections", 200,
    {404, 500}};
// Two placeholders to fill: Path("gateway_id", ...) and Path("id", ...).
inline constexpr Endpoint kGetGatewaysGatewayIDVirtualConnectionsID{
    "GetGatewaysGatewayIDVirtualConnectionsID", Method::kGet, "/gateways/{gateway_id}/virtual_connections/{id}",
    200, {404, 500}};
inline constexpr Endpoint kPostGatewaysGatewayIDVirtualConnections{
    "PostGatewaysGatewayIDVirtualConnections", Method::kPost, "/gateways/{gateway_id}/virtual_connections", 201,
    {400, 404, 500}};
inline constexpr Endpoint kPatchGatewaysGatewayIDVirtualConnectionsID{
    "PatchGatewaysGatewayIDVirtualConnectionsID", Method::kPatch,
    "/gateways/{gateway_id}/virtual_connections/{id}", 200, {404, 500}};
inline constexpr Endpoint kDeleteGatewaysGatewayIDVirtualConnectionsID{
    "DeleteGatewaysGatewayIDVirtualConnectionsID", Method::kDelete,
    "/gateways/{gateway_id}/virtual_connections/{id}", 204, {404}};

// Offerings and locations.
inline constexpr Endpoint kGetOfferingTypesOfferingTypeLocations{
    "GetOfferingTypesOfferingTypeLocations", Method::kGet, "/offering_types/{offering_type}/locations", 200,
    {404, 500}};
// The placeholder names here are "name" and "type", not "offering_type", so the Path calls must
// use exactly these names.
inline constexpr Endpoint kGetLocationsNameOfferingTypesType{
    "GetLocationsNameOfferingTypesType", Method::kGet, "/locations/{name}/offering_types/{type}", 200, {404, 500}};
// A StatusSet keeps at most four statuses, and every row here declares at most three.
inline constexpr Endpoint kGetOfferingTypesOfferingTypeSpeeds{
    "GetOfferingTypesOfferingTypeSpeeds", Method::kGet, "/offering_types/{offering_type}/speeds", 200, {404, 500}};

// Documents of a gateway.
inline constexpr Endpoint kGetGatewaysGatewayIDLoas{
    "GetGatewaysGatewayIDLoas", Method::kGet, "/gateways/{gateway_id}/loas", 200, {404, 500}};
inline constexpr Endpoint kGetGatewaysGatewayIDCompletionNotices{
    "GetGatewaysGatewayIDCompletionNotices", Method::kGet, "/gateways/{gateway_id}/completion_notices", 200,
    {404, 500}};
// This is the one PUT, and it succeeds with 201 rather than 200.
inline constexpr Endpoint kPutGatewaysGatewayIDCompletionNotices{
    "PutGatewaysGatewayIDCompletionNotices", Method::kPut, "/gateways/{gateway_id}/completion_notices", 201,
    {400, 404, 500}};

}  // namespace wd::api
