// Tests of the command catalogue and its metadata form.
#include "cli/catalogue.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "kit/i18n/i18n.hpp"
#include "support/cli_fakes.hpp"

namespace wd::cli {
namespace {

// Every test runs with the en_US behaviour of T: ids as texts, placeholders filled.
class CatalogueTest : public ::testing::Test {
 private:
  // Held as a member, so the replacement of T lasts for the whole test body and ends when the
  // fixture is destroyed.
  testing::ScopedT english_;
};

// One expected catalogue entry in a comparable form; flags are kept as their declared names, so
// "force, f" stays one entry rather than two.
struct CommandRow {
  std::string name;
  std::vector<std::string> aliases;
  std::string category;
  std::string description;
  std::string usage;
  std::vector<std::string> flags;
};

// The two spaces after CROSS_CONNECT_ROUTER belong to the expected text, and the usage check
// compares exactly, so the catalogue must match it byte for byte.
const std::string kCreateUsage =
    "${COMMAND_NAME} wd gateway-create GATEWAY_NAME --bgp-asn BGP_ASN --cross-connect-router CROSS_CONNECT_ROUTER  "
    "--location-name LOCATION_NAME --speed-mbps SPEED_MBPS --type TYPE [--global] [--metered] "
    "[--bgp-base-cidr BGP_IP_CIDR] [--bgp-norv-cidr BGP_NORV_CIDR] [--bgp-cer-cidr BGP_CER_CIDR] "
    "[--resource-group-id RESOURCE_GROUP_ID] [--carrier-name CARRIER_NAME] [--customer-name CUSTOMER_NAME] "
    "[--output format]";

// Built once on first call and returned by reference. The order is the catalogue order: the
// sixteen commands sorted by name, then help. Later tests index by position (3 gateway-create, 4
// gateway-delete, 5 gateway-update, 16 help), so inserting or moving a row shifts those indices.
const std::vector<CommandRow>& ExpectedCommands() {
  // loa is the one row with no aliases; the plug-in form below must give it an empty Alias.
  static const std::vector<CommandRow> rows = {
      {"completion-notice", {"cn"}, "CompletionNotices", "Download Completion Notice for a specified gateway",
       "${COMMAND_NAME} wd completion-notice GATEWAY_ID", {"file"}},
      {"completion-notice-update", {"cnu"}, "CompletionNotices", "Update Completion Notice for a specified gateway",
       "${COMMAND_NAME} wd completion-notice-update GATEWAY_ID", {"i"}},
      {"gateway", {"gw"}, "Gateways", "View details of a Gateway",
       "${COMMAND_NAME} wd gateway GATEWAY_ID [--output format]", {"output"}},
      {"gateway-create", {"gwc"}, "Gateways", "Create a Gateway", kCreateUsage,
       {"bgp-asn", "cross-connect-router", "global", "location-name", "metered", "speed-mbps", "type",
        "bgp-base-cidr", "bgp-norv-cidr", "bgp-cer-cidr", "resource-group-id", "carrier-name", "customer-name",
        "output"}},
      {"gateway-delete", {"gwd"}, "Gateways", "Delete a Gateway", "${COMMAND_NAME} wd gateway-delete GATEWAY_ID",
       {"force, f"}},
      {"gateway-update", {"gwu"}, "Gateways", "Update a Gateway",
       "${COMMAND_NAME} wd gateway-update GATEWAY_ID [--global VALUE] [--name NAME] [--speed-mbps SPEED_MBPS] "
       "[--loa-reject-reason LOA_REJECT_REASON] [--operational-status OPERATION_STATUS] [--output format]",
       {"global", "name", "speed-mbps", "loa-reject-reason", "operational-status", "output"}},
      {"gateways", {"gws"}, "Gateways", "List all Gateways", "${COMMAND_NAME} wd gateways [--output format]",
       {"output"}},
      {"loa", {}, "LOA", "Download LOA for a specified gateway", "${COMMAND_NAME} wd loa GATEWAY_ID", {"file"}},
      {"location", {"loc"}, "Locations",
       "Retrives location specific information for the given offering type. OFFERING_TYPE can be one of "
       "DEDICATED|DEDICATED_HOSTING.",
       "${COMMAND_NAME} wd location NAME OFFERING_TYPE [--output format]", {"output"}},
      {"locations", {"locs"}, "Locations",
       "Lists locations for Wendrel offering type. OFFERING_TYPE can be one of DEDICATED|DEDICATED_HOSTING.",
       "${COMMAND_NAME} wd locations OFFERING_TYPE [--output format]", {"output"}},
      {"offering-speeds", {"ospeeds"}, "OfferingSpeeds",
       "List all Offering Speeds for an offering type. OFFERING_TYPE can be one of DEDICATED|DEDICATED_HOSTING",
       "${COMMAND_NAME} wd offering-speeds OFFERING_TYPE [--output format]", {"output"}},
      {"virtual-connection", {"vc"}, "VirtualConnections", "View details of a Virtual Connection",
       "${COMMAND_NAME} wd virtual-connection GATEWAY_ID VIRTUAL_CONNECTION_ID [--output format]", {"output"}},
      {"virtual-connection-create", {"vcc"}, "VirtualConnections", "Create a Virtual Connection",
       "${COMMAND_NAME} wd virtual-connection-create GATEWAY_ID --type TYPE --network-id NETWORK_ID "
       "--name VIRTUAL_CONNECTION_NAME [--output format]",
       {"type", "network-id", "name", "output"}},
      {"virtual-connection-delete", {"vcd"}, "VirtualConnections", "Delete a Virtual Connection",
       "${COMMAND_NAME} wd virtual-connection-delete GATEWAY_ID VIRTUAL_CONNECTION_ID", {"force, f"}},
      {"virtual-connection-update", {"vcu"}, "VirtualConnections", "Updates a Virtual Connection",
       "${COMMAND_NAME} wd virtual-connection-update GATEWAY_ID VIRTUAL_CONNECTION_ID [--name NAME] "
       "[--status STATUS] [--output format]",
       {"name", "status", "output"}},
      {"virtual-connections", {"vcs"}, "VirtualConnections", "List all Virtual Connections",
       "${COMMAND_NAME} wd virtual-connections GATEWAY_ID [--output format]", {"output"}},
      {"help", {"h"}, "wd", "Show help", "${COMMAND_NAME} wd help [COMMAND]", {}},
  };
  return rows;
}

// Compares position by position, so the check covers order as well as content: a reordered or
// missing command fails here even if every text is right.
TEST_F(CatalogueTest, CommandsInCatalogueOrderWithTheirTexts) {
  const std::vector<CommandDef> commands = GetCLICommands();
  const auto& expected = ExpectedCommands();
  // ASSERT rather than EXPECT, so the loop never reads expected[i] past its end when the sizes
  // differ.
  ASSERT_EQ(commands.size(), expected.size());
  for (size_t i = 0; i < commands.size(); ++i) {
    // Puts the command name on every failure inside this iteration, since the index alone says
    // little.
    SCOPED_TRACE(expected[i].name);
    const CommandDef& c = commands[i];
    EXPECT_EQ(c.name, expected[i].name);
    EXPECT_EQ(c.aliases, expected[i].aliases);
    EXPECT_EQ(c.category, expected[i].category);
    EXPECT_EQ(c.description, expected[i].description);
    EXPECT_EQ(c.usage, expected[i].usage);
    std::vector<std::string> flag_names;
    // Flags are compared by declared name in declared order; gateway-create lists its seven
    // required flags before the optional ones, not alphabetically.
    for (const auto& f : c.flags) flag_names.push_back(f->name);
    EXPECT_EQ(flag_names, expected[i].flags);
    // No command in this catalogue has subcommands, so the flattening branch in
    // createActionCommands is never taken for it.
    EXPECT_TRUE(c.subcommands.empty());
  }
}

// The help printer replaces every ${COMMAND_NAME} with the CLI name, so a second occurrence in a
// usage line would print the name twice.
TEST_F(CatalogueTest, EveryUsageLineStartsWithThePrefixOnce) {
  for (const CommandDef& c : GetCLICommands()) {
    SCOPED_TRACE(c.name);
    // rfind starting at position 0 can only match at 0, so this is a starts-with test for the
    // prefix followed by the command's own name.
    EXPECT_EQ(c.usage.rfind("${COMMAND_NAME} wd " + c.name, 0), 0u);
    // Searching from position 1 skips the leading occurrence and finds any later one.
    EXPECT_EQ(c.usage.find("${COMMAND_NAME}", 1), std::string::npos);
  }
}

// Matches on the full declared name, so "force" alone does not find "force, f". The returned
// reference points into a FlagDef owned through shared_ptr and stays valid while the commands
// vector lives.
const FlagDef& FlagOf(const std::vector<CommandDef>& commands, const std::string& command, const std::string& flag) {
  for (const CommandDef& c : commands) {
    if (c.name != command) continue;
    for (const auto& f : c.flags) {
      if (f->name == flag) return *f;
    }
  }
  // gtest reports the escaping exception as a failure of the calling test, naming the missing flag
  // and command.
  throw std::logic_error("no flag " + flag + " on " + command);
}

// The table includes the kind, so it catches that global is a bool switch on gateway-create but a
// value flag taking true|false on gateway-update.
TEST_F(CatalogueTest, FlagKindsAndUsageTexts) {
  struct Case {
    std::string command;
    std::string flag;
    FlagKind kind;
    std::string usage;
  };
  const Case cases[] = {
      {"gateways", "output", FlagKind::kValue, "Specify Output Format. Only JSON is supported."},
      {"gateway-delete", "force, f", FlagKind::kBool, "Force the operation without confirmation"},
      {"gateway-create", "bgp-asn", FlagKind::kValue, "Gateway BGP-ASN"},
      {"gateway-create", "cross-connect-router", FlagKind::kValue, "Gateway Cross Connect Router"},
      {"gateway-create", "global", FlagKind::kBool,
       "Gateways with global routing can connect to network outside their region. Set to false by default"},
      {"gateway-create", "location-name", FlagKind::kValue, "Gateway location"},
      {"gateway-create", "metered", FlagKind::kBool, "Metered billing option. Set to false by default"},
      {"gateway-create", "speed-mbps", FlagKind::kValue, "Speed of the Gateway in mbps"},
      {"gateway-create", "type", FlagKind::kValue, "Type of the Gateway. Only DEDICATED is supported."},
      {"gateway-create", "bgp-base-cidr", FlagKind::kValue, "BGP base CIDR"},
      {"gateway-create", "bgp-norv-cidr", FlagKind::kValue, "BGP NORV CIDR"},
      {"gateway-create", "bgp-cer-cidr", FlagKind::kValue, "BGP customer edge router CIDR"},
      {"gateway-create", "resource-group-id", FlagKind::kValue,
       "Resource group ID for this resource. If unspecified, the account's default resource group is used"},
      {"gateway-create", "carrier-name", FlagKind::kValue, "Gateway CARRIER NAME"},
      {"gateway-create", "customer-name", FlagKind::kValue, "Gateway CUSTOMER NAME"},
      {"gateway-update", "global", FlagKind::kValue,
       "Gateways with global routing can connect to network outside their region. One of true|false"},
      {"gateway-update", "name", FlagKind::kValue, "Name of the Gateway"},
      {"gateway-update", "speed-mbps", FlagKind::kValue, "Speed of the Gateway in mbps"},
      {"gateway-update", "loa-reject-reason", FlagKind::kValue, "Reason for LOA rejection"},
      {"gateway-update", "operational-status", FlagKind::kValue,
       "Gateway Operational Status. One of loa_accepted|loa_rejected"},
      {"virtual-connection-create", "type", FlagKind::kValue, "Virtual Connection Type. One of classic|vpc"},
      {"virtual-connection-create", "network-id", FlagKind::kValue,
       "ID of the Network. Not Required for type Classic."},
      {"virtual-connection-create", "name", FlagKind::kValue, "Name of the Virtual Connection"},
      {"virtual-connection-update", "status", FlagKind::kValue,
       "Virtual Connection Status. One of attached|rejected"},
      {"loa", "file", FlagKind::kValue, "Output Directory Path"},
      {"completion-notice-update", "i", FlagKind::kValue, "Input Directory Path"},
  };
  // Fetched once before the loop, so every reference FlagOf returns stays valid for the checks
  // that use it.
  const auto commands = GetCLICommands();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + " --" + c.flag);
    const FlagDef& f = FlagOf(commands, c.command, c.flag);
    EXPECT_EQ(f.kind, c.kind);
    EXPECT_EQ(f.usage, c.usage);
  }
}

// Checks identity, not equality. A set of raw pointers collapses repeats, so one entry means every
// command, in both calls, points at the same output definition.
TEST_F(CatalogueTest, FlagDefinitionsAreSharedAcrossCommandsAndCalls) {
  const auto first = GetCLICommands();
  const auto second = GetCLICommands();
  std::set<const FlagDef*> outputs;
  for (const auto* list : {&first, &second}) {
    for (const CommandDef& c : *list) {
      for (const auto& f : c.flags) {
        if (f->name == "output") outputs.insert(f.get());
      }
    }
  }
  // A second call that built fresh definitions would add pointers and make this 2 or more.
  EXPECT_EQ(outputs.size(), 1u);
  // The gateway and virtual connection "name" flags are distinct definitions; so are the two "global"s.
  EXPECT_NE(&FlagOf(first, "gateway-update", "name"), &FlagOf(first, "virtual-connection-update", "name"));
  // The two virtual connection commands share one name definition, unlike the gateway one checked
  // above.
  EXPECT_EQ(&FlagOf(first, "virtual-connection-create", "name"), &FlagOf(first, "virtual-connection-update", "name"));
  // These differ in kind as well as identity: kBool on create, kValue on update.
  EXPECT_NE(&FlagOf(first, "gateway-create", "global"), &FlagOf(first, "gateway-update", "global"));
}

// Names splits the declared name at ", ": the long name comes first, then the alias. A name with
// no comma, even one letter like "i", yields just itself.
TEST_F(CatalogueTest, FlagNamesSplitIntoLongNameAndAlias) {
  EXPECT_EQ((FlagDef{"force, f", FlagKind::kBool, ""}.Names()), (std::vector<std::string>{"force", "f"}));
  EXPECT_EQ((FlagDef{"output", FlagKind::kValue, ""}.Names()), (std::vector<std::string>{"output"}));
  EXPECT_EQ((FlagDef{"i", FlagKind::kValue, ""}.Names()), (std::vector<std::string>{"i"}));
}

// Return a flag as one comparable text: name|description|has value|hidden.
std::string Describe(const kit::plugin::Flag& f) {
  // Joins the four fields with "|" so one EXPECT_EQ checks them all. Descriptions may contain "|"
  // themselves ("true|false"), which is harmless because whole strings are compared.
  return f.Name + "|" + f.Description + "|" + (f.HasValue ? "value" : "bool") + "|" + (f.Hidden ? "hidden" : "shown");
}

// In the metadata form, Alias is the first catalogue alias or empty (loa). Aliases stays unset,
// and Flags is always present, even when it is empty.
TEST_F(CatalogueTest, PluginCommandsFollowTheCatalogue) {
  const auto commands = GetPluginCommands();
  const auto& expected = ExpectedCommands();
  ASSERT_EQ(commands.size(), expected.size());
  for (size_t i = 0; i < commands.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    const kit::plugin::Command& c = commands[i];
    EXPECT_EQ(c.Namespace, "wd");
    EXPECT_EQ(c.Name, expected[i].name);
    // Only the first alias is carried; a command with more would lose the rest in this form.
    EXPECT_EQ(c.Alias, expected[i].aliases.empty() ? "" : expected[i].aliases.front());
    EXPECT_FALSE(c.Aliases.has_value());
    EXPECT_EQ(c.Description, expected[i].description);
    EXPECT_EQ(c.Usage, expected[i].usage);
    // ASSERT because Flags is dereferenced on the next line.
    ASSERT_TRUE(c.Flags.has_value());
    EXPECT_EQ(c.Flags->size(), expected[i].flags.size());
    EXPECT_FALSE(c.Hidden);
    EXPECT_EQ(c.Stage, "");
  }
  // Whole flag lists where kinds matter.
  ASSERT_EQ(commands[4].Flags->size(), 1u);
  EXPECT_EQ(Describe((*commands[4].Flags)[0]), "force, f|Force the operation without confirmation|bool|shown");
  // In gateway-create's declared order, 0 is bgp-asn, 2 is global and 4 is metered; these pin
  // which of its flags carry no value.
  const auto& create = *commands[3].Flags;
  EXPECT_EQ(Describe(create[0]), "bgp-asn|Gateway BGP-ASN|value|shown");
  EXPECT_EQ(Describe(create[2]),
            "global|Gateways with global routing can connect to network outside their region. Set to false by "
            "default|bool|shown");
  EXPECT_EQ(Describe(create[4]), "metered|Metered billing option. Set to false by default|bool|shown");
  // gateway-update's global takes a value, so HasValue is true here, unlike create's.
  EXPECT_EQ(Describe((*commands[5].Flags)[0]),
            "global|Gateways with global routing can connect to network outside their region. One of "
            "true|false|value|shown");
  // Index 16 is help: Flags is present but empty, not absent.
  EXPECT_TRUE(commands[16].Flags->empty());
}

TEST_F(CatalogueTest, TheOneNamespace) {
  const auto namespaces = Namespaces();
  ASSERT_EQ(namespaces.size(), 1u);
  EXPECT_EQ(namespaces[0].ParentName, "");
  EXPECT_EQ(namespaces[0].Name, "wd");
  EXPECT_FALSE(namespaces[0].Aliases.has_value());
  EXPECT_EQ(namespaces[0].Description, "Manage Wendrel");
  EXPECT_EQ(namespaces[0].Stage, "");
}

// Under the en_US T, the headings come back unchanged, so these are the full fixed texts.
// SubcommandHelpTemplate is the one dispatch installs as the app help template.
TEST_F(CatalogueTest, HelpTemplatesAreTheFixedTexts) {
  EXPECT_EQ(HelpTemplate(),
            "NAME:\n    {{.Name}}{{with .Aliases}}{{range .}}, {{.}}{{end}}{{end}} - {{.Description}}\n\n"
            "USAGE:\n    {{.Usage}}\n{{with .VisibleFlags}}\nOPTIONS:\n{{range .}}   {{.}}\n{{end}}{{end}}\n");
  EXPECT_EQ(SubcommandHelpTemplate(),
            "NAME:\n   {{.Name}} - {{.Usage}}\nUSAGE:\n   {{.Name}} command [arguments...] [command options]\n"
            "{{if .Commands}}\nCOMMANDS:\n   {{range .VisibleCommands}}{{.Name}}{{with .Aliases}}{{range .}}, "
            "{{.}}{{end}}{{end}}{{\"\\t\"}} {{.Description}}\n   {{end}}\n"
            "Enter '{{.Name}} help [command]' for more information about a command.{{end}}\n\n");
}

// Translates by tagging, so a test can tell translated texts from untouched ones.
class TaggingTranslation : public ::testing::Test {
 private:
  // Fills placeholders, then wraps the result in angle brackets. Any text passed through T shows
  // as "<...>", and any untagged text never went through T.
  testing::ScopedT tagging_{[](std::string_view id, const kit::i18n::TemplateData& data) {
    return "<" + testing::FillPlaceholders(id, data) + ">";
  }};
};

// Names, usage lines and flag names must stay untranslated because they are matched or typed
// literally. Descriptions, flag usage, the namespace description and template headings are
// translated.
TEST_F(TaggingTranslation, TranslatesTextsButNotNamesOrUsageLines) {
  const auto commands = GetCLICommands();
  EXPECT_EQ(commands[4].name, "gateway-delete");
  EXPECT_EQ(commands[4].description, "<Delete a Gateway>");
  EXPECT_EQ(commands[4].usage, "${COMMAND_NAME} wd gateway-delete GATEWAY_ID");
  EXPECT_EQ(commands[4].flags[0]->name, "force, f");
  EXPECT_EQ(commands[4].flags[0]->usage, "<Force the operation without confirmation>");
  EXPECT_EQ(Namespaces()[0].Description, "<Manage Wendrel>");
  // Headings are translated one at a time, so only "NAME:" is tagged and the newline and template
  // markup stay outside.
  EXPECT_EQ(HelpTemplate().substr(0, 8), "<NAME:>\n");
  const std::string sub = SubcommandHelpTemplate();
  // The closing sentence is translated with its {{.Name}} markup intact inside the tag, and the
  // {{end}} stays outside it.
  EXPECT_NE(sub.find("<Enter '{{.Name}} help [command]' for more information about a command.>{{end}}\n\n"),
            std::string::npos);
}

}  // namespace
}  // namespace wd::cli
