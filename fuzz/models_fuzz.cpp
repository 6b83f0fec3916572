// Fuzzes the service records: every model, page envelope and the error document, read directly
// and through the operations (status and body of the answer from the input).
//
// Input: one byte choosing the path and the record, then (operation path only) one byte choosing
// the status; the rest is the body.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "api/endpoint.hpp"
#include "api/endpoints.hpp"
#include "api/json_document.hpp"
#include "api/models.hpp"
#include "api/operations.hpp"
#include "fuzz_support.hpp"
#include "kit/base/clock.hpp"
#include "kit/base/environment.hpp"

namespace wd::fuzz {
namespace {

// Decode the text as T the two ways the records offer, then use whatever decoded as a command would:
// validate it, encode it and print its JSON.
template <typename T>
void Decode(std::string_view text) {
  kit::Result<T> decoded = api::DecodeJSON<T>(text);
  T record;
  const kit::Status unmarshalled = record.UnmarshalBinary(text);
  Check(unmarshalled.ok() == decoded.ok(), "UnmarshalBinary and DecodeJSON disagree");
  if (!decoded.ok()) {
    Check(!decoded.error().Text().empty(), "a decoding error without text");
    return;
  }
  Check(record == *decoded, "UnmarshalBinary and DecodeJSON decode differently");
  if (kit::Status valid = decoded->Validate(); !valid.ok()) {
    const auto* failure = valid.error().As<api::ValidationFailure>();
    Check(failure != nullptr && !failure->issues().empty(), "a validation error without issues");
  }
  kit::Result<std::string> bytes = decoded->MarshalBinary();
  Check(bytes.ok(), "MarshalBinary failed");
  Check(api::ParseJsonDocument(*bytes).ok(), "MarshalBinary wrote text that is not JSON");
  Check(api::ParseJsonDocument(api::ToJSON(*decoded, 4)).ok(), "ToJSON wrote text that is not JSON");
  // What was written reads again (its text may differ: times keep three fraction digits).
  T again;
  (void)again.UnmarshalBinary(*bytes);
  if constexpr (std::is_same_v<T, api::Wderror>) (void)decoded->Error();
  if constexpr (std::is_same_v<T, api::WderrorErrorsItems0>) (void)decoded->Error();
}

void DecodeRecord(uint8_t which, std::string_view text) {
  switch (which % 20) {
    case 0: return Decode<api::GatewayResourceGroup>(text);
    case 1: return Decode<api::Gateway>(text);
    case 2: return Decode<api::Virtualconnection>(text);
    case 3: return Decode<api::Locations>(text);
    case 4: return Decode<api::Offeringspeed>(text);
    case 5: return Decode<api::Crossconnectrouters>(text);
    case 6: return Decode<api::WderrorErrorsItems0Target>(text);
    case 7: return Decode<api::WderrorErrorsItems0>(text);
    case 8: return Decode<api::Wderror>(text);
    case 9: return Decode<api::PageLink>(text);
    case 10: return Decode<api::GetGatewaysOKBody>(text);
    case 11: return Decode<api::GetGatewaysGatewayIDVirtualConnectionsOKBody>(text);
    case 12: return Decode<api::GetOfferingTypesOfferingTypeLocationsOKBody>(text);
    case 13: return Decode<api::GetOfferingTypesOfferingTypeSpeedsOKBody>(text);
    case 14: return Decode<api::GetLocationsNameOfferingTypesTypeOKBody>(text);
    case 15: return Decode<api::PostGatewaysParamsBodyResourceGroup>(text);
    case 16: return Decode<api::PostGatewaysBody>(text);
    case 17: return Decode<api::PatchGatewaysIDBody>(text);
    case 18: return Decode<api::PostGatewaysGatewayIDVirtualConnectionsBody>(text);
    default: return Decode<api::PatchGatewaysGatewayIDVirtualConnectionsIDBody>(text);
  }
}

constexpr int kStatuses[] = {200, 201, 204, 400, 401, 404, 500, 503, 302, 0};

// Look at an operation's error as the commands do.
void Inspect(const kit::Error& error) {
  (void)error.Text();
  if (const auto* service = error.As<api::ServiceError>()) (void)service->Name();
  if (const auto* document = error.As<api::WderrorError>()) (void)document->Payload.Error();
}

template <typename T>
void Use(const kit::Result<T>& result) {
  if (!result.ok()) return Inspect(result.error());
  if constexpr (!std::is_same_v<T, api::Bytes> && !std::is_same_v<T, api::NoContent>) {
    (void)result->Validate();
    (void)api::ToJSON(*result, 4);
  }
}

// Answer one operation with the status and body.
void Operate(uint8_t which, int status, std::string_view body) {
  Context context;
  FixedTransport http;
  http.answer.status = status;
  http.answer.body = std::string(body);
  kit::MapEnvironment env;
  kit::FixedClock clock{kit::TimePoint{}};
  const api::HTTPDeps deps{http, env, clock};
  api::APIClient client = api::NewClient(context, deps, "https://wd.test/v1");
  switch (which % 12) {
    case 0:
      return Use(api::Call(client, api::GetGatewaysParams{.Limit = 10, .Start = "s"}));
    case 1:
      return Use(api::Call(client, api::GetGatewaysIDParams{.ID = "g-1"}));
    case 2:
      return Use(api::Call(client, api::PostGatewaysParams{.Body = {.Name = "n"}}));
    case 3:
      return Use(api::Call(client, api::PatchGatewaysIDParams{.ID = "g-1"}));
    case 4:
      return Use(api::Call(client, api::DeleteGatewaysIDParams{.ID = "g-1"}));
    case 5:
      return Use(api::Call(client, api::GetGatewaysGatewayIDVirtualConnectionsParams{.GatewayID = "g-1"}));
    case 6:
      return Use(
          api::Call(client, api::GetGatewaysGatewayIDVirtualConnectionsIDParams{.GatewayID = "g-1", .ID = "v-1"}));
    case 7:
      return Use(api::Call(client, api::GetOfferingTypesOfferingTypeLocationsParams{.OfferingType = "DEDICATED"}));
    case 8:
      return Use(api::Call(client, api::GetLocationsNameOfferingTypesTypeParams{.Name = "dal10", .Type = "DEDICATED"}));
    case 9:
      return Use(api::Call(client, api::GetOfferingTypesOfferingTypeSpeedsParams{.OfferingType = "DEDICATED"}));
    case 10:
      return Use(api::Call(client, api::GetGatewaysGatewayIDLoasParams{.GatewayID = "g-1"}));
    default: {
      // A declared and an undeclared status of the same answer.
      kit::rest::HttpResponse response;
      response.status = status;
      response.body = std::string(body);
      Inspect(api::ErrorOf(api::kPostGateways, response));
      Inspect(api::ErrorOf(api::kDeleteGatewaysID, response));
    }
  }
}

}  // namespace
}  // namespace wd::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  wd::fuzz::Input in(data, size);
  const uint8_t mode = in.Byte();
  if (mode < 128) {
    wd::fuzz::DecodeRecord(mode, in.Rest());
  } else {
    const int status = wd::fuzz::kStatuses[in.Byte() % std::size(wd::fuzz::kStatuses)];
    wd::fuzz::Operate(mode, status, in.Rest());
  }
  return 0;
}
