// The wd namespace as users and the host see it: commands, aliases, flags and help templates.
#include "cli/catalogue.hpp"

#include <algorithm>
#include <utility>

#include "kit/i18n/i18n.hpp"

namespace wd::cli {
namespace {

using kit::i18n::T;
using FlagPtr = std::shared_ptr<const FlagDef>;

// Usage texts are translated when the flag is made, so a flag object holds the text of the locale
// active at that moment; flags are shared, immutable objects.
FlagPtr ValueFlag(std::string name, std::string_view usage_id) {
  return std::make_shared<const FlagDef>(FlagDef{std::move(name), FlagKind::kValue, T(usage_id)});
}

// Same as ValueFlag but of kind kBool, which the plug-in metadata marks as taking no value.
FlagPtr BoolFlag(std::string name, std::string_view usage_id) {
  return std::make_shared<const FlagDef>(FlagDef{std::move(name), FlagKind::kBool, T(usage_id)});
}

// Every flag of the namespace, built once per translation; commands share these objects.
struct FlagSet {
  FlagPtr output = ValueFlag("output", "Specify Output Format. Only JSON is supported.");
  // A comma separates a flag's names; FlagDef::Names turns "force, f" into "force" and "f".
  FlagPtr force = BoolFlag("force, f", "Force the operation without confirmation");
  FlagPtr bgp_asn = ValueFlag("bgp-asn", "Gateway BGP-ASN");
  FlagPtr cross_connect_router = ValueFlag("cross-connect-router", "Gateway Cross Connect Router");
  // Create takes --global as a bool switch while update takes it as a value, so the two share a
  // name but not a kind or usage; the two "type" and two "name" flags likewise differ between
  // gateways and virtual connections.
  FlagPtr global_create = BoolFlag(
      "global",
      "Gateways with global routing can connect to network outside their region. Set to false by default");
  FlagPtr location_name = ValueFlag("location-name", "Gateway location");
  FlagPtr metered = BoolFlag("metered", "Metered billing option. Set to false by default");
  FlagPtr speed_mbps = ValueFlag("speed-mbps", "Speed of the Gateway in mbps");
  FlagPtr gateway_type = ValueFlag("type", "Type of the Gateway. Only DEDICATED is supported.");
  FlagPtr bgp_base_cidr = ValueFlag("bgp-base-cidr", "BGP base CIDR");
  FlagPtr bgp_norv_cidr = ValueFlag("bgp-norv-cidr", "BGP NORV CIDR");
  FlagPtr bgp_cer_cidr = ValueFlag("bgp-cer-cidr", "BGP customer edge router CIDR");
  FlagPtr resource_group_id = ValueFlag(
      "resource-group-id",
      "Resource group ID for this resource. If unspecified, the account's default resource group is used");
  FlagPtr carrier_name = ValueFlag("carrier-name", "Gateway CARRIER NAME");
  FlagPtr customer_name = ValueFlag("customer-name", "Gateway CUSTOMER NAME");
  FlagPtr global_update = ValueFlag(
      "global", "Gateways with global routing can connect to network outside their region. One of true|false");
  FlagPtr gateway_name = ValueFlag("name", "Name of the Gateway");
  FlagPtr loa_reject_reason = ValueFlag("loa-reject-reason", "Reason for LOA rejection");
  FlagPtr operational_status =
      ValueFlag("operational-status", "Gateway Operational Status. One of loa_accepted|loa_rejected");
  FlagPtr connection_type = ValueFlag("type", "Virtual Connection Type. One of classic|vpc");
  FlagPtr network_id = ValueFlag("network-id", "ID of the Network. Not Required for type Classic.");
  FlagPtr connection_name = ValueFlag("name", "Name of the Virtual Connection");
  FlagPtr status = ValueFlag("status", "Virtual Connection Status. One of attached|rejected");
  FlagPtr file = ValueFlag("file", "Output Directory Path");
  FlagPtr input = ValueFlag("i", "Input Directory Path");
};

// The usage line is built before name is moved into the command, since a moved-from string may be
// left empty; empty arguments leave usage as the prefix plus the name.
CommandDef Make(std::string name, std::vector<std::string> aliases, std::string category,
                std::string_view description_id, std::string_view arguments, std::vector<FlagPtr> flags) {
  CommandDef c;
  c.usage = std::string(kUsagePrefix) + name + std::string(arguments);
  c.name = std::move(name);
  c.aliases = std::move(aliases);
  c.category = std::move(category);
  // Only the description is translated; name, aliases and category stay as given.
  c.description = T(description_id);
  c.flags = std::move(flags);
  return c;
}

std::vector<CommandDef> VirtualConnectionCommands(const FlagSet& f) {
  const std::string cat = "VirtualConnections";
  return {
      Make("virtual-connections", {"vcs"}, cat, "List all Virtual Connections", " GATEWAY_ID [--output format]",
           {f.output}),
      Make("virtual-connection", {"vc"}, cat, "View details of a Virtual Connection",
           " GATEWAY_ID VIRTUAL_CONNECTION_ID [--output format]", {f.output}),
      Make("virtual-connection-create", {"vcc"}, cat, "Create a Virtual Connection",
           " GATEWAY_ID --type TYPE --network-id NETWORK_ID --name VIRTUAL_CONNECTION_NAME [--output format]",
           {f.connection_type, f.network_id, f.connection_name, f.output}),
      Make("virtual-connection-delete", {"vcd"}, cat, "Delete a Virtual Connection",
           " GATEWAY_ID VIRTUAL_CONNECTION_ID", {f.force}),
      Make("virtual-connection-update", {"vcu"}, cat, "Updates a Virtual Connection",
           " GATEWAY_ID VIRTUAL_CONNECTION_ID [--name NAME] [--status STATUS] [--output format]",
           {f.connection_name, f.status, f.output}),
  };
}

std::vector<CommandDef> LOACommands(const FlagSet& f) {
  return {Make("loa", {}, "LOA", "Download LOA for a specified gateway", " GATEWAY_ID", {f.file})};
}

std::vector<CommandDef> GatewayCommands(const FlagSet& f) {
  const std::string cat = "Gateways";
  // The usage line keeps two spaces before --location-name; hosts show it verbatim.
  constexpr std::string_view kCreateArguments =
      " GATEWAY_NAME --bgp-asn BGP_ASN --cross-connect-router CROSS_CONNECT_ROUTER  --location-name LOCATION_NAME"
      " --speed-mbps SPEED_MBPS --type TYPE [--global] [--metered] [--bgp-base-cidr BGP_IP_CIDR]"
      " [--bgp-norv-cidr BGP_NORV_CIDR] [--bgp-cer-cidr BGP_CER_CIDR] [--resource-group-id RESOURCE_GROUP_ID]"
      " [--carrier-name CARRIER_NAME] [--customer-name CUSTOMER_NAME] [--output format]";
  constexpr std::string_view kUpdateArguments =
      " GATEWAY_ID [--global VALUE] [--name NAME] [--speed-mbps SPEED_MBPS]"
      " [--loa-reject-reason LOA_REJECT_REASON] [--operational-status OPERATION_STATUS] [--output format]";
  return {
      Make("gateways", {"gws"}, cat, "List all Gateways", " [--output format]", {f.output}),
      Make("gateway", {"gw"}, cat, "View details of a Gateway", " GATEWAY_ID [--output format]", {f.output}),
      Make("gateway-create", {"gwc"}, cat, "Create a Gateway", kCreateArguments,
           {f.bgp_asn, f.cross_connect_router, f.global_create, f.location_name, f.metered, f.speed_mbps,
            f.gateway_type, f.bgp_base_cidr, f.bgp_norv_cidr, f.bgp_cer_cidr, f.resource_group_id, f.carrier_name,
            f.customer_name, f.output}),
      Make("gateway-delete", {"gwd"}, cat, "Delete a Gateway", " GATEWAY_ID", {f.force}),
      Make("gateway-update", {"gwu"}, cat, "Update a Gateway", kUpdateArguments,
           {f.global_update, f.gateway_name, f.speed_mbps, f.loa_reject_reason, f.operational_status, f.output}),
  };
}

std::vector<CommandDef> CompletionNoticeCommands(const FlagSet& f) {
  const std::string cat = "CompletionNotices";
  return {
      Make("completion-notice", {"cn"}, cat, "Download Completion Notice for a specified gateway", " GATEWAY_ID",
           {f.file}),
      Make("completion-notice-update", {"cnu"}, cat, "Update Completion Notice for a specified gateway",
           " GATEWAY_ID", {f.input}),
  };
}

std::vector<CommandDef> OfferingSpeedCommands(const FlagSet& f) {
  return {Make("offering-speeds", {"ospeeds"}, "OfferingSpeeds",
               "List all Offering Speeds for an offering type. OFFERING_TYPE can be one of DEDICATED|DEDICATED_HOSTING",
               " OFFERING_TYPE [--output format]", {f.output})};
}

std::vector<CommandDef> LocationCommands(const FlagSet& f) {
  const std::string cat = "Locations";
  return {
      Make("locations", {"locs"}, cat,
           "Lists locations for Wendrel offering type. OFFERING_TYPE can be one of DEDICATED|DEDICATED_HOSTING.",
           " OFFERING_TYPE [--output format]", {f.output}),
      Make("location", {"loc"}, cat,
           "Retrives location specific information for the given offering type. OFFERING_TYPE can be one of "
           "DEDICATED|DEDICATED_HOSTING.",
           " NAME OFFERING_TYPE [--output format]", {f.output}),
  };
}

// Only the headings go through T; the {{...}} placeholders stay literal in every locale.
std::string BuildHelpTemplate() {
  return T("NAME:") + "\n    {{.Name}}{{with .Aliases}}{{range .}}, {{.}}{{end}}{{end}} - {{.Description}}\n\n" +
         T("USAGE:") + "\n    {{.Usage}}\n{{with .VisibleFlags}}\n" + T("OPTIONS:") +
         "\n{{range .}}   {{.}}\n{{end}}{{end}}\n";
}

// The CmdHelp substitution puts a template fragment into the translated sentence, so its {{.Name}}
// survives translation and is filled in later like the other placeholders.
std::string BuildSubcommandHelpTemplate() {
  return T("NAME:") + "\n   {{.Name}} - {{.Usage}}\n" + T("USAGE:") +
         "\n   {{.Name}} command [arguments...] [command options]\n{{if .Commands}}\n" + T("COMMANDS:") +
         "\n   {{range .VisibleCommands}}{{.Name}}{{with .Aliases}}{{range .}}, {{.}}{{end}}{{end}}{{\"\\t\"}}"
         " {{.Description}}\n   {{end}}\n" +
         T("Enter '{{.CmdHelp}}' for more information about a command.", {{"CmdHelp", "{{.Name}} help [command]"}}) +
         "{{end}}\n\n";
}

// One translated snapshot of everything the namespace shows; it is replaced whole when the locale
// changes.
struct Catalogue {
  std::vector<CommandDef> commands;
  std::vector<kit::plugin::Namespace> namespaces;
  std::string help_template;
  std::string subcommand_help_template;
};

Catalogue Build() {
  // One FlagSet serves all families, so commands that list the same flag point at the same object.
  const FlagSet flags;
  Catalogue c;
  for (auto family : {VirtualConnectionCommands, LOACommands, GatewayCommands, CompletionNoticeCommands,
                      OfferingSpeedCommands, LocationCommands}) {
    for (CommandDef& command : family(flags)) c.commands.push_back(std::move(command));
  }
  // Byte-wise order, so "gateway" < "gateway-create" < "gateways".
  std::sort(c.commands.begin(), c.commands.end(),
            [](const CommandDef& a, const CommandDef& b) { return a.name < b.name; });
  // help is appended after the sort so it always comes last, outside the alphabetical order.
  c.commands.push_back(Make("help", {"h"}, "wd", "Show help", " [COMMAND]", {}));

  kit::plugin::Namespace ns;
  ns.Name = "wd";
  ns.Description = T("Manage Wendrel");
  c.namespaces.push_back(std::move(ns));

  c.help_template = BuildHelpTemplate();
  c.subcommand_help_template = BuildSubcommandHelpTemplate();
  return c;
}

// The catalogue lives in one function-local static pointer that Current fills lazily and
// RetranslateCatalogue replaces.
std::unique_ptr<Catalogue>& Slot() {
  static std::unique_ptr<Catalogue> catalogue;
  return catalogue;
}

const Catalogue& Current() {
  auto& slot = Slot();
  // First use builds the catalogue in whatever locale is active then; later translation changes
  // have no effect until RetranslateCatalogue runs.
  if (!slot) slot = std::make_unique<Catalogue>(Build());
  return *slot;
}

// A command that has subcommands is not listed itself; its leaves are, recursively, so the
// metadata holds only commands without subcommands, in one flat list.
void AppendPluginCommands(const std::vector<CommandDef>& commands, std::vector<kit::plugin::Command>& out) {
  for (const CommandDef& c : commands) {
    if (!c.subcommands.empty()) {
      AppendPluginCommands(c.subcommands, out);
      continue;
    }
    std::vector<kit::plugin::Flag> flags;
    flags.reserve(c.flags.size());
    for (const auto& f : c.flags) {
      // The third field is true for every flag that is not a bool, that is, one that takes a
      // value; the fourth is always false.
      flags.push_back(kit::plugin::Flag{f->name, f->usage, f->kind != FlagKind::kBool, false});
    }
    kit::plugin::Command m;
    m.Namespace = "wd";
    m.Name = c.name;
    // Only the first alias reaches the metadata, and a command without aliases, such as loa, gets
    // empty text.
    m.Alias = c.aliases.empty() ? "" : c.aliases.front();
    m.Description = c.description;
    m.Usage = c.usage;
    m.Flags = std::move(flags);
    out.push_back(std::move(m));
  }
}

}  // namespace

// Splits name at commas and trims spaces: "force, f" finds a comma at 5 and keeps "force", then
// from 6 finds none, trims " f" to "f", and start 9 passes the size 8 so the loop ends.
std::vector<std::string> FlagDef::Names() const {
  std::vector<std::string> names;
  size_t start = 0;
  // The <= lets the piece after the last comma, even an empty one, be read; empty or all-space
  // pieces are dropped, so an empty name gives no names.
  while (start <= name.size()) {
    size_t comma = name.find(',', start);
    if (comma == std::string::npos) comma = name.size();
    std::string part = name.substr(start, comma - start);
    const size_t first = part.find_first_not_of(' ');
    const size_t last = part.find_last_not_of(' ');
    if (first != std::string::npos) names.push_back(part.substr(first, last - first + 1));
    start = comma + 1;
  }
  return names;
}

// Returns a copy of the current command list, sorted by name with help last.
std::vector<CommandDef> GetCLICommands() { return Current().commands; }

std::vector<kit::plugin::Command> GetPluginCommands() {
  const auto& commands = Current().commands;
  std::vector<kit::plugin::Command> out;
  out.reserve(commands.size());
  AppendPluginCommands(commands, out);
  return out;
}

std::vector<kit::plugin::Namespace> Namespaces() { return Current().namespaces; }

// Name and version come from the plug-in constants; the minimum CLI version is fixed at 0.13.1.
kit::plugin::PluginMetadata Metadata() {
  kit::plugin::PluginMetadata metadata;
  metadata.Name = kPluginName;
  metadata.Version = {kVersionMajor, kVersionMinor, kVersionPatch};
  metadata.MinCliVersion = {0, 13, 1};
  // Namespaces and commands come from the current catalogue, so their texts follow its locale.
  metadata.Namespaces = Namespaces();
  metadata.Commands = GetPluginCommands();
  return metadata;
}

std::string HelpTemplate() { return Current().help_template; }

std::string SubcommandHelpTemplate() { return Current().subcommand_help_template; }

// Rebuilds unconditionally from the active translations, new flag objects included; run it after a
// locale switch so help and metadata speak the new locale.
void RetranslateCatalogue() { Slot() = std::make_unique<Catalogue>(Build()); }

}  // namespace wd::cli
