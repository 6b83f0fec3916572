// The member tables of the service records, and the error texts of the service's error document.
#include "api/models.hpp"

#include <nlohmann/json.hpp>

#include "api/model_codec.hpp"

namespace wd::api {
namespace {

const std::vector<std::string> kUpDown = {"DOWN", "UP"};
constexpr const char* kUrlPattern = R"(^http(s)?:\/\/([^\/?#]*)([^?#]*)(\?([^#]*))?(#(.*))?$)";

}  // namespace

template <>
struct ModelSchema<GatewayResourceGroup> {
  static constexpr std::string_view kName = "GatewayResourceGroup";
  static constexpr std::string_view kPath = "";
  static const auto& Fields() {
    using R = GatewayResourceGroup;
    static const auto fields = std::make_tuple(
        Field("id", &R::ID, Emit::kOmitEmpty)
            .Pattern("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
    return fields;
  }
};

template <>
struct ModelSchema<Gateway> {
  static constexpr std::string_view kName = "Gateway";
  static constexpr std::string_view kPath = "";
  static const auto& Fields() {
    using R = Gateway;
    static const auto fields = std::make_tuple(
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
        Field("type", &R::Type, Emit::kOmitEmpty));
    return fields;
  }
};

template <>
struct ModelSchema<Virtualconnection> {
  static constexpr std::string_view kName = "Virtualconnection";
  static constexpr std::string_view kPath = "";
  static const auto& Fields() {
    using R = Virtualconnection;
    static const auto fields = std::make_tuple(
        Field("created_at", &R::CreatedAt).Format("date-time"),
        Field("id", &R::ID, Emit::kOmitEmpty),
        Field("name", &R::Name, Emit::kOmitEmpty),
        Field("network_account", &R::NetworkAccount, Emit::kOmitEmpty),
        Field("network_id", &R::NetworkID, Emit::kOmitEmpty),
        Field("status", &R::Status, Emit::kOmitEmpty)
            .OneOf({"pending", "attached", "approval_pending", "rejected", "expired", "deleting",
                    "detached_by_network_pending", "detached_by_network"}),
        Field("type", &R::Type, Emit::kOmitEmpty));
    return fields;
  }
};

template <>
struct ModelSchema<Locations> {
  static constexpr std::string_view kName = "Locations";
  static constexpr std::string_view kPath = "";
  static const auto& Fields() {
    using R = Locations;
    static const auto fields = std::make_tuple(
        Field("billing_location", &R::BillingLocation, Emit::kOmitEmpty),
        Field("building_colocation_owner", &R::BuildingColocationOwner, Emit::kOmitEmpty),
        Field("display_name", &R::DisplayName, Emit::kOmitEmpty),
        Field("location_type", &R::LocationType, Emit::kOmitEmpty),
        Field("market", &R::Market, Emit::kOmitEmpty),
        Field("market_geography", &R::MarketGeography, Emit::kOmitEmpty),
        Field("mzr", &R::Mzr, Emit::kOmitEmpty),
        Field("name", &R::Name, Emit::kOmitEmpty),
        Field("offering_type", &R::OfferingType, Emit::kOmitEmpty),
        Field("vpc_region", &R::VpcRegion, Emit::kOmitEmpty));
    return fields;
  }
};

template <>
struct ModelSchema<Offeringspeed> {
  static constexpr std::string_view kName = "Offeringspeed";
  static constexpr std::string_view kPath = "";
  static const auto& Fields() {
    using R = Offeringspeed;
    static const auto fields = std::make_tuple(Field("id", &R::ID, Emit::kOmitEmpty),
                                               Field("link_speed", &R::LinkSpeed, Emit::kOmitEmpty));
    return fields;
  }
};

template <>
struct ModelSchema<Crossconnectrouters> {
  static constexpr std::string_view kName = "Crossconnectrouters";
  static constexpr std::string_view kPath = "";
  static const auto& Fields() {
    using R = Crossconnectrouters;
    static const auto fields =
        std::make_tuple(Field("router_name", &R::RouterName, Emit::kOmitEmpty),
                        Field("total_connections", &R::TotalConnections, Emit::kOmitEmpty));
    return fields;
  }
};

template <>
struct ModelSchema<WderrorErrorsItems0Target> {
  static constexpr std::string_view kName = "WderrorErrorsItems0Target";
  static constexpr std::string_view kPath = "";
  static const auto& Fields() {
    using R = WderrorErrorsItems0Target;
    static const auto fields =
        std::make_tuple(Field("name", &R::Name).Required(),
                        Field("type", &R::Type).Required().OneOf({"field", "parameter", "header"}));
    return fields;
  }
};

template <>
struct ModelSchema<WderrorErrorsItems0> {
  static constexpr std::string_view kName = "WderrorErrorsItems0";
  static constexpr std::string_view kPath = "";
  static const auto& Fields() {
    using R = WderrorErrorsItems0;
    static const auto fields =
        std::make_tuple(Field("code", &R::Code, Emit::kOmitEmpty).Pattern("^[a-z]+(_[a-z]+)*$"),
                        Field("message", &R::Message, Emit::kOmitEmpty),
                        Field("more_info", &R::MoreInfo, Emit::kOmitEmpty).Pattern(kUrlPattern),
                        Field("target", &R::Target, Emit::kOmitEmpty));
    return fields;
  }
};

template <>
struct ModelSchema<Wderror> {
  static constexpr std::string_view kName = "Wderror";
  static constexpr std::string_view kPath = "";
  static const auto& Fields() {
    using R = Wderror;
    static const auto fields =
        std::make_tuple(Field("errors", &R::Errors).Required(),
                        Field("trace", &R::Trace, Emit::kOmitEmpty).Pattern("^[-0-9a-zA-Z_]+$"));
    return fields;
  }
};

template <>
struct ModelSchema<PageLink> {
  static constexpr std::string_view kName = "PageLink";
  static constexpr std::string_view kPath = "";
  static const auto& Fields() {
    static const auto fields = std::make_tuple(Field("href", &PageLink::Href).Required().Pattern(kUrlPattern));
    return fields;
  }
};

// The five envelopes share everything but the name and place of their list member: members are in
// ascending order of their field names. Returned as First, list, Limit, Next, TotalCount.
template <typename R, typename List>
auto EnvelopeFields(std::string_view list_key, List R::*list) {
  return std::make_tuple(Field("first", &R::First, Emit::kOmitEmpty), Field(list_key, list).Required(),
                         Field("limit", &R::Limit, Emit::kOmitEmpty).Minimum(1).Maximum(100),
                         Field("next", &R::Next, Emit::kOmitEmpty),
                         Field("total_count", &R::TotalCount, Emit::kOmitEmpty).Minimum(0));
}

template <>
struct ModelSchema<GetGatewaysOKBody> {
  static constexpr std::string_view kName = "GetGatewaysOKBody";
  static constexpr std::string_view kPath = "";
  static const auto& Fields() {
    // First, Gateways, Limit, Next, TotalCount
    static const auto fields = EnvelopeFields("gateways", &GetGatewaysOKBody::Gateways);
    return fields;
  }
};

template <>
struct ModelSchema<GetGatewaysGatewayIDVirtualConnectionsOKBody> {
  static constexpr std::string_view kName = "GetGatewaysGatewayIDVirtualConnectionsOKBody";
  static constexpr std::string_view kPath = "";
  static const auto& Fields() {
    static const auto all = EnvelopeFields("virtual_connections",
                                           &GetGatewaysGatewayIDVirtualConnectionsOKBody::VirtualConnections);
    // First, Limit, Next, TotalCount, VirtualConnections
    static const auto fields = std::make_tuple(std::get<0>(all), std::get<2>(all), std::get<3>(all),
                                               std::get<4>(all), std::get<1>(all));
    return fields;
  }
};

template <>
struct ModelSchema<GetOfferingTypesOfferingTypeLocationsOKBody> {
  static constexpr std::string_view kName = "GetOfferingTypesOfferingTypeLocationsOKBody";
  static constexpr std::string_view kPath = "";
  static const auto& Fields() {
    static const auto all =
        EnvelopeFields("locations", &GetOfferingTypesOfferingTypeLocationsOKBody::Locations);
    // First, Limit, Locations, Next, TotalCount
    static const auto fields = std::make_tuple(std::get<0>(all), std::get<2>(all), std::get<1>(all),
                                               std::get<3>(all), std::get<4>(all));
    return fields;
  }
};

template <>
struct ModelSchema<GetOfferingTypesOfferingTypeSpeedsOKBody> {
  static constexpr std::string_view kName = "GetOfferingTypesOfferingTypeSpeedsOKBody";
  static constexpr std::string_view kPath = "";
  static const auto& Fields() {
    static const auto all = EnvelopeFields("speeds", &GetOfferingTypesOfferingTypeSpeedsOKBody::Speeds);
    // First, Limit, Next, Speeds, TotalCount
    static const auto fields = std::make_tuple(std::get<0>(all), std::get<2>(all), std::get<3>(all),
                                               std::get<1>(all), std::get<4>(all));
    return fields;
  }
};

template <>
struct ModelSchema<GetLocationsNameOfferingTypesTypeOKBody> {
  static constexpr std::string_view kName = "GetLocationsNameOfferingTypesTypeOKBody";
  static constexpr std::string_view kPath = "";
  static const auto& Fields() {
    static const auto all = EnvelopeFields("cross_connect_routers",
                                           &GetLocationsNameOfferingTypesTypeOKBody::CrossConnectRouters);
    // CrossConnectRouters, First, Limit, Next, TotalCount
    static const auto fields = std::make_tuple(std::get<1>(all), std::get<0>(all), std::get<2>(all),
                                               std::get<3>(all), std::get<4>(all));
    return fields;
  }
};

template <>
struct ModelSchema<PostGatewaysParamsBodyResourceGroup> {
  static constexpr std::string_view kName = "PostGatewaysParamsBodyResourceGroup";
  // Validated on its own it still reports the path it has inside the request body.
  static constexpr std::string_view kPath = "body.resource_group";
  static const auto& Fields() {
    static const auto fields =
        std::make_tuple(Field("id", &PostGatewaysParamsBodyResourceGroup::ID, Emit::kOmitEmpty).Format("uuid"));
    return fields;
  }
};

template <>
struct ModelSchema<PostGatewaysBody> {
  static constexpr std::string_view kName = "PostGatewaysBody";
  static constexpr std::string_view kPath = "body";
  static const auto& Fields() {
    using R = PostGatewaysBody;
    static const auto fields = std::make_tuple(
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
        Field("type", &R::Type, Emit::kOmitEmpty));
    return fields;
  }
};

template <>
struct ModelSchema<PatchGatewaysIDBody> {
  static constexpr std::string_view kName = "PatchGatewaysIDBody";
  static constexpr std::string_view kPath = "body";
  static const auto& Fields() {
    using R = PatchGatewaysIDBody;
    static const auto fields = std::make_tuple(
        Field("global", &R::Global),
        Field("loa_reject_reason", &R::LoaRejectReason, Emit::kOmitEmpty),
        Field("name", &R::Name, Emit::kOmitEmpty),
        Field("operational_status", &R::OperationalStatus, Emit::kOmitEmpty).OneOf({"loa_accepted", "loa_rejected"}),
        Field("speed_mbps", &R::SpeedMbps, Emit::kOmitEmpty));
    return fields;
  }
};

template <>
struct ModelSchema<PostGatewaysGatewayIDVirtualConnectionsBody> {
  static constexpr std::string_view kName = "PostGatewaysGatewayIDVirtualConnectionsBody";
  static constexpr std::string_view kPath = "body";
  static const auto& Fields() {
    using R = PostGatewaysGatewayIDVirtualConnectionsBody;
    static const auto fields = std::make_tuple(Field("name", &R::Name, Emit::kOmitEmpty),
                                               Field("network_id", &R::NetworkID, Emit::kOmitEmpty),
                                               Field("type", &R::Type, Emit::kOmitEmpty));
    return fields;
  }
};

template <>
struct ModelSchema<PatchGatewaysGatewayIDVirtualConnectionsIDBody> {
  static constexpr std::string_view kName = "PatchGatewaysGatewayIDVirtualConnectionsIDBody";
  static constexpr std::string_view kPath = "body";
  static const auto& Fields() {
    using R = PatchGatewaysGatewayIDVirtualConnectionsIDBody;
    static const auto fields =
        std::make_tuple(Field("name", &R::Name, Emit::kOmitEmpty),
                        Field("status", &R::Status, Emit::kOmitEmpty).OneOf({"attached", "rejected"}));
    return fields;
  }
};

// The record operations, all delegating to the generic codec. The records hold no floating-point
// numbers or binary values, which are all that writing a document can fail on.
#define WD_API_DEFINE_RECORD(Type)                                                        \
  kit::Status Type::Validate(const Formats& formats) const {                              \
    std::vector<ValidationIssue> issues;                                                  \
    codec::ValidateRecord(*this, std::string(ModelSchema<Type>::kPath), formats, issues); \
    if (issues.empty()) return {};                                                        \
    return kit::MakeError<ValidationFailure>(std::move(issues));                          \
  }                                                                                       \
  kit::Result<std::string> Type::MarshalBinary() const { return ToJSON(*this); }          \
  kit::Status Type::UnmarshalBinary(std::string_view data) {                              \
    kit::Result<Json> doc = ParseJsonDocument(data);                                      \
    if (!doc.ok()) return doc.error();                                                    \
    Type decoded;                                                                         \
    if (kit::Status s = decoded.DecodeJsonValue(*doc); !s.ok()) return s;                 \
    *this = std::move(decoded);                                                           \
    return {};                                                                            \
  }                                                                                       \
  Json Type::ToJsonValue() const { return codec::EncodeRecord(*this); }                   \
  kit::Status Type::DecodeJsonValue(const Json& doc) { return codec::DecodeRecord(doc, *this); } \
  void Type::WriteJson(kit::JsonWriter& out) const { (void)out.Value(ToJsonValue()); }

WD_API_DEFINE_RECORD(GatewayResourceGroup)
WD_API_DEFINE_RECORD(Gateway)
WD_API_DEFINE_RECORD(Virtualconnection)
WD_API_DEFINE_RECORD(Locations)
WD_API_DEFINE_RECORD(Offeringspeed)
WD_API_DEFINE_RECORD(Crossconnectrouters)
WD_API_DEFINE_RECORD(WderrorErrorsItems0Target)
WD_API_DEFINE_RECORD(WderrorErrorsItems0)
WD_API_DEFINE_RECORD(Wderror)
WD_API_DEFINE_RECORD(PageLink)
WD_API_DEFINE_RECORD(GetGatewaysOKBody)
WD_API_DEFINE_RECORD(GetGatewaysGatewayIDVirtualConnectionsOKBody)
WD_API_DEFINE_RECORD(GetOfferingTypesOfferingTypeLocationsOKBody)
WD_API_DEFINE_RECORD(GetOfferingTypesOfferingTypeSpeedsOKBody)
WD_API_DEFINE_RECORD(GetLocationsNameOfferingTypesTypeOKBody)
WD_API_DEFINE_RECORD(PostGatewaysParamsBodyResourceGroup)
WD_API_DEFINE_RECORD(PostGatewaysBody)
WD_API_DEFINE_RECORD(PatchGatewaysIDBody)
WD_API_DEFINE_RECORD(PostGatewaysGatewayIDVirtualConnectionsBody)
WD_API_DEFINE_RECORD(PatchGatewaysGatewayIDVirtualConnectionsIDBody)

#undef WD_API_DEFINE_RECORD

std::string WderrorErrorsItems0::Error() const {
  std::vector<std::string> lines;
  if (!Code.empty()) lines.push_back("Error code: " + Code);
  if (!Message.empty()) lines.push_back("Error message: " + Message);
  if (Target) lines.push_back("Error target name: " + Target->Name + ", type: " + Target->Type);
  if (!MoreInfo.empty()) lines.push_back("For more details, refer to: " + MoreInfo);
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
  return text;
}

std::string Wderror::Error() const {
  std::string text;
  for (const WderrorErrorsItems0& item : Errors) text += item.Error() + "\n";
  return text + "Trace ID: " + Trace + "\n";
}

}  // namespace wd::api
