// Tests of the service records: decoding, encoding, validation and the error document's text.
#include "api/models.hpp"

#include <gtest/gtest.h>

namespace wd::api {
namespace {

// Turns a status into the list of issue paths it carries, in the order the failure stores them. An
// ok status gives an empty list. An error that is not a ValidationFailure gives a one-element
// marker holding its text, so a comparison with expected paths fails with a readable message
// instead of dereferencing null.
std::vector<std::string> IssuePaths(const kit::Status& status) {
  std::vector<std::string> paths;
  if (status.ok()) return paths;
  // As returns null when the error holds some other type, which the next line handles.
  const auto* failure = status.error().As<ValidationFailure>();
  if (failure == nullptr) return {"<not a validation failure: " + status.error().Text() + ">"};
  for (const ValidationIssue& issue : failure->issues()) paths.push_back(issue.path);
  return paths;
}

// Decodes text that the tests expect to be valid. EXPECT_TRUE is non-fatal, so on failure the
// error text is recorded and a default-constructed T is returned, letting the rest of the test run
// and report its own mismatches.
template <typename T>
T Decode(std::string_view text) {
  kit::Result<T> decoded = DecodeJSON<T>(text);
  EXPECT_TRUE(decoded.ok()) << decoded.error().Text();
  return decoded.ok() ? *decoded : T{};
}

// The input lists keys roughly in reverse alphabetical order and adds one undeclared member.
// Decoding must ignore that member, and the encoding must come back in alphabetical key order.
TEST(GatewayTest, DecodesEveryMemberAndEncodesThemBackInTableOrder) {
  const Gateway g = Decode<Gateway>(R"({
    "type": "DEDICATED", "speed_mbps": 1000, "resource_group": {"id": "rg"},
    "operational_status": "loa_created", "name": "gw1", "metered": true, "location_name": "dal03",
    "location_display_name": "Dallas 3", "link_status": "UP", "id": "g-1", "global": true,
    "cross_connect_router": "xcr01", "crn": "crn:1", "created_at": "2019-12-18T10:20:30.123456+02:00",
    "completion_notice_reject_reason": "blurry", "bgp_status": "DOWN", "bgp_norv_cidr": "10.0.0.1/30",
    "bgp_norv_asn": 64512, "bgp_cer_cidr": "10.0.0.2/30", "bgp_base_cidr": "10.0.0.0/30", "bgp_asn": 65000,
    "undeclared": {"anything": [1, 2]}
  })");

  Gateway expected;
  expected.BgpAsn = 65000;
  expected.BgpBaseCidr = "10.0.0.0/30";
  expected.BgpCerCidr = "10.0.0.2/30";
  expected.BgpNorvAsn = 64512;
  expected.BgpNorvCidr = "10.0.0.1/30";
  expected.BgpStatus = "DOWN";
  expected.CompletionNoticeRejectReason = "blurry";
  // Worked value: 10:20:30 at +02:00 is 08:20:30 UTC on that day, which is 1576657230 seconds
  // after the epoch. The fraction .123456 s is 123456000 ns, and 7200 s is the +02:00 offset.
  expected.CreatedAt = DateTime::FromUnix(1576657230, 123456000, 7200);
  expected.Crn = "crn:1";
  expected.CrossConnectRouter = "xcr01";
  expected.Global = true;
  expected.ID = "g-1";
  expected.LinkStatus = "UP";
  expected.LocationDisplayName = "Dallas 3";
  expected.LocationName = "dal03";
  expected.Metered = true;
  expected.Name = "gw1";
  expected.OperationalStatus = "loa_created";
  expected.ResourceGroup = GatewayResourceGroup{"rg"};
  expected.SpeedMbps = 1000;
  expected.Type = "DEDICATED";
  EXPECT_EQ(g, expected);

  // created_at is written with millisecond precision, so .123456 is cut to .123 while the +02:00
  // offset is kept. The undeclared member does not come back.
  EXPECT_EQ(*g.MarshalBinary(),
            R"({"bgp_asn":65000,"bgp_base_cidr":"10.0.0.0/30","bgp_cer_cidr":"10.0.0.2/30","bgp_norv_asn":64512,)"
            R"("bgp_norv_cidr":"10.0.0.1/30","bgp_status":"DOWN","completion_notice_reject_reason":"blurry",)"
            R"("created_at":"2019-12-18T10:20:30.123+02:00","crn":"crn:1","cross_connect_router":"xcr01",)"
            R"("global":true,"id":"g-1","link_status":"UP","location_display_name":"Dallas 3",)"
            R"("location_name":"dal03","metered":true,"name":"gw1","operational_status":"loa_created",)"
            R"("resource_group":{"id":"rg"},"speed_mbps":1000,"type":"DEDICATED"})");
}

TEST(GatewayTest, EncodesEmptyMembersByTheirOmitRules) {
  struct Case {
    const char* name;
    const char* document;
    const char* encoded;
  };
  // Read together, the cases show that created_at, global and metered are always written, while
  // zero numbers, empty texts and null values are left out. An absent or null created_at encodes
  // as the year-1 zero instant, but an empty string reads as the Unix epoch. resource_group is
  // written whenever present, even as {}. Keys match members regardless of letter case, and when
  // two keys match one member the later one wins, here "Name" with "folded". The int64 limits
  // round-trip unchanged.
  const Case kCases[] = {
      {"created_at absent is the zero instant", R"({"id":"g"})",
       R"({"created_at":"0001-01-01T00:00:00.000Z","global":false,"id":"g","metered":false})"},
      {"created_at empty is the Unix epoch", R"({"created_at":""})",
       R"({"created_at":"1970-01-01T00:00:00.000Z","global":false,"metered":false})"},
      {"created_at null stays unset", R"({"created_at":null})",
       R"({"created_at":"0001-01-01T00:00:00.000Z","global":false,"metered":false})"},
      {"false and zero members", R"({"global":false,"metered":false,"speed_mbps":0,"bgp_asn":0,"name":""})",
       R"({"created_at":"0001-01-01T00:00:00.000Z","global":false,"metered":false})"},
      {"empty resource group is written", R"({"resource_group":{}})",
       R"({"created_at":"0001-01-01T00:00:00.000Z","global":false,"metered":false,"resource_group":{}})"},
      {"null resource group is absent", R"({"resource_group":null})",
       R"({"created_at":"0001-01-01T00:00:00.000Z","global":false,"metered":false})"},
      {"null texts, numbers and flags stay empty", R"({"name":null,"speed_mbps":null,"global":null})",
       R"({"created_at":"0001-01-01T00:00:00.000Z","global":false,"metered":false})"},
      {"null document", "null", R"({"created_at":"0001-01-01T00:00:00.000Z","global":false,"metered":false})"},
      {"key in another letter case", R"({"NAME":"upper","Speed_Mbps":5})",
       R"({"created_at":"0001-01-01T00:00:00.000Z","global":false,"metered":false,"name":"upper","speed_mbps":5})"},
      {"exact key wins over folded one", R"({"name":"exact","Name":"folded"})",
       R"({"created_at":"0001-01-01T00:00:00.000Z","global":false,"metered":false,"name":"folded"})"},
      {"largest integer", R"({"bgp_asn":9223372036854775807})",
       R"({"bgp_asn":9223372036854775807,"created_at":"0001-01-01T00:00:00.000Z","global":false,"metered":false})"},
      {"smallest integer", R"({"bgp_asn":-9223372036854775808})",
       R"({"bgp_asn":-9223372036854775808,"created_at":"0001-01-01T00:00:00.000Z","global":false,"metered":false})"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // MarshalBinary returns a result that is dereferenced directly; a decode failure would already
    // have been reported by Decode, which then hands back an empty Gateway.
    EXPECT_EQ(*Decode<Gateway>(c.document).MarshalBinary(), c.encoded);
  }
}

TEST(GatewayTest, WrongTypesAndBadTextsFailTheWholeDocument) {
  struct Case {
    const char* name;
    const char* document;
    const char* error;
  };
  // A fraction, or a value one past the int64 maximum, fails rather than being truncated or
  // wrapped, and only these two messages quote the number. A wrong type inside resource_group
  // names the inner record type. A date-time must be text in the shown layout. An array, a bare
  // string, and empty or whitespace-only input all fail, whereas a literal null document decodes
  // to an empty Gateway in the previous test.
  const Case kCases[] = {
      {"number for text", R"({"name":5})", "json: cannot unmarshal number into field Gateway.name of type string"},
      {"text for number", R"({"speed_mbps":"1000"})",
       "json: cannot unmarshal string into field Gateway.speed_mbps of type int64"},
      {"text for flag", R"({"global":"true"})", "json: cannot unmarshal string into field Gateway.global of type bool"},
      {"fraction for number", R"({"speed_mbps":1.5})",
       "json: cannot unmarshal number 1.5 into field Gateway.speed_mbps of type int64"},
      {"number beyond 64 bits", R"({"bgp_asn":9223372036854775808})",
       "json: cannot unmarshal number 9223372036854775808 into field Gateway.bgp_asn of type int64"},
      {"array for record", R"({"resource_group":[]})",
       "json: cannot unmarshal array into field Gateway.resource_group of type GatewayResourceGroup"},
      {"wrong type inside sub-record", R"({"resource_group":{"id":true}})",
       "json: cannot unmarshal bool into field GatewayResourceGroup.id of type string"},
      {"number for date-time", R"({"created_at":1576657230})",
       "json: cannot unmarshal number into field Gateway.created_at of type date-time"},
      {"no date", R"({"created_at":"yesterday"})",
       "parsing time \"yesterday\": not a date and time of the form 2006-01-02T15:04:05"},
      {"array document", "[]", "json: cannot unmarshal array into a value of type Gateway"},
      {"text document", R"("gateway")", "json: cannot unmarshal string into a value of type Gateway"},
      {"empty text", "", "unexpected end of JSON input"},
      {"blank text", " \n", "unexpected end of JSON input"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    kit::Result<Gateway> decoded = DecodeJSON<Gateway>(c.document);
    // ASSERT stops the whole test on an unexpected success, so error() is never read from a
    // successful result and the remaining cases are skipped.
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.error().Text(), c.error);
  }
}

TEST(GatewayTest, MalformedJsonFailsWithoutThrowing) {
  // The inputs are an unclosed object, a value that never arrives, text after a complete document,
  // a non-JSON reply, 100000 nested brackets and a NUL byte inside a string. The explicit length
  // 14 keeps that NUL, which a plain char-pointer constructor would stop at. An exception escaping
  // DecodeJSON would fail the test, so each input must come back as an error result.
  const std::string kBad[] = {
      "{", "{\"name\":", "{\"name\":\"x\"} trailing", "<html>502</html>", std::string(100000, '['),
      std::string("{\"name\":\"a\0b\"}", 14),
  };
  for (const std::string& text : kBad) {
    SCOPED_TRACE(text.substr(0, 40));
    kit::Result<Gateway> decoded = DecodeJSON<Gateway>(text);
    ASSERT_FALSE(decoded.ok());
    // rfind with start position 0 can only match at index 0, so this checks that the message
    // starts with "invalid JSON: ".
    EXPECT_EQ(decoded.error().Text().rfind("invalid JSON: ", 0), 0u) << decoded.error().Text();
  }
}

TEST(GatewayTest, InvalidUtf8IsReadAsReplacementCharacters) {
  // The stray 0xff and the truncated lead byte 0xc3 each become one three-byte UTF-8 replacement
  // character, EF BF BD, so the name grows from 3 bytes to 7.
  const Gateway g = Decode<Gateway>("{\"name\":\"a\xff\xc3\"}");
  EXPECT_EQ(g.Name, "a\xEF\xBF\xBD\xEF\xBF\xBD");
  // Half a surrogate pair, escaped, reads the same way as an invalid byte.
  EXPECT_EQ(Decode<Gateway>("{\"name\":\"\\ud800\"}").Name, "\xEF\xBF\xBD");
  // Encoding applies the same replacement to invalid bytes set directly on a record, so 0xfe is
  // written as EF BF BD rather than passed through.
  Gateway raw;
  raw.Name = "b\xfe";
  EXPECT_EQ(*raw.MarshalBinary(),
            "{\"created_at\":\"0001-01-01T00:00:00.000Z\",\"global\":false,\"metered\":false,\"name\":\"b\xEF\xBF\xBD\"}");
}

// status 7 is a number where the record holds text, so the first call fails and must leave both
// members as they were. Only a successful call may touch the target.
TEST(ModelsTest, UnmarshalBinaryReplacesTheTargetOnlyOnSuccess) {
  Virtualconnection vc;
  vc.Name = "before";
  vc.Type = "vpc";
  ASSERT_FALSE(vc.UnmarshalBinary(R"({"name":"after","status":7})").ok());
  EXPECT_EQ(vc.Name, "before");
  EXPECT_EQ(vc.Type, "vpc");

  ASSERT_TRUE(vc.UnmarshalBinary(R"({"name":"after"})").ok());
  Virtualconnection expected;
  expected.Name = "after";
  EXPECT_EQ(vc, expected);  // a fresh record: the old type is gone
}

TEST(ModelsTest, MarshalBinaryOfAnAbsentRecordIsEmpty) {
  std::optional<GatewayResourceGroup> absent;
  // An absent optional encodes as empty text, not as the JSON literal null; a present one encodes
  // like the record itself.
  EXPECT_EQ(*MarshalBinary(absent), "");
  EXPECT_EQ(*MarshalBinary(std::optional<GatewayResourceGroup>(GatewayResourceGroup{"x"})), R"({"id":"x"})");
}

TEST(ModelsTest, ResourceRecordsEncodeTheirMembers) {
  struct Case {
    const char* name;
    std::string encoded;
    const char* expected;
  };
  // Aggregate initialisation is positional, so the ten values fill members in declaration order.
  // The expected text shows that this order matches the keys billing_location through vpc_region.
  Locations full_location{"Dallas", "Owner", "Dallas 3", "PoP", "Dallas", "Americas", true, "dal03", "DEDICATED",
                          "us-south"};
  // A created_at without a fraction is written with .000 and Z, and key order in the input never
  // affects the output. A zero total_connections is omitted, as is every member of an empty
  // Locations, which gives {}.
  const Case kCases[] = {
      {"virtual connection", ToJSON(Decode<Virtualconnection>(R"({"created_at":"2020-01-02T03:04:05Z","id":"v",
          "name":"n","network_account":"a","network_id":"net","status":"attached","type":"vpc"})")),
       R"({"created_at":"2020-01-02T03:04:05.000Z","id":"v","name":"n","network_account":"a","network_id":"net",)"
       R"("status":"attached","type":"vpc"})"},
      {"empty location", ToJSON(Locations{}), "{}"},
      {"location", ToJSON(full_location),
       R"({"billing_location":"Dallas","building_colocation_owner":"Owner","display_name":"Dallas 3",)"
       R"("location_type":"PoP","market":"Dallas","market_geography":"Americas","mzr":true,"name":"dal03",)"
       R"("offering_type":"DEDICATED","vpc_region":"us-south"})"},
      {"speed", ToJSON(Decode<Offeringspeed>(R"({"link_speed":1000,"id":"s1"})")), R"({"id":"s1","link_speed":1000})"},
      {"router", ToJSON(Decode<Crossconnectrouters>(R"({"total_connections":3,"router_name":"xcr01"})")),
       R"({"router_name":"xcr01","total_connections":3})"},
      {"zero counts omitted", ToJSON(Crossconnectrouters{"xcr02", 0}), R"({"router_name":"xcr02"})"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.encoded, c.expected);
  }
}

TEST(EnvelopeTest, DecodesPagesAndEncodesMembersInFieldNameOrder) {
  // total_count is 0 yet is still encoded below, while the "absent count omitted" case drops it.
  // For this envelope, presence rather than value decides whether the count is written.
  const auto page = Decode<GetLocationsNameOfferingTypesTypeOKBody>(R"({
    "total_count": 0, "next": {"href": "https://x/v1/locations?start=abc"}, "limit": 2,
    "first": {"href": "https://x/v1/locations"},
    "cross_connect_routers": [{"router_name": "r1"}, {"router_name": "r2", "total_connections": 4}]})");
  ASSERT_EQ(page.CrossConnectRouters.size(), 2u);
  EXPECT_EQ(page.CrossConnectRouters[1], (Crossconnectrouters{"r2", 4}));
  // Next is read through ->, so this line relies on the link having been decoded as present.
  EXPECT_EQ(page.Next->Href, "https://x/v1/locations?start=abc");
  EXPECT_EQ(page.TotalCount, 0);
  // r1 has no total_connections, and none is written for it.
  EXPECT_EQ(*page.MarshalBinary(),
            R"({"cross_connect_routers":[{"router_name":"r1"},{"router_name":"r2","total_connections":4}],)"
            R"("first":{"href":"https://x/v1/locations"},"limit":2,)"
            R"("next":{"href":"https://x/v1/locations?start=abc"},"total_count":0})");

  struct Case {
    const char* name;
    std::string encoded;
    const char* expected;
  };
  GetOfferingTypesOfferingTypeSpeedsOKBody speeds;
  speeds.Speeds = std::vector<Offeringspeed>{};
  // A link that is present but has no href encodes as {"href":null}, unlike the omitted empty
  // members of Gateway.
  GetGatewaysGatewayIDVirtualConnectionsOKBody connections;
  connections.First = PageLink{};
  // In these envelopes an absent list encodes as null and a present empty list as []. A null list
  // decodes the same as an absent one. An empty first object decodes to a present link with a null
  // href, and members come out alphabetically whatever the input order.
  const Case kCases[] = {
      {"absent list is null, absent count omitted", ToJSON(GetGatewaysOKBody{}), R"({"gateways":null})"},
      {"present empty list", ToJSON(Decode<GetGatewaysOKBody>(R"({"gateways":[]})")), R"({"gateways":[]})"},
      {"null list is absent", ToJSON(Decode<GetGatewaysOKBody>(R"({"gateways":null})")), R"({"gateways":null})"},
      {"speeds after next", ToJSON(speeds), R"({"speeds":[]})"},
      {"link without href", ToJSON(connections), R"({"first":{"href":null},"virtual_connections":null})"},
      {"locations third",
       ToJSON(Decode<GetOfferingTypesOfferingTypeLocationsOKBody>(
           R"({"next":{"href":"https://n"},"locations":[{"name":"dal03"}],"limit":1,"first":{}})")),
       R"({"first":{"href":null},"limit":1,"locations":[{"name":"dal03"}],"next":{"href":"https://n"}})"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.encoded, c.expected);
  }
}

TEST(EnvelopeTest, AnItemThatFailsToDecodeFailsThePage) {
  // The second item's created_at is not a date-time, and the page fails with that item's own
  // message, with no index or path added.
  kit::Result<GetGatewaysOKBody> page =
      DecodeJSON<GetGatewaysOKBody>(R"({"gateways":[{"id":"a"},{"created_at":"soon"}]})");
  ASSERT_FALSE(page.ok());
  EXPECT_EQ(page.error().Text(), "parsing time \"soon\": not a date and time of the form 2006-01-02T15:04:05");
  // Each of these puts the wrong JSON type where the envelope expects a list, a list item, a link
  // record or a count.
  EXPECT_FALSE(DecodeJSON<GetGatewaysOKBody>(R"({"gateways":{"id":"a"}})").ok());
  EXPECT_FALSE(DecodeJSON<GetGatewaysOKBody>(R"({"gateways":[1]})").ok());
  EXPECT_FALSE(DecodeJSON<GetGatewaysOKBody>(R"({"next":"https://x"})").ok());
  EXPECT_FALSE(DecodeJSON<GetGatewaysOKBody>(R"({"total_count":"3"})").ok());
}

TEST(RequestBodyTest, EncodesOnlyTheMembersThatAreSetOrAlwaysWritten) {
  struct Case {
    const char* name;
    std::string encoded;
    const char* expected;
  };
  // Only Name is set. global is still written as false because this body always writes it, while
  // the empty texts and the zero speed are omitted.
  PatchGatewaysIDBody rename;
  rename.Name = "new";
  // Positional values follow declaration order, which the expected text shows as global,
  // loa_reject_reason, name, operational_status, speed_mbps.
  PatchGatewaysIDBody everything{true, "wrong carrier", "n", "loa_rejected", 2000};
  PostGatewaysBody create;
  create.BgpAsn = 64999;
  create.Name = "gw";
  create.Type = "DEDICATED";
  create.SpeedMbps = 1000;
  create.LocationName = "dal03";
  // with_group starts as a copy of create, so the two cases differ only in the members set below.
  PostGatewaysBody with_group = create;
  with_group.ResourceGroup = PostGatewaysParamsBodyResourceGroup{"56969d6043e9465c883cb9f7363e78e8"};
  with_group.Global = true;
  with_group.Provider = "p";
  with_group.CarrierName = "c";
  with_group.CustomerName = "cu";
  with_group.CrossConnectRouter = "x";
  with_group.BgpBaseCidr = "b";
  with_group.BgpCerCidr = "ce";
  with_group.BgpNorvCidr = "no";
  // PostGatewaysBody always writes global and metered. The connection bodies take name,
  // network_id, type and name, status by position. An empty text among them is omitted, so an
  // all-empty update encodes as {}.
  const Case kCases[] = {
      {"patch with a name only", ToJSON(rename), R"({"global":false,"name":"new"})"},
      {"patch with everything", ToJSON(everything),
       R"({"global":true,"loa_reject_reason":"wrong carrier","name":"n","operational_status":"loa_rejected",)"
       R"("speed_mbps":2000})"},
      {"create without resource group", ToJSON(create),
       R"({"bgp_asn":64999,"global":false,"location_name":"dal03","metered":false,"name":"gw","speed_mbps":1000,)"
       R"("type":"DEDICATED"})"},
      {"create with resource group", ToJSON(with_group),
       R"({"bgp_asn":64999,"bgp_base_cidr":"b","bgp_cer_cidr":"ce","bgp_norv_cidr":"no","carrier_name":"c",)"
       R"("cross_connect_router":"x","customer_name":"cu","global":true,"location_name":"dal03",)"
       R"("metered":false,"name":"gw","provider":"p","resource_group":{"id":"56969d6043e9465c883cb9f7363e78e8"},)"
       R"("speed_mbps":1000,"type":"DEDICATED"})"},
      {"classic connection", ToJSON(PostGatewaysGatewayIDVirtualConnectionsBody{"vc", "", "classic"}),
       R"({"name":"vc","type":"classic"})"},
      {"vpc connection", ToJSON(PostGatewaysGatewayIDVirtualConnectionsBody{"vc", "crn:v", "vpc"}),
       R"({"name":"vc","network_id":"crn:v","type":"vpc"})"},
      {"connection update", ToJSON(PatchGatewaysGatewayIDVirtualConnectionsIDBody{"", "attached"}),
       R"({"status":"attached"})"},
      {"empty connection update", ToJSON(PatchGatewaysGatewayIDVirtualConnectionsIDBody{}), "{}"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.encoded, c.expected);
  }
}

TEST(RequestBodyTest, DecodesWhatItEncodes) {
  PostGatewaysBody body;
  // Members outside the input keep their defaults, so equality with a record that sets only these
  // four shows nothing else was filled.
  ASSERT_TRUE(body.UnmarshalBinary(R"({"name":"gw","global":true,"resource_group":{"id":"rg"},"bgp_asn":1})").ok());
  PostGatewaysBody expected;
  expected.Name = "gw";
  expected.Global = true;
  expected.ResourceGroup = PostGatewaysParamsBodyResourceGroup{"rg"};
  expected.BgpAsn = 1;
  EXPECT_EQ(body, expected);
}

TEST(ValidateTest, ReportsEachBrokenRuleWithItsPath) {
  struct Case {
    const char* name;
    kit::Status status;
    std::vector<std::string> paths;
  };
  // Each helper decodes its record with Decode, which reports a bad document on its own, and then
  // returns that record's Validate status.
  auto gateway = [](std::string_view doc) { return Decode<Gateway>(doc).Validate(); };
  auto connection = [](std::string_view doc) { return Decode<Virtualconnection>(doc).Validate(); };
  auto error_doc = [](std::string_view doc) { return Decode<Wderror>(doc).Validate(); };
  auto page = [](std::string_view doc) { return Decode<GetGatewaysOKBody>(doc).Validate(); };
  auto vc_page = [](std::string_view doc) { return Decode<GetGatewaysGatewayIDVirtualConnectionsOKBody>(doc).Validate(); };
  // The Gateway and request-body resource groups apply different id rules. The Gateway one rejects
  // the form without hyphens, while the request-body one accepts that form as well as upper-case
  // hex digits.
  PostGatewaysBody bad_group;
  bad_group.ResourceGroup = PostGatewaysParamsBodyResourceGroup{"not-a-uuid"};
  PostGatewaysBody good_group;
  good_group.ResourceGroup = PostGatewaysParamsBodyResourceGroup{"56969D60-43e9-465c-883c-b9f7363e78e8"};
  const std::string kUuid = "56969d60-43e9-465c-883c-b9f7363e78e8";

  // Request bodies report paths under "body.", while records and envelopes report them without it.
  // Status values are case-sensitive, and bgp_status is expected before link_status whatever the
  // key order. An empty gateway and an empty resource group id both pass. errors is required but
  // may be empty. Only the first failing item is reported, with its index in the path, so the
  // third item adds nothing. limit must lie in 0..100 and total_count must not be negative. A
  // present link needs a non-empty web href.
  const Case kCases[] = {
      {"full gateway passes",
       gateway(R"({"bgp_status":"UP","link_status":"DOWN","created_at":"2019-12-18T10:20:30Z",
                   "resource_group":{"id":")" + kUuid + R"("}})"),
       {}},
      {"empty gateway passes", Gateway{}.Validate(), {}},
      {"bgp status STARTING", gateway(R"({"bgp_status":"STARTING"})"), {"bgp_status"}},
      {"lower-case link status", gateway(R"({"link_status":"up"})"), {"link_status"}},
      {"both statuses", gateway(R"({"link_status":"x","bgp_status":"y"})"), {"bgp_status", "link_status"}},
      {"resource group without hyphens",
       gateway(R"({"resource_group":{"id":"56969d6043e9465c883cb9f7363e78e8"}})"), {"resource_group.id"}},
      {"empty resource group passes", gateway(R"({"resource_group":{}})"), {}},
      {"connection status", connection(R"({"status":"gone"})"), {"status"}},
      {"connection status allowed", connection(R"({"status":"detached_by_network_pending"})"), {}},
      {"error document without list", error_doc("{}"), {"errors"}},
      {"error document with empty list", error_doc(R"({"errors":[]})"), {}},
      {"bad trace", error_doc(R"({"errors":[],"trace":"a b"})"), {"trace"}},
      {"empty target",
       error_doc(R"({"errors":[{"target":{}}]})"), {"errors.0.target.name", "errors.0.target.type"}},
      {"target type", error_doc(R"({"errors":[{"target":{"name":"n","type":"body"}}]})"), {"errors.0.target.type"}},
      {"only the first failing item",
       error_doc(R"({"errors":[{"code":"ok_code"},{"code":"Bad","more_info":"ftp://x"},{"code":"1"}]})"),
       {"errors.1.code", "errors.1.more_info"}},
      {"good item",
       error_doc(R"({"errors":[{"code":"not_found","more_info":"https://docs/x?y#z",
                               "target":{"name":"id","type":"parameter"}}],"trace":"abc-123_X"})"),
       {}},
      {"page limit 0", page(R"({"gateways":[],"limit":0})"), {}},
      {"page limit 100", page(R"({"gateways":[],"limit":100})"), {}},
      {"page limit 101", page(R"({"gateways":[],"limit":101})"), {"limit"}},
      {"page limit negative", page(R"({"gateways":[],"limit":-1})"), {"limit"}},
      {"page without list", page(R"({"limit":5})"), {"gateways"}},
      {"page total count", page(R"({"gateways":[],"total_count":-1})"), {"total_count"}},
      {"page total count 0", page(R"({"gateways":[],"total_count":0})"), {}},
      {"next without href", page(R"({"gateways":[],"next":{}})"), {"next.href"}},
      {"next with empty href", page(R"({"gateways":[],"next":{"href":""}})"), {"next.href"}},
      {"first not a web address", page(R"({"gateways":[],"first":{"href":"ftp://x"}})"), {"first.href"}},
      {"page items validated", page(R"({"gateways":[{"bgp_status":"UP"},{"link_status":"?"}]})"),
       {"gateways.1.link_status"}},
      {"connection page items validated", vc_page(R"({"virtual_connections":[{"status":"?"}]})"),
       {"virtual_connections.0.status"}},
      {"location page never checks items",
       Decode<GetOfferingTypesOfferingTypeLocationsOKBody>(R"({"locations":[{"name":"x"}]})").Validate(), {}},
      {"patch operational status", PatchGatewaysIDBody{false, "", "", "loa_created", 0}.Validate(),
       {"body.operational_status"}},
      {"patch operational status allowed", PatchGatewaysIDBody{false, "", "", "loa_accepted", 0}.Validate(), {}},
      {"create with bad resource group", bad_group.Validate(), {"body.resource_group.id"}},
      {"create with any-case uuid", good_group.Validate(), {}},
      {"resource group alone",
       PostGatewaysParamsBodyResourceGroup{"xyz"}.Validate(), {"body.resource_group.id"}},
      {"resource group uuid without hyphens",
       PostGatewaysParamsBodyResourceGroup{"56969d6043e9465c883cb9f7363e78e8"}.Validate(), {}},
      {"connection update status", PatchGatewaysGatewayIDVirtualConnectionsIDBody{"", "pending"}.Validate(),
       {"body.status"}},
      {"connection create has no rules", PostGatewaysGatewayIDVirtualConnectionsBody{"", "", "x"}.Validate(), {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Paths are compared in order, so the sequence in which Validate reports issues is part of
    // what is tested.
    EXPECT_EQ(IssuePaths(c.status), c.paths);
    if (!c.status.ok()) {
      // Every failing status carries the same fixed text; the details live only in the issue list.
      EXPECT_EQ(c.status.error().Text(), "validation failure list");
    }
  }
}

TEST(ValidateTest, IssuesNameTheRuleAndTheLocation) {
  // The target type "x" is outside the allowed set and the trace "?" breaks its pattern. Each
  // issue records its path, the location "body" and a message built from both.
  kit::Status status = Decode<Wderror>(R"({"errors":[{"target":{"name":"n","type":"x"}}],"trace":"?"})").Validate();
  ASSERT_FALSE(status.ok());
  const std::vector<ValidationIssue> expected = {
      {"errors.0.target.type", "body", "errors.0.target.type in body should be one of [field parameter header]"},
      {"trace", "body", "trace in body should match '^[-0-9a-zA-Z_]+$'"},
  };
  EXPECT_EQ(status.error().As<ValidationFailure>()->issues(), expected);

  // An absent gateways list and a limit of 101 give two issues, with the required one listed
  // first.
  kit::Status range = Decode<GetGatewaysOKBody>(R"({"limit":101})").Validate();
  const std::vector<ValidationIssue> range_expected = {
      {"gateways", "body", "gateways in body is required"},
      {"limit", "body", "limit in body should be less than or equal to 100"},
  };
  EXPECT_EQ(range.error().As<ValidationFailure>()->issues(), range_expected);
}

TEST(ValidateTest, FormatsComeFromTheGivenRegistry) {
  // An empty registry knows no formats, so a well-formed uuid and a parsed date-time both fail.
  // Validate() with no argument accepts the same dated record.
  Formats none;
  kit::Status status = PostGatewaysParamsBodyResourceGroup{"56969d60-43e9-465c-883c-b9f7363e78e8"}.Validate(none);
  EXPECT_EQ(IssuePaths(status), std::vector<std::string>{"body.resource_group.id"});
  Gateway dated;
  dated.CreatedAt = *DateTime::Parse("2019-12-18T10:20:30Z");
  EXPECT_EQ(IssuePaths(dated.Validate(none)), std::vector<std::string>{"created_at"});
  EXPECT_TRUE(dated.Validate().ok());
}

TEST(WderrorTest, TextListsEachItemThenTheTrace) {
  struct Case {
    const char* name;
    const char* document;
    const char* text;
  };
  // Within an item, the non-empty code, message and more_info each give one line, in the order
  // code, message, target, more info. A present target gives a line even when its name and type
  // are empty. Lines within an item are joined without a trailing newline, and each item is
  // followed by one, so an item with nothing to say leaves a blank line. "Trace ID: " plus the
  // trace always ends the text, even when the trace is empty. Percent signs in a message pass
  // through unchanged.
  const Case kCases[] = {
      {"one item", R"({"errors":[{"code":"not_found","message":"Gateway not found"}],"trace":"abc-123"})",
       "Error code: not_found\nError message: Gateway not found\nTrace ID: abc-123\n"},
      {"empty list", R"({"errors":[],"trace":"t1"})", "Trace ID: t1\n"},
      {"empty object", "{}", "Trace ID: \n"},
      {"null", "null", "Trace ID: \n"},
      {"empty target still shows", R"({"errors":[{"target":{}}],"trace":"t"})",
       "Error target name: , type: \nTrace ID: t\n"},
      {"item with nothing to say", R"({"errors":[{}]})", "\nTrace ID: \n"},
      {"every line",
       R"({"errors":[{"more_info":"https://d","target":{"name":"id","type":"parameter"},"message":"m","code":"c"}]})",
       "Error code: c\nError message: m\nError target name: id, type: parameter\n"
       "For more details, refer to: https://d\nTrace ID: \n"},
      {"two items", R"({"errors":[{"code":"a"},{"message":"b % %s"}],"trace":"t2"})",
       "Error code: a\nError message: b % %s\nTrace ID: t2\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Decode<Wderror>(c.document).Error(), c.text);
  }
  // A single item with no members produces empty text, which is where the blank line above comes
  // from.
  EXPECT_EQ(WderrorErrorsItems0{}.Error(), "");
}

TEST(ToJsonTest, IndentsListsAndRecordsAndEscapesMarkup) {
  Gateway g;
  g.Name = "a<b>&c";
  g.ResourceGroup = GatewayResourceGroup{"rg"};
  EXPECT_EQ(ToJSON(std::vector<Gateway>{g}, 4),
            "[\n"
            "    {\n"
            "        \"created_at\": \"0001-01-01T00:00:00.000Z\",\n"
            "        \"global\": false,\n"
            "        \"metered\": false,\n"
            "        \"name\": \"a\\u003cb\\u003e\\u0026c\",\n"
            "        \"resource_group\": {\n"
            "            \"id\": \"rg\"\n"
            "        }\n"
            "    }\n"
            "]");
  EXPECT_EQ(ToJSON(std::vector<Gateway>{}, 4), "[]");
  EXPECT_EQ(ToJSON(Locations{}, 4), "{}");
  EXPECT_EQ(ToJSON(Offeringspeed{"s", 10}, 4), "{\n    \"id\": \"s\",\n    \"link_speed\": 10\n}");
}

}  // namespace
}  // namespace wd::api
