// The in-memory Wendrel service of the fake (see stateful_wendrel.hpp).
//
// Gateway provisioning, as the fake plays it. A gateway in one of the automatic states moves one
// step on each GET of that gateway by id, before the answer is made, so a client that polls the
// gateway sees progress; list answers never move anything, so paging stays stable.
//
//   POST /v1/gateways            -> create_pending
//   create_pending               -> loa_created                  (automatic: the LOA is ready)
//   loa_created   PATCH operational_status=loa_accepted -> loa_accepted
//                 PATCH operational_status=loa_rejected -> loa_rejected
//   loa_accepted                 -> awaiting_completion_notice   (automatic)
//   loa_rejected                 -> loa_created                  (automatic: a new LOA is issued)
//   awaiting_completion_notice  PUT completion_notices -> provisioning
//   provisioning                 -> provisioned                  (automatic: link and BGP "UP")
//
// Any other state, and any spelling other than these lower-case ones (a test may put "LOA_CREATED"
// in directly), stays as it is. The LOA can be downloaded in every state but create_pending; a
// completion notice can be uploaded only in awaiting_completion_notice.
//
// Virtual connections start "pending" and become "attached" on the next GET of the connection.
#include "fake_service/stateful_wendrel.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "fake_service/http_text.hpp"

namespace wd::fake {
namespace {

using nlohmann::json;

// Resource group id given to every demo gateway, and to a created gateway whose body has no
// resource_group id.
constexpr char kDefaultResourceGroup[] = "5b7d4e1f-0a9c-4b3d-8e2f-1a0b9c8d7e6f";
// Service-side ASN written into bgp_norv_asn of every gateway that CreateGateway or AddDemoGateway
// builds.
constexpr int kNorvAsn = 64999;

// One fixed location the fake offers. All members point at string literals, so the pointers
// FindLocation hands out stay valid for the whole run.
struct LocationRow {
  const char* name;
  const char* display_name;
  const char* market;
  const char* geography;
  const char* billing;
  const char* owner;
  const char* vpc_region;
  bool hosting;  // offered for DEDICATED_HOSTING too
};

// The only locations the fake knows. Their order sets the order of location lists and the
// round-robin that AddNumberedGateways uses.
constexpr LocationRow kLocations[] = {
    {"dal09", "Dallas 9", "Dallas", "N/S America", "us", "Colo One", "us-central", true},
    {"fra04", "Frankfurt 4", "Frankfurt", "Europe", "eu", "Colo Two", "eu-central", true},
    {"syd05", "Sydney 5", "Sydney", "Asia Pacific", "ap", "Colo Three", "ap-south", false},
};

// Case-sensitive, so "dedicated" is an unknown offering type.
bool KnownOffering(const std::string& type) { return type == "DEDICATED" || type == "DEDICATED_HOSTING"; }

// Return the row only when the location offers the type. Every row offers DEDICATED, and only rows
// with hosting set offer DEDICATED_HOSTING. Any other type gives nullptr, so ("syd05",
// "DEDICATED_HOSTING") finds nothing.
const LocationRow* FindLocation(const std::string& name, const std::string& type) {
  for (const LocationRow& row : kLocations) {
    if (name == row.name && (type == "DEDICATED" || (type == "DEDICATED_HOSTING" && row.hosting))) return &row;
  }
  return nullptr;
}

// FindLocation does the filtering, so DEDICATED_HOSTING lists dal09 and fra04 in table order, and
// an unknown type gives an empty list.
std::vector<json> LocationsOf(const std::string& type) {
  std::vector<json> out;
  for (const LocationRow& row : kLocations) {
    if (FindLocation(row.name, type) == nullptr) continue;
    out.push_back({{"billing_location", row.billing},
                   {"building_colocation_owner", row.owner},
                   {"display_name", row.display_name},
                   {"location_type", "PoP"},
                   {"market", row.market},
                   {"market_geography", row.geography},
                   {"mzr", false},
                   {"name", row.name},
                   {"offering_type", type},
                   {"vpc_region", row.vpc_region}});
  }
  return out;
}

// Router names are built from the location text alone, without checking the location table.
// DEDICATED_HOSTING gets one router and any other type gets two. CreateGateway uses the first one
// as its default.
std::vector<json> RoutersOf(const std::string& location, const std::string& type) {
  if (type == "DEDICATED_HOSTING") return {{{"router_name", "xcr03." + location}, {"total_connections", 0}}};
  return {{{"router_name", "xcr01." + location}, {"total_connections", 3}},
          {{"router_name", "xcr02." + location}, {"total_connections", 1}}};
}

// Each id is the lower-cased type plus the speed, e.g. "dedicated-1000". CreateGateway also checks
// requested speeds against this list, so only DEDICATED accepts 10000.
std::vector<json> SpeedsOf(const std::string& type) {
  std::vector<json> out;
  const std::vector<int> speeds = type == "DEDICATED" ? std::vector<int>{1000, 2000, 5000, 10000}
                                                      : std::vector<int>{1000, 2000, 5000};
  for (int mbps : speeds) out.push_back({{"id", ToLower(type) + "-" + std::to_string(mbps)}, {"link_speed", mbps}});
  return out;
}

// A missing member and a non-string member both give "", so callers treat an empty result as "not
// given".
std::string Text(const json& doc, const char* member) {
  auto it = doc.find(member);
  return it != doc.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The serial is printed as lower-case hex padded to 12 digits; serial 26 gives prefix +
// "-00000000001a".
std::string SerialId(const char* prefix, int serial) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%s-%012x", prefix, serial);
  return buffer;
}

// Split a raw path into percent-decoded segments, dropping empty ones.
std::vector<std::string> Segments(const std::string& path) {
  std::vector<std::string> out;
  size_t pos = 0;
  // The loop runs while pos <= size so the text after the last slash is read. Empty pieces are
  // skipped, so "/v1//gateways/" gives {"v1", "gateways"}. Decoding after the split keeps an
  // encoded slash ("%2F") inside one segment.
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    if (slash == std::string::npos) slash = path.size();
    if (slash > pos) out.push_back(PercentDecode(std::string_view(path).substr(pos, slash - pos), false));
    pos = slash + 1;
  }
  return out;
}

// Target and type default to empty for 404s that name no parameter.
Answer NotFound(const std::string& message, const std::string& target = "", const std::string& type = "") {
  return WderrorAnswer(404, "not_found", message, target, type);
}

// Every field error uses status 400 and target type "field"; code tells missing from invalid
// values.
Answer BadField(const std::string& code, const std::string& message, const std::string& field) {
  return WderrorAnswer(400, code, message, field, "field");
}

Answer MethodNotAllowed(const RecordedRequest& request) {
  return WderrorAnswer(405, "method_not_allowed", "The method " + request.method + " is not allowed on " + request.path + ".");
}

Answer NoContent() {
  Answer answer;
  answer.status = 204;
  return answer;
}

// Move a gateway on by one automatic step (see the table at the top of this file).
void Advance(json& gateway) {
  // Works on the stored document in place, so the move persists. Only the exact lower-case states
  // match, and all others stay unchanged.
  const std::string state = Text(gateway, "operational_status");
  if (state == "create_pending" || state == "loa_rejected") {
    gateway["operational_status"] = "loa_created";
  } else if (state == "loa_accepted") {
    gateway["operational_status"] = "awaiting_completion_notice";
  } else if (state == "provisioning") {
    gateway["operational_status"] = "provisioned";
    // Reaching provisioned also turns both link and BGP status to "UP", which the earlier steps
    // leave as they were.
    gateway["link_status"] = "UP";
    gateway["bgp_status"] = "UP";
  }
}

// Parse a JSON object body; nothing when the body is not one.
std::optional<json> ObjectBody(const RecordedRequest& request) {
  // With exceptions turned off, nlohmann::json returns a discarded value for malformed text
  // instead of throwing.
  json doc = json::parse(request.body, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  return doc;
}

Answer NotAnObject() { return WderrorAnswer(400, "invalid_body", "The request body must be a JSON object."); }

// Check that member, when present, has the JSON type that accepts() tests; return the error answer.
template <typename Accepts>
std::optional<Answer> CheckType(const json& body, const char* member, Accepts accepts, const char* what) {
  auto it = body.find(member);
  if (it == body.end() || accepts(*it)) return std::nullopt;
  return BadField("invalid_field", std::string(member) + " must be " + what + ".", member);
}

// Predicates handed to CheckType as its accepts argument.
bool IsString(const json& v) { return v.is_string(); }
bool IsBool(const json& v) { return v.is_boolean(); }
bool IsInteger(const json& v) { return v.is_number_integer(); }
bool IsObject(const json& v) { return v.is_object(); }

// Parentheses and backslash delimit PDF literal strings, so they get a backslash. Control and
// non-ASCII bytes become '?' to keep the content stream plain ASCII.
std::string PdfEscape(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += (u < 0x20 || u > 0x7e) ? '?' : c;
  }
  return out;
}

}  // namespace

// Builds the first token pair with serial 0, the same pattern HandleToken later repeats with the
// refresh count.
StatefulWendrel::StatefulWendrel() {
  access_token_ = testing::MakeAccessToken(identity_, 0);
  refresh_token_ = "fake-refresh-0";
}

// base_url_ is the prefix of every paging href Page writes; without it the hrefs hold only the
// path.
void StatefulWendrel::SetBaseURL(std::string base_url) {
  std::lock_guard<std::mutex> lock(mutex_);
  base_url_ = std::move(base_url);
}

// ---- data ----------------------------------------------------------------------------------

std::string StatefulWendrel::AddGateway(nlohmann::json gateway) {
  std::lock_guard<std::mutex> lock(mutex_);
  return AddGatewayLocked(std::move(gateway));
}

// The caller must hold mutex_. A non-object becomes an empty object. A given id is kept when
// unused; otherwise serial ids are tried until one is free, so a clashing id is replaced.
// gateway_order_ keeps insertion order for listing.
std::string StatefulWendrel::AddGatewayLocked(nlohmann::json gateway) {
  if (!gateway.is_object()) gateway = json::object();
  std::string id = Text(gateway, "id");
  while (id.empty() || gateways_.count(id) > 0) id = SerialId("7b1c6fa0-3d2e-4c5b-9a8f", next_gateway_++);
  gateway["id"] = id;
  // A caller-supplied created_at is kept; only a missing one gets kCreatedAt.
  if (!gateway.contains("created_at")) gateway["created_at"] = kCreatedAt;
  gateways_[id].doc = std::move(gateway);
  gateway_order_.push_back(id);
  return id;
}

// Returns an empty string when the gateway is unknown. A connection without an id draws from
// next_connection_, the counter CreateConnection also uses.
std::string StatefulWendrel::AddVirtualConnection(const std::string& gateway_id, nlohmann::json connection) {
  std::lock_guard<std::mutex> lock(mutex_);
  Gw* gw = FindGateway(gateway_id);
  if (gw == nullptr) return {};
  if (!connection.is_object()) connection = json::object();
  std::string id = Text(connection, "id");
  if (id.empty()) id = SerialId("e3d2c1b0-5a4f-4e3d-8c2b", next_connection_++);
  connection["id"] = id;
  if (!connection.contains("created_at")) connection["created_at"] = kCreatedAt;
  gw->connections.push_back(std::move(connection));
  return id;
}

// Returns a copy and never calls Advance, so a test can inspect a gateway without moving it on,
// unlike an HTTP GET.
std::optional<nlohmann::json> StatefulWendrel::Gateway(const std::string& id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = gateways_.find(id);
  if (it == gateways_.end()) return std::nullopt;
  return it->second.doc;
}

// Copies taken in gateway_order_ order, the same order the list endpoint pages through.
std::vector<nlohmann::json> StatefulWendrel::Gateways() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<json> out;
  for (const auto& id : gateway_order_) out.push_back(gateways_.at(id).doc);
  return out;
}

std::vector<nlohmann::json> StatefulWendrel::VirtualConnections(const std::string& gateway_id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = gateways_.find(gateway_id);
  if (it == gateways_.end()) return {};
  return it->second.connections;
}

// Empty for an unknown gateway, and also for a known one until a PUT has stored a notice.
std::optional<std::string> StatefulWendrel::CompletionNotice(const std::string& gateway_id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = gateways_.find(gateway_id);
  if (it == gateways_.end()) return std::nullopt;
  return it->second.completion_notice;
}

// Clamped to 1..100, the same upper bound the limit parameter accepts; 0 becomes 1 and 500 becomes
// 100.
void StatefulWendrel::SetPageSize(int page_size) {
  std::lock_guard<std::mutex> lock(mutex_);
  page_size_ = std::clamp(page_size, 1, 100);
}

// The location is looked up as DEDICATED, and link and BGP are "UP" only for the state
// "provisioned". The document is built unlocked, and the lock is taken just for insertion.
std::string StatefulWendrel::AddDemoGateway(const std::string& name, const std::string& location,
                                            const std::string& state, int speed, int asn) {
  const LocationRow* row = FindLocation(location, "DEDICATED");
  const bool up = state == "provisioned";
  json doc = {{"bgp_asn", asn},
              {"bgp_base_cidr", "169.254.0.0/16"},
              {"bgp_cer_cidr", "169.254.0.10/30"},
              {"bgp_norv_asn", kNorvAsn},
              {"bgp_norv_cidr", "169.254.0.9/30"},
              {"bgp_status", up ? "UP" : "DOWN"},
              {"cross_connect_router", "xcr01." + location},
              {"global", false},
              {"link_status", up ? "UP" : "DOWN"},
              {"location_display_name", row->display_name},
              {"location_name", location},
              {"metered", true},
              {"name", name},
              {"operational_status", state},
              {"resource_group", {{"id", kDefaultResourceGroup}}},
              {"speed_mbps", speed},
              {"type", "DEDICATED"}};
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string id = AddGatewayLocked(std::move(doc));
  // The CRN needs the id, so it is written after insertion and while the lock still guards
  // identity_.
  gateways_[id].doc["crn"] = "crn:v1:norvcloud:public:wendrel::a/" + identity_.account_guid + "::gateway:" + id;
  return id;
}

// Seeds one gateway in each of three states: provisioned, loa_created and
// awaiting_completion_notice. Two attached connections go on the first one.
void StatefulWendrel::SeedDemoData() {
  const std::string first = AddDemoGateway("branch-office-dallas", "dal09", "provisioned", 1000, 64512);
  AddDemoGateway("datacenter-frankfurt", "fra04", "loa_created", 5000, 64513);
  AddDemoGateway("lab-sydney", "syd05", "awaiting_completion_notice", 2000, 64514);
  // The account is read in its own locked scope because AddVirtualConnection takes mutex_ itself,
  // and std::mutex cannot be locked twice by one thread.
  const std::string account = [this] {
    std::lock_guard<std::mutex> lock(mutex_);
    return identity_.account_guid;
  }();
  AddVirtualConnection(first, {{"name", "classic-link"}, {"status", "attached"}, {"type", "classic"}});
  AddVirtualConnection(first, {{"name", "vpc-production"},
                               {"network_account", account},
                               {"network_id", "crn:v1:norvcloud:public:is:us-central:a/" + account +
                                                  "::vpc:r006-2f3b"},
                               {"status", "attached"},
                               {"type", "vpc"}});
}

// Names run gateway-0001, gateway-0002 and so on. Location and speed cycle through their tables.
// For i = 5, the index (5-1) % 3 = 1 gives fra04, (5-1) % 4 = 0 gives 1000 Mbps, and the ASN is
// 64512 + 5 = 64517.
void StatefulWendrel::AddNumberedGateways(int count) {
  constexpr int kSpeeds[] = {1000, 2000, 5000, 10000};
  for (int i = 1; i <= count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "gateway-%04d", i);
    const LocationRow& row = kLocations[static_cast<size_t>(i - 1) % std::size(kLocations)];
    AddDemoGateway(name, row.name, "provisioned", kSpeeds[static_cast<size_t>(i - 1) % std::size(kSpeeds)],
                   64512 + i % 1000);
  }
}

// While set, this text is served as the LOA of every gateway; nullopt goes back to generating a
// PDF per gateway.
void StatefulWendrel::SetLoaDocument(std::optional<std::string> document) {
  std::lock_guard<std::mutex> lock(mutex_);
  loa_document_ = std::move(document);
}

// Builds a one-page PDF listing the gateway's name, id, location and router. It is made by hand so
// the byte offsets in the cross-reference table match the text exactly.
std::string StatefulWendrel::LoaDocument(const nlohmann::json& gateway) {
  const std::vector<std::string> lines = {
      "Letter of Authorisation and Connecting Facility Assignment",
      "Gateway: " + Text(gateway, "name") + " (" + Text(gateway, "id") + ")",
      "Location: " + Text(gateway, "location_display_name") + " (" + Text(gateway, "location_name") + ")",
      "Cross-connect router: " + Text(gateway, "cross_connect_router"),
  };
  // Text block in font F1 at 12 points, starting at (72, 720) with a 16-point line leading.
  std::string stream = "BT /F1 12 Tf 72 720 Td 16 TL";
  // The ' operator moves to the next line before showing the string, so each entry lands on its
  // own line.
  for (const auto& line : lines) stream += " (" + PdfEscape(line) + ") '";
  stream += " ET";
  // Index i becomes object i + 1, so the references inside ("2 0 R", "4 0 R", "5 0 R") depend on
  // this order.
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
      "<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  };
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    // Each object's starting byte offset is recorded before it is appended, for its
    // cross-reference entry.
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  // The table starts at object 0, the free-list head, so it has one more entry than there are
  // objects.
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char entry[32];
    // Every entry is exactly 20 bytes: a 10-digit offset, a 5-digit generation, "n", then space
    // and newline.
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    pdf += entry;
  }
  // startxref gives the byte offset of the "xref" keyword recorded above.
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

// ---- tokens --------------------------------------------------------------------------------

void StatefulWendrel::SetIdentity(const testing::TokenIdentity& identity) {
  std::lock_guard<std::mutex> lock(mutex_);
  identity_ = identity;
  // Rebuilds the access token with the current refresh count, so it reflects the new identity
  // without counting as a refresh.
  access_token_ = testing::MakeAccessToken(identity_, refreshes_);
}

std::string StatefulWendrel::AccessToken() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return access_token_;
}

std::string StatefulWendrel::RefreshToken() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return refresh_token_;
}

// Replaces both tokens outright and clears the expiry flag. The next refresh must present this
// refresh token.
void StatefulWendrel::SetTokens(std::string access_token, std::string refresh_token) {
  std::lock_guard<std::mutex> lock(mutex_);
  access_token_ = std::move(access_token);
  refresh_token_ = std::move(refresh_token);
  access_expired_ = false;
}

// The token string is kept but /v1 requests answer 401 until a successful refresh or SetTokens
// clears the flag.
void StatefulWendrel::ExpireAccessToken() {
  std::lock_guard<std::mutex> lock(mutex_);
  access_expired_ = true;
}

// Every POST to the token endpoint answers with this failure until ClearTokenFailure. Each one
// still counts in TokenRequestCount.
void StatefulWendrel::FailTokenRefresh(const TokenFailure& failure) {
  std::lock_guard<std::mutex> lock(mutex_);
  token_failure_ = failure;
}

void StatefulWendrel::ClearTokenFailure() {
  std::lock_guard<std::mutex> lock(mutex_);
  token_failure_.reset();
}

int StatefulWendrel::RefreshCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return refreshes_;
}

// Counts every request to the token endpoint, including failures and wrong methods; RefreshCount
// counts only successful refreshes.
int StatefulWendrel::TokenRequestCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return token_requests_;
}

// ---- requests ------------------------------------------------------------------------------

Answer StatefulWendrel::Handle(const RecordedRequest& request) {
  // Splitting needs no shared state, so it runs before the lock. Every handler below runs with
  // mutex_ held, which is why they call AddGatewayLocked rather than AddGateway.
  const std::vector<std::string> segments = Segments(request.path);
  std::lock_guard<std::mutex> lock(mutex_);
  // The token endpoint is matched before the bearer check, since a client with an expired token
  // must still reach it.
  if (segments == std::vector<std::string>{"identity", "token"}) return HandleToken(request);
  // Paths outside /v1 get 404 even without a valid token.
  if (segments.empty() || segments[0] != "v1") return NotFound("No resource at " + request.path + ".");
  // The expiry flag is checked first, so even the current token is refused once ExpireAccessToken
  // was called.
  if (access_expired_ || request.Header("Authorization") != "Bearer " + access_token_) return UnauthorizedAnswer();
  // Any non-empty version value passes. Checked after authentication, so a request with neither
  // gets 401.
  if (request.Query("version").empty()) {
    return WderrorAnswer(400, "missing_version", "The version query parameter is required.", "version", "parameter");
  }
  // Drops the leading "v1" so the route handlers index from the resource name.
  return HandleV1(request, {segments.begin() + 1, segments.end()});
}

Answer StatefulWendrel::HandleToken(const RecordedRequest& request) {
  // Counted before any check, so rejected and failed requests show up too.
  ++token_requests_;
  if (request.method != "POST") {
    return TokenErrorAnswer({405, "HVNIM0405E", "Method not allowed.", "", "", ""});
  }
  // An injected failure wins before the body is even read.
  if (token_failure_) return TokenErrorAnswer(*token_failure_);
  std::string grant_type, refresh_token;
  // The body is parsed like a query string, and only the first occurrence of each name is used.
  for (const auto& [name, value] : ParseQuery(request.body)) {
    if (name == "grant_type" && grant_type.empty()) grant_type = value;
    if (name == "refresh_token" && refresh_token.empty()) refresh_token = value;
  }
  if (grant_type != "refresh_token") {
    return TokenErrorAnswer({400, "HVNIM0103E", "Unsupported grant type.", "grant_type: " + grant_type, "", ""});
  }
  // A missing or stale refresh token gets the default failure. After each refresh the old refresh
  // token no longer matches.
  if (refresh_token.empty() || refresh_token != refresh_token_) return TokenErrorAnswer(TokenFailure{});
  ++refreshes_;
  // New tokens carry the refresh count, so the second refresh hands out "fake-refresh-2".
  access_token_ = testing::MakeAccessToken(identity_, refreshes_);
  refresh_token_ = "fake-refresh-" + std::to_string(refreshes_);
  access_expired_ = false;
  return TokenAnswer(access_token_, refresh_token_);
}

Answer StatefulWendrel::HandleV1(const RecordedRequest& request, const std::vector<std::string>& segments) {
  if (!segments.empty() && segments[0] == "gateways") return HandleGateways(request, segments);
  if (!segments.empty() && (segments[0] == "offering_types" || segments[0] == "locations")) {
    return HandleOfferings(request, segments);
  }
  return NotFound("No resource at " + request.path + ".");
}

// Serves offering_types/{type}/locations|speeds and locations/{name}/offering_types/{type}. The
// method is checked before the type, so a POST to an unknown type gets 405, not 404.
Answer StatefulWendrel::HandleOfferings(const RecordedRequest& request, const std::vector<std::string>& segments) {
  const bool get = request.method == "GET";
  if (segments.size() == 3 && segments[0] == "offering_types" &&
      (segments[2] == "locations" || segments[2] == "speeds")) {
    if (!get) return MethodNotAllowed(request);
    const std::string& type = segments[1];
    if (!KnownOffering(type)) return NotFound("Offering type " + type + " not found.", "offering_type", "parameter");
    // Locations page by name and speeds by id; these keys become the start tokens.
    if (segments[2] == "locations") return Page(request, request.path, "locations", LocationsOf(type), "name");
    return Page(request, request.path, "speeds", SpeedsOf(type), "id");
  }
  if (segments.size() == 4 && segments[0] == "locations" && segments[2] == "offering_types") {
    if (!get) return MethodNotAllowed(request);
    const std::string& name = segments[1];
    const std::string& type = segments[3];
    if (!KnownOffering(type)) return NotFound("Offering type " + type + " not found.", "type", "parameter");
    // An unknown location and one not offering the type both give this 404.
    if (FindLocation(name, type) == nullptr) {
      return NotFound("Location " + name + " does not offer " + type + ".", "name", "parameter");
    }
    return Page(request, request.path, "cross_connect_routers", RoutersOf(name, type), "router_name");
  }
  return NotFound("No resource at " + request.path + ".");
}

// Pointer into gateways_; it stays valid until that entry is erased. The caller holds mutex_.
StatefulWendrel::Gw* StatefulWendrel::FindGateway(const std::string& id) {
  auto it = gateways_.find(id);
  return it == gateways_.end() ? nullptr : &it->second;
}

Answer StatefulWendrel::HandleGateways(const RecordedRequest& request, const std::vector<std::string>& segments) {
  const std::string& method = request.method;
  // Listing does not call Advance, so paging sees stable states.
  if (segments.size() == 1) {
    if (method == "GET") {
      std::vector<json> items;
      for (const auto& id : gateway_order_) items.push_back(gateways_.at(id).doc);
      return Page(request, request.path, "gateways", items, "id");
    }
    if (method == "POST") return CreateGateway(request);
    return MethodNotAllowed(request);
  }
  const std::string& id = segments[1];
  Gw* gw = FindGateway(id);
  if (gw == nullptr) return NotFound("Gateway " + id + " not found.", "id", "parameter");
  if (segments.size() == 2) {
    if (method == "GET") {
      // The step happens before the answer is built, so a gateway in create_pending is answered as
      // loa_created on the first GET.
      Advance(gw->doc);
      return JsonAnswer(200, gw->doc);
    }
    if (method == "PATCH") return PatchGateway(request, *gw);
    if (method == "DELETE") {
      // The map entry and the order entry must be removed together; Gateways and the list endpoint
      // look each ordered id up with at(). Connections and the completion notice go with the
      // entry.
      gateways_.erase(id);
      gateway_order_.erase(std::remove(gateway_order_.begin(), gateway_order_.end(), id), gateway_order_.end());
      return NoContent();
    }
    return MethodNotAllowed(request);
  }
  // Any depth under virtual_connections is passed on; HandleConnections checks the segment count
  // itself.
  if (segments[2] == "virtual_connections") return HandleConnections(request, *gw, segments);
  if (segments.size() == 3 && segments[2] == "loas") {
    if (method != "GET") return MethodNotAllowed(request);
    // An exact lower-case comparison, so only create_pending blocks the download.
    if (Text(gw->doc, "operational_status") == "create_pending") {
      return NotFound("The LOA of gateway " + id + " is not available yet.");
    }
    Answer answer;
    answer.headers = {{"Content-Type", "application/pdf"}};
    answer.body = loa_document_ ? *loa_document_ : LoaDocument(gw->doc);
    return answer;
  }
  if (segments.size() == 3 && segments[2] == "completion_notices") return HandleCompletionNotices(request, *gw);
  return NotFound("No resource at " + request.path + ".");
}

// Checks run in a fixed order: JSON types of present members, then required members, then values
// against the offering tables, then name uniqueness. The first failure is answered and nothing is
// stored.
Answer StatefulWendrel::CreateGateway(const RecordedRequest& request) {
  auto parsed = ObjectBody(request);
  if (!parsed) return NotAnObject();
  const json& body = *parsed;
  for (const char* member : {"name", "type", "location_name", "cross_connect_router", "bgp_base_cidr", "bgp_cer_cidr",
                             "bgp_norv_cidr", "carrier_name", "customer_name", "provider"}) {
    if (auto bad = CheckType(body, member, IsString, "a string")) return *bad;
  }
  for (const char* member : {"bgp_asn", "speed_mbps"}) {
    if (auto bad = CheckType(body, member, IsInteger, "an integer")) return *bad;
  }
  for (const char* member : {"global", "metered"}) {
    if (auto bad = CheckType(body, member, IsBool, "a boolean")) return *bad;
  }
  if (auto bad = CheckType(body, "resource_group", IsObject, "an object")) return *bad;
  for (const char* member : {"name", "type", "location_name"}) {
    if (Text(body, member).empty()) return BadField("missing_field", std::string(member) + " is required.", member);
  }
  for (const char* member : {"bgp_asn", "speed_mbps"}) {
    // After the integer check, a missing member reads as 0, so an absent, zero or negative value
    // is reported as missing_field.
    if (body.value(member, 0LL) <= 0) return BadField("missing_field", std::string(member) + " is required.", member);
  }
  const std::string name = Text(body, "name");
  const std::string type = Text(body, "type");
  const std::string location = Text(body, "location_name");
  const long long speed = body.value("speed_mbps", 0LL);
  if (!KnownOffering(type)) return BadField("invalid_value", "type must be DEDICATED or DEDICATED_HOSTING.", "type");
  const LocationRow* row = FindLocation(location, type);
  if (row == nullptr) {
    return BadField("invalid_value", "Location " + location + " does not offer " + type + ".", "location_name");
  }
  bool speed_offered = false;
  for (const json& s : SpeedsOf(type)) speed_offered = speed_offered || s["link_speed"].get<long long>() == speed;
  if (!speed_offered) {
    return BadField("invalid_value", "Speed " + std::to_string(speed) + " is not offered for " + type + ".",
                    "speed_mbps");
  }
  const std::vector<json> routers = RoutersOf(location, type);
  std::string router = Text(body, "cross_connect_router");
  // With no router given, the first one is used; DEDICATED at dal09 gets xcr01.dal09.
  if (router.empty()) router = routers.front()["router_name"].get<std::string>();
  // A given router must be one of the names RoutersOf returns for this location and type.
  if (std::none_of(routers.begin(), routers.end(), [&](const json& r) { return r["router_name"] == router; })) {
    return BadField("invalid_value", "Cross-connect router " + router + " is not at " + location + ".",
                    "cross_connect_router");
  }
  // Names are compared case-sensitively across all stored gateways, including those added by
  // tests.
  for (const auto& [id, gw] : gateways_) {
    if (Text(gw.doc, "name") == name) {
      return WderrorAnswer(409, "conflict", "A gateway named " + name + " already exists.", "name", "field");
    }
  }
  // A resource_group object without a string id also falls back to the default group.
  std::string resource_group = body.contains("resource_group") ? Text(body["resource_group"], "id") : "";
  if (resource_group.empty()) resource_group = kDefaultResourceGroup;

  json doc = {{"bgp_asn", body["bgp_asn"]},
              {"bgp_norv_asn", kNorvAsn},
              {"bgp_status", "DOWN"},
              {"created_at", kCreatedAt},
              {"cross_connect_router", router},
              {"global", body.value("global", false)},
              {"link_status", "DOWN"},
              {"location_display_name", row->display_name},
              {"location_name", location},
              {"metered", body.value("metered", false)},
              {"name", name},
              {"operational_status", "create_pending"},
              {"resource_group", {{"id", resource_group}}},
              {"speed_mbps", speed},
              {"type", type}};
  // The CIDRs are copied only when given as non-empty strings; otherwise the new gateway has no
  // such member.
  for (const char* member : {"bgp_base_cidr", "bgp_cer_cidr", "bgp_norv_cidr"}) {
    if (!Text(body, member).empty()) doc[member] = Text(body, member);
  }
  const std::string id = AddGatewayLocked(std::move(doc));
  // doc was moved into the map, so the stored copy is read back to add the CRN and to answer with
  // it.
  json& stored = gateways_[id].doc;
  stored["crn"] = "crn:v1:norvcloud:public:wendrel::a/" + identity_.account_guid + "::gateway:" + id;
  return JsonAnswer(201, stored);
}

// Every check runs before any change is made, so a rejected PATCH leaves the gateway untouched.
Answer StatefulWendrel::PatchGateway(const RecordedRequest& request, Gw& gw) {
  auto parsed = ObjectBody(request);
  if (!parsed) return NotAnObject();
  const json& body = *parsed;
  for (const char* member : {"name", "loa_reject_reason", "operational_status"}) {
    if (auto bad = CheckType(body, member, IsString, "a string")) return *bad;
  }
  if (auto bad = CheckType(body, "speed_mbps", IsInteger, "an integer")) return *bad;
  if (auto bad = CheckType(body, "global", IsBool, "a boolean")) return *bad;
  const std::string new_state = Text(body, "operational_status");
  if (!new_state.empty()) {
    if (new_state != "loa_accepted" && new_state != "loa_rejected") {
      return BadField("invalid_value", "operational_status must be loa_accepted or loa_rejected.",
                      "operational_status");
    }
    // The current state is lower-cased here, so a gateway put in as "LOA_CREATED" can be decided.
    // After the PATCH its state is lower-case, which Advance then moves on.
    if (ToLower(Text(gw.doc, "operational_status")) != "loa_created") {
      return BadField("invalid_state", "The gateway is not waiting for a decision on its LOA.", "operational_status");
    }
  }
  // CheckType already ensured an integer when present, so get<long long> cannot meet another type.
  if (body.contains("speed_mbps") && body["speed_mbps"].get<long long>() <= 0) {
    return BadField("invalid_value", "speed_mbps must be positive.", "speed_mbps");
  }
  if (body.contains("global")) gw.doc["global"] = body["global"];
  // An empty name is treated as not given and leaves the name unchanged.
  if (!Text(body, "name").empty()) gw.doc["name"] = Text(body, "name");
  if (body.contains("speed_mbps")) gw.doc["speed_mbps"] = body["speed_mbps"];
  if (!new_state.empty()) gw.doc["operational_status"] = new_state;
  return JsonAnswer(200, gw.doc);
}

// Handles gateways/{id}/virtual_connections for listing and creation, and adds a fourth segment
// for one connection.
Answer StatefulWendrel::HandleConnections(const RecordedRequest& request, Gw& gw,
                                          const std::vector<std::string>& segments) {
  const std::string& method = request.method;
  if (segments.size() == 3) {
    if (method == "GET") return Page(request, request.path, "virtual_connections", gw.connections, "id");
    if (method == "POST") return CreateConnection(request, gw);
    return MethodNotAllowed(request);
  }
  if (segments.size() != 4) return NotFound("No resource at " + request.path + ".");
  const std::string& id = segments[3];
  // Found by id with a linear search; the iterator is then used for the in-place PATCH or DELETE.
  auto it = std::find_if(gw.connections.begin(), gw.connections.end(),
                         [&](const json& c) { return Text(c, "id") == id; });
  if (it == gw.connections.end()) return NotFound("Virtual connection " + id + " not found.", "id", "parameter");
  if (method == "GET") {
    // Only a GET by id moves pending to attached; listing leaves statuses as they are.
    if (Text(*it, "status") == "pending") (*it)["status"] = "attached";
    return JsonAnswer(200, *it);
  }
  if (method == "PATCH") return PatchConnection(request, *it);
  if (method == "DELETE") {
    gw.connections.erase(it);
    return NoContent();
  }
  return MethodNotAllowed(request);
}

// An id in the body is ignored; the id always comes from the serial counter. vpc connections take
// the caller's account from identity_.
Answer StatefulWendrel::CreateConnection(const RecordedRequest& request, Gw& gw) {
  auto parsed = ObjectBody(request);
  if (!parsed) return NotAnObject();
  const json& body = *parsed;
  for (const char* member : {"name", "network_id", "type"}) {
    if (auto bad = CheckType(body, member, IsString, "a string")) return *bad;
  }
  const std::string name = Text(body, "name");
  const std::string type = Text(body, "type");
  const std::string network = Text(body, "network_id");
  if (name.empty()) return BadField("missing_field", "name is required.", "name");
  if (type != "classic" && type != "vpc") return BadField("invalid_value", "type must be classic or vpc.", "type");
  if (type == "vpc" && network.empty()) {
    return BadField("missing_field", "network_id is required for a vpc connection.", "network_id");
  }
  // next_connection_ is shared with AddVirtualConnection, so generated ids from both paths never
  // repeat.
  json doc = {{"created_at", kCreatedAt},
              {"id", SerialId("e3d2c1b0-5a4f-4e3d-8c2b", next_connection_++)},
              {"name", name},
              {"status", "pending"},
              {"type", type}};
  if (type == "vpc") {
    doc["network_account"] = identity_.account_guid;
    doc["network_id"] = network;
  }
  // A copy is stored so that doc can still be returned in the answer.
  gw.connections.push_back(doc);
  return JsonAnswer(201, doc);
}

// Status may only be set to attached or rejected, in any order and from any current status.
Answer StatefulWendrel::PatchConnection(const RecordedRequest& request, nlohmann::json& connection) {
  auto parsed = ObjectBody(request);
  if (!parsed) return NotAnObject();
  const json& body = *parsed;
  for (const char* member : {"name", "status"}) {
    if (auto bad = CheckType(body, member, IsString, "a string")) return *bad;
  }
  const std::string status = Text(body, "status");
  if (!status.empty() && status != "attached" && status != "rejected") {
    return BadField("invalid_value", "status must be attached or rejected.", "status");
  }
  if (!Text(body, "name").empty()) connection["name"] = Text(body, "name");
  if (!status.empty()) connection["status"] = status;
  return JsonAnswer(200, connection);
}

// GET works in every state once a notice exists and always answers as application/pdf, whatever
// was uploaded.
Answer StatefulWendrel::HandleCompletionNotices(const RecordedRequest& request, Gw& gw) {
  if (request.method == "GET") {
    if (!gw.completion_notice) return NotFound("No completion notice has been uploaded for this gateway.");
    Answer answer;
    answer.headers = {{"Content-Type", "application/pdf"}};
    answer.body = *gw.completion_notice;
    return answer;
  }
  if (request.method != "PUT") return MethodNotAllowed(request);
  // The boundary comes from the request's own Content-Type header; a missing boundary or malformed
  // body gives nullopt.
  auto parts = ParseMultipart(request.Header("Content-Type"), request.body);
  if (!parts) return WderrorAnswer(400, "invalid_body", "The request body must be a multipart form.");
  // The first part named "upload" is taken; its filename and content type are not stored.
  auto upload = std::find_if(parts->begin(), parts->end(), [](const FormPart& p) { return p.name == "upload"; });
  if (upload == parts->end()) return BadField("missing_field", "The form field upload is required.", "upload");
  // The body is validated before the state, so a malformed body is reported even for a gateway in
  // the wrong state.
  if (ToLower(Text(gw.doc, "operational_status")) != "awaiting_completion_notice") {
    return WderrorAnswer(400, "invalid_state", "The gateway is not awaiting a completion notice.");
  }
  gw.completion_notice = upload->content;
  // The next GET by id then moves the gateway to provisioned with link and BGP "UP".
  gw.doc["operational_status"] = "provisioning";
  Answer answer;
  // Success is 201 with no JSON document.
  answer.status = 201;
  return answer;
}

// Pages are cut by key: start names the key of the first item on the page rather than an offset.
// limit defaults to page_size_, and limit=0 keeps that default.
Answer StatefulWendrel::Page(const RecordedRequest& request, const std::string& path, const std::string& list_member,
                             const std::vector<nlohmann::json>& items, const std::string& key_member) const {
  int limit = page_size_;
  const std::string limit_text = request.Query("limit");
  if (!limit_text.empty()) {
    int value = -1;
    auto [end, ec] = std::from_chars(limit_text.data(), limit_text.data() + limit_text.size(), value);
    // The whole text must parse as a number from 0 to 100; "10x", "-1" and "101" are all refused.
    if (ec != std::errc() || end != limit_text.data() + limit_text.size() || value < 0 || value > 100) {
      return WderrorAnswer(400, "invalid_value", "limit must be a number from 0 to 100.", "limit", "parameter");
    }
    if (value > 0) limit = value;
  }
  size_t begin = 0;
  const std::string start = request.Query("start");
  if (!start.empty()) {
    // A start token that matches no item is refused, e.g. the id of a gateway deleted between two
    // page requests.
    auto it = std::find_if(items.begin(), items.end(), [&](const json& item) { return Text(item, key_member.c_str()) == start; });
    if (it == items.end()) {
      return WderrorAnswer(400, "invalid_value", "The start token " + start + " is not valid.", "start", "parameter");
    }
    begin = static_cast<size_t>(it - items.begin());
  }
  // Clamped so the last page may be short; total_count below still reports the whole list.
  const size_t end = std::min(items.size(), begin + static_cast<size_t>(limit));
  // Links are built from the path alone, so the request's other query parameters are not carried
  // into first or next.
  const std::string link = base_url_ + path;
  json page = {{list_member, json(std::vector<json>(items.begin() + static_cast<std::ptrdiff_t>(begin),
                                                    items.begin() + static_cast<std::ptrdiff_t>(end)))},
               {"first", {{"href", link + "?limit=" + std::to_string(limit)}}},
               {"limit", limit},
               {"total_count", items.size()}};
  // next appears only while items remain. With 5 items and limit 2, start at item 0 gives items
  // 0–1 and a next token of item 2's key. Start at item 4 gives end = 5 and no next.
  if (end < items.size()) {
    page["next"] = {{"href", link + "?start=" + QueryEscape(Text(items[end], key_member.c_str())) +
                                 "&limit=" + std::to_string(limit)}};
  }
  return JsonAnswer(200, page);
}

}  // namespace wd::fake
