// The records of the Wendrel service: resources, page envelopes, the error document and the request
// bodies, with their JSON form and documented constraints.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/datetime.hpp"
#include "api/json_document.hpp"
#include "api/model_list.hpp"
#include "api/validation.hpp"
#include "kit/base/error.hpp"
#include "kit/base/json_text.hpp"

namespace wd::api {

// The operations every record offers. Members are described once, in models.cpp.
//   Validate: check the documented constraints; a ValidationFailure ("validation failure list") when
//     any is broken.
//   MarshalBinary: the compact JSON form; it cannot fail.
//   UnmarshalBinary: decode JSON into a fresh record and replace this one only when that succeeded.
//   ToJsonValue / DecodeJsonValue: the same through a parsed document; DecodeJsonValue fills this
//     record in place, as members of an enclosing document are filled.
//   WriteJson: write the JSON form as the next value of a writer in DocumentStyle (see ToJSON).
#define WD_API_RECORD_OPERATIONS(Type)                                    \
  kit::Status Validate(const Formats& formats = DefaultFormats()) const; \
  kit::Result<std::string> MarshalBinary() const;                        \
  kit::Status UnmarshalBinary(std::string_view data);                    \
  Json ToJsonValue() const;                                              \
  kit::Status DecodeJsonValue(const Json& doc);                          \
  void WriteJson(kit::JsonWriter& out) const;                            \
  bool operator==(const Type&) const = default

struct GatewayResourceGroup {
  std::string ID;

  WD_API_RECORD_OPERATIONS(GatewayResourceGroup);
};

// A dedicated connection between the user's premises and the cloud.
struct Gateway {
  int64_t BgpAsn = 0;
  std::string BgpBaseCidr;
  std::string BgpCerCidr;
  int64_t BgpNorvAsn = 0;
  std::string BgpNorvCidr;
  std::string BgpStatus;
  std::string CompletionNoticeRejectReason;
  DateTime CreatedAt;
  std::string Crn;
  std::string CrossConnectRouter;
  bool Global = false;
  std::string ID;
  std::string LinkStatus;
  std::string LocationDisplayName;
  std::string LocationName;
  bool Metered = false;
  std::string Name;
  std::string OperationalStatus;
  std::optional<GatewayResourceGroup> ResourceGroup;
  int64_t SpeedMbps = 0;
  std::string Type;

  WD_API_RECORD_OPERATIONS(Gateway);
};

// A connection of a gateway to a cloud network.
struct Virtualconnection {
  DateTime CreatedAt;
  std::string ID;
  std::string Name;
  std::string NetworkAccount;
  std::string NetworkID;
  std::string Status;
  std::string Type;

  WD_API_RECORD_OPERATIONS(Virtualconnection);
};

// One location where an offering type is available.
struct Locations {
  std::string BillingLocation;
  std::string BuildingColocationOwner;
  std::string DisplayName;
  std::string LocationType;
  std::string Market;
  std::string MarketGeography;
  bool Mzr = false;
  std::string Name;
  std::string OfferingType;
  std::string VpcRegion;

  WD_API_RECORD_OPERATIONS(Locations);
};

struct Offeringspeed {
  std::string ID;
  int64_t LinkSpeed = 0;

  WD_API_RECORD_OPERATIONS(Offeringspeed);
};

// One cross-connect router of a location.
struct Crossconnectrouters {
  std::string RouterName;
  int64_t TotalConnections = 0;

  WD_API_RECORD_OPERATIONS(Crossconnectrouters);
};

struct WderrorErrorsItems0Target {
  std::string Name;
  std::string Type;

  WD_API_RECORD_OPERATIONS(WderrorErrorsItems0Target);
};

// One error of the service's error document.
struct WderrorErrorsItems0 {
  std::string Code;
  std::string Message;
  std::string MoreInfo;
  std::optional<WderrorErrorsItems0Target> Target;

  // Return the lines "Error code: …", "Error message: …", "Error target name: …, type: …" and
  // "For more details, refer to: …" that apply, joined by "\n" without a final one; empty text when
  // none applies.
  std::string Error() const;

  WD_API_RECORD_OPERATIONS(WderrorErrorsItems0);
};

// The service's error document.
struct Wderror {
  ModelList<WderrorErrorsItems0> Errors;
  std::string Trace;

  // Return each item's text followed by "\n", then "Trace ID: <trace>\n"; always ends with that line.
  std::string Error() const;

  WD_API_RECORD_OPERATIONS(Wderror);
};

// The link to a page of a list answer. All envelopes' first and next links share this shape.
struct PageLink {
  std::optional<std::string> Href;

  WD_API_RECORD_OPERATIONS(PageLink);
};

using GetGatewaysOKBodyFirst = PageLink;
using GetGatewaysOKBodyNext = PageLink;
using GetGatewaysGatewayIDVirtualConnectionsOKBodyFirst = PageLink;
using GetGatewaysGatewayIDVirtualConnectionsOKBodyNext = PageLink;
using GetOfferingTypesOfferingTypeLocationsOKBodyFirst = PageLink;
using GetOfferingTypesOfferingTypeLocationsOKBodyNext = PageLink;
using GetOfferingTypesOfferingTypeSpeedsOKBodyFirst = PageLink;
using GetOfferingTypesOfferingTypeSpeedsOKBodyNext = PageLink;
using GetLocationsNameOfferingTypesTypeOKBodyFirst = PageLink;
using GetLocationsNameOfferingTypesTypeOKBodyNext = PageLink;

// The size of the answer a page was decoded from, counted so that a list can bound what one listing
// takes in. Bookkeeping, not part of the page's value: no JSON form carries it and equality ignores it.
struct AnswerSize {
  std::uint64_t bytes = 0;
  bool operator==(const AnswerSize&) const { return true; }
};

// Page envelopes of the list answers; members in ascending order of their field names, then the
// size of the answer (filled by Call).
struct GetGatewaysOKBody {
  std::optional<GetGatewaysOKBodyFirst> First;
  ModelList<Gateway> Gateways;
  int64_t Limit = 0;
  std::optional<GetGatewaysOKBodyNext> Next;
  std::optional<int64_t> TotalCount;
  AnswerSize Received;

  WD_API_RECORD_OPERATIONS(GetGatewaysOKBody);
};

struct GetGatewaysGatewayIDVirtualConnectionsOKBody {
  std::optional<GetGatewaysGatewayIDVirtualConnectionsOKBodyFirst> First;
  int64_t Limit = 0;
  std::optional<GetGatewaysGatewayIDVirtualConnectionsOKBodyNext> Next;
  std::optional<int64_t> TotalCount;
  ModelList<Virtualconnection> VirtualConnections;
  AnswerSize Received;

  WD_API_RECORD_OPERATIONS(GetGatewaysGatewayIDVirtualConnectionsOKBody);
};

struct GetOfferingTypesOfferingTypeLocationsOKBody {
  std::optional<GetOfferingTypesOfferingTypeLocationsOKBodyFirst> First;
  int64_t Limit = 0;
  ModelList<wd::api::Locations> Locations;
  std::optional<GetOfferingTypesOfferingTypeLocationsOKBodyNext> Next;
  std::optional<int64_t> TotalCount;
  AnswerSize Received;

  WD_API_RECORD_OPERATIONS(GetOfferingTypesOfferingTypeLocationsOKBody);
};

struct GetOfferingTypesOfferingTypeSpeedsOKBody {
  std::optional<GetOfferingTypesOfferingTypeSpeedsOKBodyFirst> First;
  int64_t Limit = 0;
  std::optional<GetOfferingTypesOfferingTypeSpeedsOKBodyNext> Next;
  ModelList<Offeringspeed> Speeds;
  std::optional<int64_t> TotalCount;
  AnswerSize Received;

  WD_API_RECORD_OPERATIONS(GetOfferingTypesOfferingTypeSpeedsOKBody);
};

struct GetLocationsNameOfferingTypesTypeOKBody {
  ModelList<Crossconnectrouters> CrossConnectRouters;
  std::optional<GetLocationsNameOfferingTypesTypeOKBodyFirst> First;
  int64_t Limit = 0;
  std::optional<GetLocationsNameOfferingTypesTypeOKBodyNext> Next;
  std::optional<int64_t> TotalCount;
  AnswerSize Received;

  WD_API_RECORD_OPERATIONS(GetLocationsNameOfferingTypesTypeOKBody);
};

// Request bodies. Their validation paths start with "body".

struct PostGatewaysParamsBodyResourceGroup {
  std::string ID;  // a UUID

  WD_API_RECORD_OPERATIONS(PostGatewaysParamsBodyResourceGroup);
};

// Create a gateway.
struct PostGatewaysBody {
  int64_t BgpAsn = 0;
  std::string BgpBaseCidr;
  std::string BgpCerCidr;
  std::string BgpNorvCidr;
  std::string CarrierName;
  std::string CrossConnectRouter;
  std::string CustomerName;
  bool Global = false;
  std::string LocationName;
  bool Metered = false;
  std::string Name;
  std::string Provider;
  std::optional<PostGatewaysParamsBodyResourceGroup> ResourceGroup;
  int64_t SpeedMbps = 0;
  std::string Type;

  WD_API_RECORD_OPERATIONS(PostGatewaysBody);
};

// Update a gateway. "global" is always sent, so the caller must fill Global.
struct PatchGatewaysIDBody {
  bool Global = false;
  std::string LoaRejectReason;
  std::string Name;
  std::string OperationalStatus;
  int64_t SpeedMbps = 0;

  WD_API_RECORD_OPERATIONS(PatchGatewaysIDBody);
};

// Create a virtual connection.
struct PostGatewaysGatewayIDVirtualConnectionsBody {
  std::string Name;
  std::string NetworkID;
  std::string Type;

  WD_API_RECORD_OPERATIONS(PostGatewaysGatewayIDVirtualConnectionsBody);
};

// Update a virtual connection.
struct PatchGatewaysGatewayIDVirtualConnectionsIDBody {
  std::string Name;
  std::string Status;

  WD_API_RECORD_OPERATIONS(PatchGatewaysGatewayIDVirtualConnectionsIDBody);
};

#undef WD_API_RECORD_OPERATIONS

// Return a fresh record decoded from JSON text: undeclared keys are ignored, missing members stay
// empty, "null" gives the empty record; a syntax error or a value of the wrong JSON type is an error.
template <typename T>
kit::Result<T> DecodeJSON(std::string_view text) {
  T record;
  RETURN_IF_ERROR(record.UnmarshalBinary(text));
  return record;
}

// The JSON text of the records: compact when indent is negative, else indented by that many blanks
// per level; characters a terminal could act on as \u escapes, as IsEscapedForDisplay says, and each
// ill-formed UTF-8 sequence (a truncated one counting once) as one U+FFFD.
inline kit::JsonStyle DocumentStyle(int indent) {
  return kit::JsonStyle{.indent = indent,
                        .escape_for_display = true,
                        .short_escapes = true,
                        .replace = kit::JsonStyle::Replace::kEachSubpart,
                        .escape_replacement = false};
}

// Return the JSON text of a record or of a list of records in DocumentStyle(indent). An empty list
// is "[]".
template <typename T>
std::string ToJSON(const T& record, int indent = -1) {
  kit::JsonWriter out(DocumentStyle(indent));
  record.WriteJson(out);
  return out.Take();
}
template <typename T>
std::string ToJSON(const std::vector<T>& records, int indent = -1) {
  kit::JsonWriter out(DocumentStyle(indent));
  out.BeginArray();
  for (const T& record : records) record.WriteJson(out);
  out.EndArray();
  return out.Take();
}

// MarshalBinary of a record that may be absent: an absent one gives empty output.
template <typename T>
kit::Result<std::string> MarshalBinary(const std::optional<T>& record) {
  if (!record) return std::string();
  return record->MarshalBinary();
}

}  // namespace wd::api
