// Tests of the helpers shared by the command actions, and of the usage error texts.
#include "cli/helpers.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>

#include "cli/usage_errors.hpp"
#include "kit/rest/transport.hpp"
#include "kit/trace/printer.hpp"
#include "support/cli_fakes.hpp"

namespace wd::cli {
namespace {

using testing::FakePluginContext;
using testing::FakeUI;

// Fixture that parses command words into a Context and collects trace output in trace_ so tests
// can compare it. Members are built in declaration order, so ui_ exists before app_ takes its out
// and err streams.
class HelpersTest : public ::testing::Test {
 protected:
  // Return the context of `words` parsed against the flags of the catalogue command `command`.
  Context ContextFor(const std::string& command, const std::vector<std::string>& words) {
    // Looks the command up by exact name in the catalogue. The first match is parsed against that
    // command's own flags, so a flag the command does not declare cannot be given.
    for (const CommandDef& def : GetCLICommands()) {
      if (def.name != command) continue;
      auto parsed = ParseFlags(def.flags, words);
      EXPECT_TRUE(parsed.ok());
      return Context(app_, nullptr, def.flags, parsed->values, parsed->args);
    }
    // An unknown command name fails the test but still returns an empty context. Readers given
    // that context then report their flag as missing.
    ADD_FAILURE() << "no command " << command;
    return Context(app_, nullptr, {}, {}, {});
  }

  testing::ScopedT english_;
  FakeUI ui_;
  FakePluginContext pc_;
  App app_{ui_.out, ui_.err};
  std::shared_ptr<testing::RecordingPrinter> trace_ = std::make_shared<testing::RecordingPrinter>();
  kit::trace::ScopedLogger logger_{trace_};
};

// Covers the three bases, signs, the 64-bit limits and rejected forms of ParseInteger.
TEST(ParseIntegerTest, SignsBasesAndRange) {
  struct Case {
    std::string text;
    std::optional<int64_t> want;
  };
  // "010" is octal 8, while "08" fails because 8 is not an octal digit. "-9223372036854775808" is
  // accepted even though its magnitude is one more than the maximum, so the sign is applied before
  // the range check. "0x8000000000000000" is that same magnitude positive, so it fails. Spaces,
  // underscores, fractions, a double sign and a bare "0x" or "-" are all rejected.
  const Case cases[] = {
      {"1000", 1000},
      {"0x10", 16},
      {"0X1f", 31},
      {"010", 8},
      {"0", 0},
      {"-5", -5},
      {"+7", 7},
      {"-0x10", -16},
      {"-010", -8},
      {"9223372036854775807", std::numeric_limits<int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
      {"0x7fffffffffffffff", std::numeric_limits<int64_t>::max()},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"0x8000000000000000", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"fast", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"08", std::nullopt},
      {"0x", std::nullopt},
      {"0xg", std::nullopt},
      {"1_000", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1.5", std::nullopt},
      {"--1", std::nullopt},
  };
  // SCOPED_TRACE labels any failure with the input text.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseInteger(c.text), c.want);
  }
}

// Table of every flag reader: given, given empty, missing, and the integer and boolean
// conversions.
TEST_F(HelpersTest, FlagReaders) {
  using Reader = std::function<kit::Result<std::string>(const Context&)>;
  // Adapter that lets one table hold readers of text, int64_t and bool. It turns numbers into text
  // with std::to_string, so true becomes "1" and false "0". ASSIGN_OR_RETURN passes a reader's
  // error through unchanged.
  const auto text = [this](auto reader) -> Reader {
    return [this, reader](const Context& c) -> kit::Result<std::string> {
      ASSIGN_OR_RETURN(auto r, reader(c, ui_, pc_));
      // if constexpr picks the branch at compile time from each reader's result type. The
      // std::to_string branch is therefore never compiled for string readers.
      if constexpr (std::is_same_v<decltype(r), std::string>) {
        return r;
      } else {
        return std::to_string(r);
      }
    };
  };
  struct Case {
    std::string name;
    Reader reader;
    std::string command;
    std::vector<std::string> words;
    std::string want;  // the value, or the error text when `fails`
    bool fails = false;
  };
  // "name given empty" shows that "--name=" counts as given. "speed missing" uses gateway-update,
  // where the flag is simply not given. On gateway-create, --global works as a bare boolean; on
  // gateway-update it takes a value, and "TRUE" reads as true. "speed not a number" reads as 0
  // with no error.
  const Case cases[] = {
      {"name given", text(GetName), "gateway-update", {"g", "--name", "n1"}, "n1"},
      {"name given empty", text(GetName), "gateway-update", {"g", "--name="}, ""},
      {"name missing", text(GetName), "gateway-update", {"g"}, "Incorrect Usage: Flag '--name' is required.", true},
      {"type", text(GetType), "virtual-connection-create", {"--type", "vpc"}, "vpc"},
      {"type missing", text(GetType), "virtual-connection-create", {}, "Incorrect Usage: Flag '--type' is required.",
       true},
      {"network id", text(GetNetworkID), "virtual-connection-create", {"--network-id", "crn:1"}, "crn:1"},
      {"status", text(GetStatus), "virtual-connection-update", {"--status", "attached"}, "attached"},
      {"status missing", text(GetStatus), "virtual-connection-update", {},
       "Incorrect Usage: Flag '--status' is required.", true},
      {"directory", text(GetDirPath), "loa", {"g", "--file", "/tmp"}, "/tmp"},
      {"directory missing", text(GetDirPath), "loa", {"g"},
       "Incorrect Usage: Flag '--output directory' is required.", true},
      {"input directory", text(GetInputDirPath), "completion-notice-update", {"g", "-i", "in"}, "in"},
      {"input directory missing", text(GetInputDirPath), "completion-notice-update", {"g"},
       "Incorrect Usage: Flag '--Input directory' is required.", true},
      {"bgp asn", text(GetBgpAsn), "gateway-create", {"--bgp-asn", "64999"}, "64999"},
      {"bgp asn missing", text(GetBgpAsn), "gateway-create", {}, "Incorrect Usage: Flag '--bgp-asn' is required.",
       true},
      {"speed decimal", text(GetSpeedMbps), "gateway-create", {"--speed-mbps", "1000"}, "1000"},
      {"speed hexadecimal", text(GetSpeedMbps), "gateway-create", {"--speed-mbps", "0x10"}, "16"},
      {"speed octal", text(GetSpeedMbps), "gateway-create", {"--speed-mbps", "010"}, "8"},
      {"speed not a number", text(GetSpeedMbps), "gateway-create", {"--speed-mbps", "fast"}, "0"},
      {"speed missing", text(GetSpeedMbps), "gateway-update", {}, "Incorrect Usage: Flag '--speed-mbps' is required.",
       true},
      {"cross connect router", text(GetCrossConnectRouter), "gateway-create", {"--cross-connect-router", "xcr01"},
       "xcr01"},
      {"location name", text(GetLocationName), "gateway-create", {"--location-name", "dal09"}, "dal09"},
      {"location name missing", text(GetLocationName), "gateway-create", {},
       "Incorrect Usage: Flag '--location-name' is required.", true},
      {"base cidr", text(GetBgpBaseCidr), "gateway-create", {"--bgp-base-cidr", "10.0.0.0/30"}, "10.0.0.0/30"},
      {"norv cidr", text(GetBgpNorvCidr), "gateway-create", {"--bgp-norv-cidr", "10.0.0.1/30"}, "10.0.0.1/30"},
      {"cer cidr", text(GetBgpCerCidr), "gateway-create", {"--bgp-cer-cidr", "10.0.0.2/30"}, "10.0.0.2/30"},
      {"resource group", text(GetResourceGroupID), "gateway-create", {"--resource-group-id", "rg"}, "rg"},
      {"carrier", text(GetCarrierName), "gateway-create", {"--carrier-name", "c"}, "c"},
      {"customer", text(GetCustomerName), "gateway-create", {"--customer-name", "cu"}, "cu"},
      {"customer missing", text(GetCustomerName), "gateway-create", {},
       "Incorrect Usage: Flag '--customer-name' is required.", true},
      {"provider is never declared", text(GetProvider), "gateway-create", {"--carrier-name", "c"},
       "Incorrect Usage: Flag '--provider' is required.", true},
      {"global boolean given", text(GetGlobal), "gateway-create", {"--global"}, "1"},
      {"global boolean set false", text(GetGlobal), "gateway-create", {"--global=false"}, "0"},
      {"global boolean missing", text(GetGlobal), "gateway-create", {},
       "Incorrect Usage: Flag '--global' is required.", true},
      {"global value read as boolean", text(GetGlobal), "gateway-update", {"--global", "TRUE"}, "1"},
      {"global value text", text(GetGlobalValue), "gateway-update", {"--global", "maybe"}, "maybe"},
      {"metered", text(GetMetered), "gateway-create", {"--metered"}, "1"},
      {"metered missing", text(GetMetered), "gateway-create", {}, "Incorrect Usage: Flag '--metered' is required.",
       true},
      {"loa reject reason", text(GetLoaRejectReason), "gateway-update", {"--loa-reject-reason", "bad"}, "bad"},
      {"operational status", text(GetGatewayOperationalStatus), "gateway-update",
       {"--operational-status", "loa_accepted"}, "loa_accepted"},
      {"operational status missing", text(GetGatewayOperationalStatus), "gateway-update", {},
       "Incorrect Usage: Flag '--operational-status' is required.", true},
  };
  // Each case parses its words into a fresh context, so cases do not share flag values.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Context context = ContextFor(c.command, c.words);
    auto got = c.reader(context);
    if (c.fails) {
      ASSERT_FALSE(got.ok());
      // Both the error kind and its full text, with the "Incorrect Usage: " prefix, are checked.
      EXPECT_TRUE(got.error().Is<InvalidUsageError>());
      EXPECT_EQ(got.error().Text(), c.want);
    } else {
      ASSERT_TRUE(got.ok()) << got.error().Text();
      EXPECT_EQ(*got, c.want);
    }
  }
  // After every case, both streams must still be empty. This shows readers report missing flags
  // only through their result, never by printing.
  EXPECT_EQ(ui_.out.str(), "");
  EXPECT_EQ(ui_.err.str(), "");
}

// Message holds the bare sentence. Text() adds the "Incorrect Usage: " prefix seen in the table
// above.
TEST_F(HelpersTest, MissingFlagErrorCarriesTheBareSentence) {
  auto got = GetName(ContextFor("gateway-update", {}), ui_, pc_);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().As<InvalidUsageError>()->Message, "Flag '--name' is required.");
}

// The value comes back exactly as typed ("JSON" keeps its case). Empty text comes back when
// --output is given empty, left out, or when gateway-delete is given only -f.
TEST_F(HelpersTest, OutputFormat) {
  EXPECT_EQ(GetOutputFormat(ContextFor("gateways", {"--output", "JSON"}), ui_, pc_), "JSON");
  EXPECT_EQ(GetOutputFormat(ContextFor("gateways", {"--output="}), ui_, pc_), "");
  EXPECT_EQ(GetOutputFormat(ContextFor("gateways", {}), ui_, pc_), "");
  EXPECT_EQ(GetOutputFormat(ContextFor("gateway-delete", {"-f"}), ui_, pc_), "");
}

// Only each clock's zone offset matters here, since every clock is fixed at the zero time point.
TEST_F(HelpersTest, HumanizeDate) {
  using std::chrono::hours;
  using std::chrono::minutes;
  const kit::FixedClock east2(kit::TimePoint{}, hours(2));
  const kit::FixedClock west530(kit::TimePoint{}, -(hours(5) + minutes(30)));
  const kit::FixedClock utc(kit::TimePoint{});
  struct Case {
    std::string text;
    const kit::Clock* clock;
    std::string want;
  };
  // For ".120Z" on east2, 10:00 plus two hours is 12:00, and the fraction .120 is trimmed to .12.
  // Fractions are cut to milliseconds, not rounded: ".123456789" gives .123, ".1009" gives .1, and
  // ".0009" drops the fraction. The "-" result needs the literal ".000" form;
  // "1970-01-01T00:00:00Z" is converted as usual. On west530, 03:00 minus 5:30 is 21:30 on the
  // previous day. Shifts can also cross into year 0000 or the five-digit year 10000.
  const Case cases[] = {
      {"2019-05-01T10:00:00.120Z", &east2, "2019-05-01T12:00:00.12+02:00"},
      {"2019-05-01T10:00:00.000Z", &east2, "2019-05-01T12:00:00+02:00"},
      {"2019-05-01T10:00:00Z", &east2, "2019-05-01T12:00:00+02:00"},
      {"2019-05-01T10:00:00.123456789Z", &east2, "2019-05-01T12:00:00.123+02:00"},
      {"2019-05-01T10:00:00.1009Z", &east2, "2019-05-01T12:00:00.1+02:00"},
      {"2019-05-01T10:00:00.0009Z", &east2, "2019-05-01T12:00:00+02:00"},
      {"2019-12-31T23:30:00Z", &east2, "2020-01-01T01:30:00+02:00"},
      {"2020-02-29T00:00:00Z", &east2, "2020-02-29T02:00:00+02:00"},
      {"2019-05-01T03:00:00.5Z", &west530, "2019-04-30T21:30:00.5-05:30"},
      {"2019-05-01T10:00:00.120Z", &utc, "2019-05-01T10:00:00.12+00:00"},
      {"1970-01-01T00:00:00.000Z", &east2, "-"},
      {"1970-01-01T00:00:00Z", &east2, "1970-01-01T02:00:00+02:00"},
      // Years far from 1970, beyond the nanosecond time points of the clock.
      {"0970-01-01T00:00:00.000Z", &utc, "0970-01-01T00:00:00+00:00"},
      {"0001-01-01T03:00:00.5Z", &west530, "0000-12-31T21:30:00.5-05:30"},
      {"9999-12-31T23:30:00.250Z", &east2, "10000-01-01T01:30:00.25+02:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(HumanizeDate(c.text, *c.clock), c.want);
  }
  // Successful conversions write nothing to the trace.
  EXPECT_EQ(trace_->text, "");
}

// Texts that must come back unchanged. Among them are a space instead of T, a missing or
// lower-case Z, an explicit offset and an empty fraction. Others are ten fraction digits, month
// 13, February 29 of the non-leap 2019, and hour 24, minute 60 or second 60.
TEST_F(HelpersTest, HumanizeDateReturnsOtherTextsUnchanged) {
  const kit::FixedClock east2(kit::TimePoint{}, std::chrono::hours(2));
  const std::string texts[] = {"",
                               "garbage",
                               "2019-05-01 10:00:00Z",
                               "2019-05-01T10:00:00",
                               "2019-05-01T10:00:00+02:00",
                               "2019-05-01T10:00:00.Z",
                               "2019-05-01T10:00:00.1234567890Z",
                               "2019-13-01T10:00:00Z",
                               "2019-02-29T10:00:00Z",
                               "2019-05-01T24:00:00Z",
                               "2019-05-01T10:60:00Z",
                               "2019-05-01T10:00:60Z",
                               "2019-5-01T10:00:00Z",
                               "2019-05-01t10:00:00z",
                               "2019-05-01T10:00:00ZZ"};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    // The trace is cleared per text so the prefix check below sees only this call's line.
    trace_->text.clear();
    EXPECT_EQ(HumanizeDate(text, east2), text);
    // rfind with start position 0 returns 0 only when the trace begins with the prefix. The reason
    // after it may vary per text.
    EXPECT_EQ(trace_->text.rfind("returning as usual parsing time \"" + text + "\": ", 0), 0u) << trace_->text;
  }
  // For "garbage", the whole trace line is pinned, reason and final line break included.
  trace_->text.clear();
  HumanizeDate("garbage", east2);
  EXPECT_EQ(trace_->text,
            "returning as usual parsing time \"garbage\": not of the form YYYY-MM-DDTHH:MM:SS[.fraction]Z\n");
}

// Shows which next-page links yield a start token.
TEST(GetNextTest, StartTokenOfTheNextLink) {
  struct Case {
    std::string name;
    std::optional<std::string> href;
    std::string want;
  };
  // Only the query is read: a start after "#" is ignored, and the first start wins. Decoding turns
  // "%2F" into "/" and "+" into a space. A pair with a bad escape or a semicolon is skipped, so a
  // later start is used. A bad escape in the path, a missing or malformed scheme, a non-numeric
  // port, a control character or a space in the host makes the whole link fail, giving empty text.
  // Relative links and the opaque "urn:" form still yield their query value.
  const Case cases[] = {
      {"absent link", std::nullopt, ""},
      {"empty href", "", ""},
      {"start and limit", "https://wendrel.example/v1/gateways?start=abc123&limit=50", "abc123"},
      {"limit first", "https://wendrel.example/v1/gateways?limit=50&start=xyz", "xyz"},
      {"no start", "https://wendrel.example/v1/gateways?limit=50", ""},
      {"no query", "https://wendrel.example/v1/gateways", ""},
      {"decoded", "https://wendrel.example/v1/gateways?start=a%2Fb+c", "a/b c"},
      {"first of two", "https://wendrel.example/v1/gateways?start=one&start=two", "one"},
      {"empty start", "https://wendrel.example/v1/gateways?start=&limit=2", ""},
      {"relative link", "/v1/gateways?start=rel", "rel"},
      {"port and user", "https://u:p@wendrel.example:8443/v1?start=p", "p"},
      {"fragment ignored", "https://wendrel.example/v1?start=f#start=g", "f"},
      {"broken pair skipped", "https://wendrel.example/v1?start=%zz&start=ok", "ok"},
      {"semicolon pair skipped", "https://wendrel.example/v1?start=a;b&start=ok", "ok"},
      {"bad escape in path", "https://wendrel.example/v1/%zz?start=x", ""},
      {"missing scheme", ":foo?start=x", ""},
      {"opaque form keeps its query", "urn:wd/next?start=x", "x"},
      {"first segment colon without scheme", "1a:b?start=x", ""},
      {"bad port", "https://wendrel.example:80a/v1?start=x", ""},
      {"control character", "https://wendrel.example/v1?start=x\n", ""},
      {"bad host character", "https://wend rel.example/v1?start=x", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GetNext(c.href), c.want);
  }
}

// Percent sequences are printed as they stand, not treated as format directives. The trace line
// has two spaces after the colon. Nothing goes to the error stream.
TEST_F(HelpersTest, FailWithErrorPrintsTheMessageLiterally) {
  const kit::Error marker = FailWithError("50% done %s %v", ui_);
  ASSERT_TRUE(marker.Is<ExitMarker>());
  EXPECT_EQ(marker.As<ExitMarker>()->status(), 1);
  EXPECT_EQ(marker.As<ExitMarker>()->message(), "");
  EXPECT_EQ(ui_.out.str(), "FAILED\n50% done %s %v\n\n");
  EXPECT_EQ(ui_.err.str(), "");
  EXPECT_EQ(trace_->text, "Failing with error:  50% done %s %v\n");
}

// A time-out is recognised two ways: a TransportError of kind kTimeout, or an error whose text is
// "context deadline exceeded". Other failures show their own text.
TEST_F(HelpersTest, FailGotErrorNamesTimeOuts) {
  struct Case {
    std::string name;
    kit::Error error;
    std::string out;
  };
  const Case cases[] = {
      {"transport time-out",
       kit::MakeError<kit::rest::TransportError>(kit::rest::TransportFailure::kTimeout, "Operation timed out"),
       "FAILED\nTimed out trying to connect to Norv Cloud WD services.\n\n"},
      {"deadline text", kit::Errorf("context deadline exceeded"),
       "FAILED\nTimed out trying to connect to Norv Cloud WD services.\n\n"},
      {"other transport failure",
       kit::MakeError<kit::rest::TransportError>(kit::rest::TransportFailure::kConnect, "connection refused"),
       "FAILED\nconnection refused\n\n"},
      {"service error text", kit::Errorf("Gateway not found"), "FAILED\nGateway not found\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The output stream is reset per case because each report appends to it.
    ui_.out.str("");
    const kit::Error marker = FailGotError(c.error, ui_);
    ASSERT_TRUE(marker.Is<ExitMarker>());
    EXPECT_EQ(marker.As<ExitMarker>()->status(), 1);
    EXPECT_EQ(ui_.out.str(), c.out);
  }
}

// Two writes appear back to back, which shows no line break is added after either.
TEST_F(HelpersTest, WriteJSONWritesTheBytesWithoutALineBreak) {
  WriteJSON("[]", ui_);
  EXPECT_EQ(ui_.out.str(), "[]");
  WriteJSON([]() -> kit::Result<std::string> { return std::string("{\n    \"id\": \"g1\"\n}"); }, ui_);
  EXPECT_EQ(ui_.out.str(), "[]{\n    \"id\": \"g1\"\n}");
  EXPECT_EQ(trace_->text, "");
}

// A failed encoding writes nothing and traces "Unable to unmarshal JSON response:" with the error
// on the next line.
TEST_F(HelpersTest, WriteJSONFailuresGoToTheTraceOnly) {
  WriteJSON([]() -> kit::Result<std::string> { return kit::Errorf("unsupported value"); }, ui_);
  EXPECT_EQ(ui_.out.str(), "");
  EXPECT_EQ(trace_->text, "Unable to unmarshal JSON response:\nunsupported value\n");
  trace_->text.clear();
  // Setting badbit makes the next write fail. That failure is traced as "write failed" rather than
  // shown on the stream.
  ui_.out.setstate(std::ios::badbit);
  WriteJSON("[]", ui_);
  EXPECT_EQ(trace_->text, "Unable to write JSON response:\nwrite failed\n");
}

// Flag names are quoted, prefixed with "--" and joined with ", ". An empty message gives
// "Incorrect Usage." with no colon. NewAtLeastOneFlagsError accepts any number of names, and its
// Message, like the others, lacks the prefix.
TEST_F(HelpersTest, UsageErrorTexts) {
  EXPECT_EQ(FlagListText({"name"}), "'--name'");
  EXPECT_EQ(FlagListText({"name", "status"}), "'--name', '--status'");
  EXPECT_EQ(NewInvalidUsageError("").Text(), "Incorrect Usage.");
  EXPECT_EQ(NewInvalidUsageError("Bad value.").Text(), "Incorrect Usage: Bad value.");
  const kit::Error at_least = NewAtLeastOneFlagsError("name", "status", "output");
  ASSERT_TRUE(at_least.Is<InvalidUsageError>());
  EXPECT_EQ(at_least.As<InvalidUsageError>()->Message,
            "One of these flags is required: '--name', '--status', '--output'");
  EXPECT_EQ(NewAtLeastOneFlagsError("a", "b").Text(), "Incorrect Usage: One of these flags is required: '--a', '--b'");
  const kit::Error missing = NewMissingMultipleFlagsError({"type", "network-id"});
  ASSERT_TRUE(missing.Is<InvalidUsageError>());
  EXPECT_EQ(missing.Text(), "Incorrect Usage: Options '--type', '--network-id' are missing.");
}

}  // namespace
}  // namespace wd::cli
