// The member tables of the service records, and the error texts of the service's error document.
#include "api/models.hpp"

#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

#include "api/model_codec.hpp"

namespace wd::api {
namespace {

// Allowed values shared by the bgp_status and link_status members of Gateway. Those members also
// omit empty values, so a gateway whose status was never set is written without the key.
const std::vector<std::string> kUpDown = {"DOWN", "UP"};
constexpr const char* kUrlPattern = R"(^http(s)?:\/\/([^\/?#]*)([^?#]*)(\?([^#]*))?(#(.*))?$)";

}  // namespace

// The pointer parameter only picks the overload and is never read. The table is a function-local
// static, so it is built on the first call and shared by all later calls. The id pattern is the
// 8-4-4-4-12 hex layout and accepts either case, so upper- and lower-case ids both pass.
const auto& FieldsOf(const GatewayResourceGroup*) {
  using R = GatewayResourceGroup;
  static const auto table = kit::codec::MakeTable("GatewayResourceGroup", std::make_tuple(
      Field("id", &R::ID, Emit::kOmitEmpty)
          .Pattern("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$")));
  return table;
}

// Entries follow the ascending order of their JSON keys, as the struct members do. created_at,
// global and metered carry no kOmitEmpty. Every encoded gateway therefore has these three keys,
// even when Global or Metered is false. created_at is also checked against the date-time format.
const auto& FieldsOf(const Gateway*) {
  using R = Gateway;
  static const auto table = kit::codec::MakeTable("Gateway", std::make_tuple(
      Field("bgp_asn", &R::BgpAsn, Emit::kOmitEmpty),
      Field("bgp_base_cidr", &R::BgpBaseCidr, Emit::kOmitEmpty),
      Field("bgp_cer_cidr", &R::BgpCerCidr, Emit::kOmitEmpty),
      Field("bgp_norv_asn", &R::BgpNorvAsn, Emit::kOmitEmpty),
      Field("bgp_norv_cidr", &R::BgpNorvCidr, Emit::kOmitEmpty),
      Field("bgp_status", &R::BgpStatus, Emit::kOmitEmpty).OneOf(kUpDown),
      Field("completion_notice_reject_reason", &R::CompletionNoticeRejectReason, Emit::kOmitEmpty),
      Field("created_at", &R::CreatedAt).Format("date-time"),
      Field("crn", &R::Crn, Emit::kOmitEmpty),
      Field("cross_connect_router", &R::CrossConnectRouter, Emit::kOmitEmpty),
      Field("global", &R::Global),
      Field("id", &R::ID, Emit::kOmitEmpty),
      Field("link_status", &R::LinkStatus, Emit::kOmitEmpty).OneOf(kUpDown),
      Field("location_display_name", &R::LocationDisplayName, Emit::kOmitEmpty),
      Field("location_name", &R::LocationName, Emit::kOmitEmpty),
      Field("metered", &R::Metered),
      Field("name", &R::Name, Emit::kOmitEmpty),
      Field("operational_status", &R::OperationalStatus, Emit::kOmitEmpty),
      Field("resource_group", &R::ResourceGroup, Emit::kOmitEmpty),
      Field("speed_mbps", &R::SpeedMbps, Emit::kOmitEmpty),
      Field("type", &R::Type, Emit::kOmitEmpty)));
  return table;
}

// A status must be one of the eight listed words. Matching is by exact text, so "Attached" fails
// while "attached" passes.
const auto& FieldsOf(const Virtualconnection*) {
  using R = Virtualconnection;
  static const auto table = kit::codec::MakeTable("Virtualconnection", std::make_tuple(
      Field("created_at", &R::CreatedAt).Format("date-time"),
      Field("id", &R::ID, Emit::kOmitEmpty),
      Field("name", &R::Name, Emit::kOmitEmpty),
      Field("network_account", &R::NetworkAccount, Emit::kOmitEmpty),
      Field("network_id", &R::NetworkID, Emit::kOmitEmpty),
      Field("status", &R::Status, Emit::kOmitEmpty)
          .OneOf({"pending", "attached", "approval_pending", "rejected", "expired", "deleting",
                  "detached_by_network_pending", "detached_by_network"}),
      Field("type", &R::Type, Emit::kOmitEmpty)));
  return table;
}

// Every member omits empty values, so a location whose Mzr is false is written without an "mzr"
// key.
const auto& FieldsOf(const Locations*) {
  using R = Locations;
  static const auto table = kit::codec::MakeTable("Locations", std::make_tuple(
      Field("billing_location", &R::BillingLocation, Emit::kOmitEmpty),
      Field("building_colocation_owner", &R::BuildingColocationOwner, Emit::kOmitEmpty),
      Field("display_name", &R::DisplayName, Emit::kOmitEmpty),
      Field("location_type", &R::LocationType, Emit::kOmitEmpty),
      Field("market", &R::Market, Emit::kOmitEmpty),
      Field("market_geography", &R::MarketGeography, Emit::kOmitEmpty),
      Field("mzr", &R::Mzr, Emit::kOmitEmpty),
      Field("name", &R::Name, Emit::kOmitEmpty),
      Field("offering_type", &R::OfferingType, Emit::kOmitEmpty),
      Field("vpc_region", &R::VpcRegion, Emit::kOmitEmpty)));
  return table;
}

const auto& FieldsOf(const Offeringspeed*) {
  using R = Offeringspeed;
  static const auto table = kit::codec::MakeTable(
      "Offeringspeed",
      std::make_tuple(Field("id", &R::ID, Emit::kOmitEmpty), Field("link_speed", &R::LinkSpeed, Emit::kOmitEmpty)));
  return table;
}

const auto& FieldsOf(const Crossconnectrouters*) {
  using R = Crossconnectrouters;
  static const auto table = kit::codec::MakeTable(
      "Crossconnectrouters",
      std::make_tuple(Field("router_name", &R::RouterName, Emit::kOmitEmpty),
                      Field("total_connections", &R::TotalConnections, Emit::kOmitEmpty)));
  return table;
}

// Both members are required and neither omits empty values, so an encoded target always has both
// keys. type must be "field", "parameter" or "header".
const auto& FieldsOf(const WderrorErrorsItems0Target*) {
  using R = WderrorErrorsItems0Target;
  static const auto table = kit::codec::MakeTable(
      "WderrorErrorsItems0Target",
      std::make_tuple(Field("name", &R::Name).Required(),
                      Field("type", &R::Type).Required().OneOf({"field", "parameter", "header"})));
  return table;
}

// code must be lower-case words joined by single underscores: "not_found" passes, while
// "Not_found", "a__b" and "_x" fail. more_info uses the shared URL pattern.
const auto& FieldsOf(const WderrorErrorsItems0*) {
  using R = WderrorErrorsItems0;
  static const auto table = kit::codec::MakeTable(
      "WderrorErrorsItems0",
      std::make_tuple(Field("code", &R::Code, Emit::kOmitEmpty).Pattern("^[a-z]+(_[a-z]+)*$"),
                      Field("message", &R::Message, Emit::kOmitEmpty),
                      Field("more_info", &R::MoreInfo, Emit::kOmitEmpty).Pattern(kUrlPattern),
                      Field("target", &R::Target, Emit::kOmitEmpty)));
  return table;
}

// errors is required. With a ModelList, a document without the key fails that rule, while
// "errors": [] passes. trace allows only letters, digits, '-' and '_'.
const auto& FieldsOf(const Wderror*) {
  using R = Wderror;
  static const auto table = kit::codec::MakeTable(
      "Wderror",
      std::make_tuple(Field("errors", &R::Errors).Required(),
                      Field("trace", &R::Trace, Emit::kOmitEmpty).Pattern("^[-0-9a-zA-Z_]+$")));
  return table;
}

// href is an optional string marked Required, so a link without href fails validation. A present
// href must also match the URL pattern.
const auto& FieldsOf(const PageLink*) {
  static const auto table = kit::codec::MakeTable(
      "PageLink", std::make_tuple(Field("href", &PageLink::Href).Required().Pattern(kUrlPattern)));
  return table;
}

// The five envelopes share everything but the name and place of their list member: members are in
// ascending order of their field names. Returned as First, list, Limit, Next, TotalCount.
template <typename R, typename List>
auto EnvelopeFields(std::string_view list_key, List R::*list) {
  // Builds the five shared entries. Only the list entry is Required, and only the list entry is
  // left without kOmitEmpty, so the list key is always written. Limit must lie in 1..100 and
  // TotalCount must not be negative. Each caller reorders the tuple by index so that its table
  // stays in ascending key order.
  return std::make_tuple(Field("first", &R::First, Emit::kOmitEmpty), Field(list_key, list).Required(),
                         Field("limit", &R::Limit, Emit::kOmitEmpty).Minimum(1).Maximum(100),
                         Field("next", &R::Next, Emit::kOmitEmpty),
                         Field("total_count", &R::TotalCount, Emit::kOmitEmpty).Minimum(0));
}

// "gateways" already sorts between "first" and "limit", so the tuple from EnvelopeFields is used
// as it is.
const auto& FieldsOf(const GetGatewaysOKBody*) {
  // First, Gateways, Limit, Next, TotalCount
  static const auto table =
      kit::codec::MakeTable("GetGatewaysOKBody", EnvelopeFields("gateways", &GetGatewaysOKBody::Gateways));
  return table;
}

// "virtual_connections" sorts after every other key, so the list entry (index 1) moves to the end:
// 0, 2, 3, 4, 1. Both statics are built once; the table holds copies of the entries in all.
const auto& FieldsOf(const GetGatewaysGatewayIDVirtualConnectionsOKBody*) {
  static const auto all = EnvelopeFields("virtual_connections",
                                         &GetGatewaysGatewayIDVirtualConnectionsOKBody::VirtualConnections);
  // First, Limit, Next, TotalCount, VirtualConnections
  static const auto table = kit::codec::MakeTable(
      "GetGatewaysGatewayIDVirtualConnectionsOKBody",
      std::make_tuple(std::get<0>(all), std::get<2>(all), std::get<3>(all), std::get<4>(all), std::get<1>(all)));
  return table;
}

// "locations" sorts between "limit" and "next", giving the order 0, 2, 1, 3, 4.
const auto& FieldsOf(const GetOfferingTypesOfferingTypeLocationsOKBody*) {
  static const auto all =
      EnvelopeFields("locations", &GetOfferingTypesOfferingTypeLocationsOKBody::Locations);
  // First, Limit, Locations, Next, TotalCount
  static const auto table = kit::codec::MakeTable(
      "GetOfferingTypesOfferingTypeLocationsOKBody",
      std::make_tuple(std::get<0>(all), std::get<2>(all), std::get<1>(all), std::get<3>(all), std::get<4>(all)));
  return table;
}

// "speeds" sorts between "next" and "total_count", giving the order 0, 2, 3, 1, 4.
const auto& FieldsOf(const GetOfferingTypesOfferingTypeSpeedsOKBody*) {
  static const auto all = EnvelopeFields("speeds", &GetOfferingTypesOfferingTypeSpeedsOKBody::Speeds);
  // First, Limit, Next, Speeds, TotalCount
  static const auto table = kit::codec::MakeTable(
      "GetOfferingTypesOfferingTypeSpeedsOKBody",
      std::make_tuple(std::get<0>(all), std::get<2>(all), std::get<3>(all), std::get<1>(all), std::get<4>(all)));
  return table;
}

// "cross_connect_routers" sorts before "first", so the list entry (index 1) leads: 1, 0, 2, 3, 4.
const auto& FieldsOf(const GetLocationsNameOfferingTypesTypeOKBody*) {
  static const auto all = EnvelopeFields("cross_connect_routers",
                                         &GetLocationsNameOfferingTypesTypeOKBody::CrossConnectRouters);
  // CrossConnectRouters, First, Limit, Next, TotalCount
  static const auto table = kit::codec::MakeTable(
      "GetLocationsNameOfferingTypesTypeOKBody",
      std::make_tuple(std::get<1>(all), std::get<0>(all), std::get<2>(all), std::get<3>(all), std::get<4>(all)));
  return table;
}

// This id is checked with the "uuid" format, where the response-side resource group uses an
// explicit pattern.
const auto& FieldsOf(const PostGatewaysParamsBodyResourceGroup*) {
  static const auto table = kit::codec::MakeTable(
      "PostGatewaysParamsBodyResourceGroup",
      std::make_tuple(Field("id", &PostGatewaysParamsBodyResourceGroup::ID, Emit::kOmitEmpty).Format("uuid")));
  return table;
}

// global and metered carry no kOmitEmpty, so a create request always sends both, false included.
// Every other member is dropped when empty.
const auto& FieldsOf(const PostGatewaysBody*) {
  using R = PostGatewaysBody;
  static const auto table = kit::codec::MakeTable("PostGatewaysBody", std::make_tuple(
      Field("bgp_asn", &R::BgpAsn, Emit::kOmitEmpty),
      Field("bgp_base_cidr", &R::BgpBaseCidr, Emit::kOmitEmpty),
      Field("bgp_cer_cidr", &R::BgpCerCidr, Emit::kOmitEmpty),
      Field("bgp_norv_cidr", &R::BgpNorvCidr, Emit::kOmitEmpty),
      Field("carrier_name", &R::CarrierName, Emit::kOmitEmpty),
      Field("cross_connect_router", &R::CrossConnectRouter, Emit::kOmitEmpty),
      Field("customer_name", &R::CustomerName, Emit::kOmitEmpty),
      Field("global", &R::Global),
      Field("location_name", &R::LocationName, Emit::kOmitEmpty),
      Field("metered", &R::Metered),
      Field("name", &R::Name, Emit::kOmitEmpty),
      Field("provider", &R::Provider, Emit::kOmitEmpty),
      Field("resource_group", &R::ResourceGroup, Emit::kOmitEmpty),
      Field("speed_mbps", &R::SpeedMbps, Emit::kOmitEmpty),
      Field("type", &R::Type, Emit::kOmitEmpty)));
  return table;
}

// global is always sent, which is why the caller must fill Global. When operational_status is set,
// it may only be loa_accepted or loa_rejected.
const auto& FieldsOf(const PatchGatewaysIDBody*) {
  using R = PatchGatewaysIDBody;
  static const auto table = kit::codec::MakeTable("PatchGatewaysIDBody", std::make_tuple(
      Field("global", &R::Global),
      Field("loa_reject_reason", &R::LoaRejectReason, Emit::kOmitEmpty),
      Field("name", &R::Name, Emit::kOmitEmpty),
      Field("operational_status", &R::OperationalStatus, Emit::kOmitEmpty).OneOf({"loa_accepted", "loa_rejected"}),
      Field("speed_mbps", &R::SpeedMbps, Emit::kOmitEmpty)));
  return table;
}

const auto& FieldsOf(const PostGatewaysGatewayIDVirtualConnectionsBody*) {
  using R = PostGatewaysGatewayIDVirtualConnectionsBody;
  static const auto table = kit::codec::MakeTable(
      "PostGatewaysGatewayIDVirtualConnectionsBody",
      std::make_tuple(Field("name", &R::Name, Emit::kOmitEmpty), Field("network_id", &R::NetworkID, Emit::kOmitEmpty),
                      Field("type", &R::Type, Emit::kOmitEmpty)));
  return table;
}

// When status is set, only "attached" and "rejected" are accepted.
const auto& FieldsOf(const PatchGatewaysGatewayIDVirtualConnectionsIDBody*) {
  using R = PatchGatewaysGatewayIDVirtualConnectionsIDBody;
  static const auto table = kit::codec::MakeTable(
      "PatchGatewaysGatewayIDVirtualConnectionsIDBody",
      std::make_tuple(Field("name", &R::Name, Emit::kOmitEmpty),
                      Field("status", &R::Status, Emit::kOmitEmpty).OneOf({"attached", "rejected"})));
  return table;
}

namespace codec {
namespace {

// Names the JSON kind of a value for error texts. Every kind not listed falls to "number", and
// that includes signed, unsigned and floating-point numbers.
std::string JsonKind(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "bool";
    case Json::value_t::string: return "string";
    case Json::value_t::array: return "array";
    case Json::value_t::object: return "object";
    default: return "number";
  }
}

// "Gateway.speed_mbps"
std::string FieldName(const kit::codec::Where& where) {
  return std::string(where.record) + "." + std::string(where.key);
}

}  // namespace

// With no key, as for a value that is not inside a record member, the text leaves out the field. A
// string given for Gateway.speed_mbps reads "json: cannot unmarshal string into field
// Gateway.speed_mbps of type int64".
kit::Error ServiceDialect::Mismatch(const Json& value, const kit::codec::Where& where, std::string_view type) {
  if (where.key.empty()) {
    return kit::Errorf("json: cannot unmarshal " + JsonKind(value) + " into a value of type " + std::string(type));
  }
  return kit::Errorf("json: cannot unmarshal " + JsonKind(value) + " into field " + FieldName(where) + " of type " +
                     std::string(type));
}

// A JSON null is accepted and leaves out as it was. After UnmarshalBinary, which decodes into a
// fresh record, that is the empty string.
kit::Status ServiceDialect::DecodeScalar(const Json& value, std::string& out, const kit::codec::Where& where) {
  if (value.is_null()) return {};
  if (!value.is_string()) return Mismatch(value, where, "string");
  out = value.get<std::string>();
  return {};
}

// The JSON parser stores non-negative integers as unsigned, so a value such as 42 takes the second
// branch below. Only negative integers take the first branch.
kit::Status ServiceDialect::DecodeScalar(const Json& value, int64_t& out, const kit::codec::Where& where) {
  if (value.is_null()) return {};
  // is_number_integer is true for unsigned values too, hence the extra test.
  if (value.is_number_integer() && !value.is_number_unsigned()) {
    out = value.get<int64_t>();
    return {};
  }
  // An unsigned value is taken only up to 9223372036854775807. One more, 9223372036854775808,
  // falls through to the number error below.
  if (value.is_number_unsigned() && value.get<uint64_t>() <= uint64_t{std::numeric_limits<int64_t>::max()}) {
    out = static_cast<int64_t>(value.get<uint64_t>());
    return {};
  }
  // Reached by floating-point values such as 1.5 and by unsigned values too large for int64. The
  // text quotes the number as dump() prints it.
  if (value.is_number()) {
    return kit::Errorf("json: cannot unmarshal number " + value.dump() + " into field " + FieldName(where) +
                       " of type int64");
  }
  return Mismatch(value, where, "int64");
}

// Only true and false are accepted. The numbers 0 and 1, or the strings "true" and "false", are
// mismatches of type bool.
kit::Status ServiceDialect::DecodeScalar(const Json& value, bool& out, const kit::codec::Where& where) {
  if (value.is_null()) return {};
  if (!value.is_boolean()) return Mismatch(value, where, "bool");
  out = value.get<bool>();
  return {};
}

// The value must be a string, and DateTime::Parse decides whether its text is valid. A parse error
// is returned as it is, before out is assigned.
kit::Status ServiceDialect::DecodeScalar(const Json& value, DateTime& out, const kit::codec::Where& where) {
  if (value.is_null()) return {};
  if (!value.is_string()) return Mismatch(value, where, "date-time");
  ASSIGN_OR_RETURN(out, DateTime::Parse(value.get_ref<const std::string&>()));
  return {};
}

// A DateTime is written as the string from ToString, the form that DecodeScalar parses back.
Json ServiceDialect::EncodeScalar(const DateTime& value) { return Json(value.ToString()); }

}  // namespace codec

// The record operations, all delegating to the generic codec; `path` starts the record's validation
// paths. The records hold no floating-point numbers or binary values, which are all that writing a
// document can fail on.
#define WD_API_DEFINE_RECORD(Type, path)                                                            \
  kit::Status Type::Validate(const Formats& formats) const {                                        \
    std::vector<ValidationIssue> issues;                                                            \
    codec::ValidateRecord(*this, path, formats, issues);                                            \
    if (issues.empty()) return {};                                                                  \
    return kit::MakeError<ValidationFailure>(std::move(issues));                                    \
  }                                                                                                 \
  kit::Result<std::string> Type::MarshalBinary() const { return ToJSON(*this); }                    \
  kit::Status Type::UnmarshalBinary(std::string_view data) {                                        \
    ASSIGN_OR_RETURN(const Json doc, ParseJsonDocument(data));                                      \
    Type decoded;                                                                                   \
    RETURN_IF_ERROR(decoded.DecodeJsonValue(doc));                                                  \
    *this = std::move(decoded);                                                                     \
    return {};                                                                                      \
  }                                                                                                 \
  Json Type::ToJsonValue() const { return kit::codec::EncodeRecord<codec::ServiceDialect>(*this); } \
  kit::Status Type::DecodeJsonValue(const Json& doc) {                                              \
    return kit::codec::DecodeRecord<codec::ServiceDialect>(doc, *this);                             \
  }                                                                                                 \
  void Type::WriteJson(kit::JsonWriter& out) const { (void)out.Value(ToJsonValue()); }

// Response records and envelopes get an empty root path. Request bodies below get "body", so their
// validation issues are reported under the request body.
WD_API_DEFINE_RECORD(GatewayResourceGroup, "")
WD_API_DEFINE_RECORD(Gateway, "")
WD_API_DEFINE_RECORD(Virtualconnection, "")
WD_API_DEFINE_RECORD(Locations, "")
WD_API_DEFINE_RECORD(Offeringspeed, "")
WD_API_DEFINE_RECORD(Crossconnectrouters, "")
WD_API_DEFINE_RECORD(WderrorErrorsItems0Target, "")
WD_API_DEFINE_RECORD(WderrorErrorsItems0, "")
WD_API_DEFINE_RECORD(Wderror, "")
WD_API_DEFINE_RECORD(PageLink, "")
WD_API_DEFINE_RECORD(GetGatewaysOKBody, "")
WD_API_DEFINE_RECORD(GetGatewaysGatewayIDVirtualConnectionsOKBody, "")
WD_API_DEFINE_RECORD(GetOfferingTypesOfferingTypeLocationsOKBody, "")
WD_API_DEFINE_RECORD(GetOfferingTypesOfferingTypeSpeedsOKBody, "")
WD_API_DEFINE_RECORD(GetLocationsNameOfferingTypesTypeOKBody, "")
// Validated on its own it still reports the path it has inside the request body.
WD_API_DEFINE_RECORD(PostGatewaysParamsBodyResourceGroup, "body.resource_group")
WD_API_DEFINE_RECORD(PostGatewaysBody, "body")
WD_API_DEFINE_RECORD(PatchGatewaysIDBody, "body")
WD_API_DEFINE_RECORD(PostGatewaysGatewayIDVirtualConnectionsBody, "body")
WD_API_DEFINE_RECORD(PatchGatewaysGatewayIDVirtualConnectionsIDBody, "body")

#undef WD_API_DEFINE_RECORD

std::string WderrorErrorsItems0::Error() const {
  // Lines are gathered first and joined afterwards, so the text never ends with "\n". Their order
  // is fixed: code, message, target, then more info.
  std::vector<std::string> lines;
  if (!Code.empty()) lines.push_back("Error code: " + Code);
  if (!Message.empty()) lines.push_back("Error message: " + Message);
  // A target that is present is printed even when its name or type is empty, e.g. "Error target
  // name: , type: ".
  if (Target) lines.push_back("Error target name: " + Target->Name + ", type: " + Target->Type);
  if (!MoreInfo.empty()) lines.push_back("For more details, refer to: " + MoreInfo);
  std::string text;
  // The separator goes before every line but the first: lines "a" and "b" give "a\nb".
  for (size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
  return text;
}

// Each item's text is followed by "\n", even when that text is empty. Two items give
// "t1\nt2\nTrace ID: x\n", and an empty Errors with an empty Trace gives "Trace ID: \n".
std::string Wderror::Error() const {
  std::string text;
  for (const WderrorErrorsItems0& item : Errors) text += item.Error() + "\n";
  return text + "Trace ID: " + Trace + "\n";
}

}  // namespace wd::api
