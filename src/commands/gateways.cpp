// The gateway commands.
#include "commands/gateways.hpp"

#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "cli/helpers.hpp"
#include "cli/usage_errors.hpp"
#include "commands/resource_command.hpp"
#include "kit/i18n/i18n.hpp"

namespace wd::commands {
namespace {

using kit::i18n::T;

// Return the usage error unless the flag's value is an integer. An absent flag passes.
kit::Status CheckInteger(const cli::Context& c, std::string_view flag) {
  // Optional integer flags are checked only when given, so an absent --speed-mbps on update passes
  // here.
  if (!c.IsSet(flag)) return {};
  const std::string value = c.String(flag);
  if (cli::ParseInteger(value)) return {};
  // The flag name is rendered through FlagListText, which gives the quoted form seen in the tests,
  // for example "Flag '--bgp-asn' must be an integer, not '65k'."
  return cli::NewInvalidUsageError(T("Flag {{.Flags}} must be an integer, not '{{.Value}}'.",
                                     {{"Flags", cli::FlagListText({std::string(flag)})}, {"Value", value}}));
}

// Read a true/false flag value, accepting only the usual spellings; nullopt for anything else.
std::optional<bool> ParseTruth(std::string_view value) {
  // Matching is exact and case-sensitive against these six spellings each way, so "yes", "TRUE "
  // or an empty value all give nullopt, which Set turns into a usage error.
  static constexpr std::array<std::string_view, 6> kTrue{"1", "t", "T", "TRUE", "true", "True"};
  static constexpr std::array<std::string_view, 6> kFalse{"0", "f", "F", "FALSE", "false", "False"};
  for (std::string_view word : kTrue) {
    if (value == word) return true;
  }
  for (std::string_view word : kFalse) {
    if (value == word) return false;
  }
  return std::nullopt;
}

}  // namespace

// UI, Context and Clock are stored as references, so the objects passed in must outlive the
// Gateway; only the client and version string are owned.
Gateway::Gateway(kit::terminal::UI& ui, kit::plugin::PluginContext& context, api::APIClient client, std::string version,
                 const kit::Clock& clock)
    : UI(ui), Context(context), Client(std::move(client)), Version(std::move(version)), Clock(clock) {}

Gateway NewGateway(kit::terminal::UI& ui, kit::plugin::PluginContext& context, kit::plugin::Deps& deps) {
  // Both the base URL and the API version come from the environment settings; the tests show empty
  // values falling back to the defaults.
  CommandSettings settings = SettingsFrom(deps.env);
  return Gateway(ui, context, api::NewClient(context, HTTPDepsOf(deps), settings.base_url), settings.version,
                 deps.clock);
}

kit::Status Gateway::List(cli::Context& c) {
  // The output format is decided first so that JSON output carries no announcement line and stays
  // parseable on its own.
  const bool json = WantsJSON(c, UI, Context);
  if (!json) Announce(UI, Context, "Listing Gateways under account {{.AccountName}} as user {{.Username}}...");

  // FetchAllPages calls the first lambda with each start token and the second with each page; the
  // second moves that page's gateways into the result and returns the page's next link, from which
  // the following token is taken.
  auto items = FetchAllPages<api::Gateway, api::GetGatewaysOKBody>(
      [&](const std::string& start) {
        // Limit is always sent as 0; the tests show limit=0 on every page request, whatever the
        // next link itself contained.
        return api::Call(Client, api::GetGatewaysParams{.Limit = 0, .Start = start, .Version = Version});
      },
      [](api::GetGatewaysOKBody& page, std::vector<api::Gateway>& into) {
        for (api::Gateway& gateway : page.Gateways) into.push_back(std::move(gateway));
        return page.Next;
      });

  // header_ids and row_of must stay in the same order and count, nine columns each, or cells land
  // under the wrong heading.
  ListOutput<api::Gateway> output{
      .header_ids = {"GatewayID", "Name", "BGP ASN", "BGP Status", "Location Long Name", "Link Status",
                     "Operational Status", "Speed(mbps)", "Type"},
      .row_of =
          [](const api::Gateway& g) {
            // Numeric fields go through Decimal, so a gateway without an ASN or speed shows "0" in
            // the table rather than an empty cell.
            return std::vector<std::string>{g.ID,         g.Name,
                                            Decimal(g.BgpAsn), g.BgpStatus,
                                            g.LocationDisplayName, g.LinkStatus,
                                            g.OperationalStatus,   Decimal(g.SpeedMbps),
                                            g.Type};
          },
      .empty_id = "No Gateways were found.",
      .failure_id = "Failed to List Gateways.",
  };
  // FinishList chooses between the JSON array, the table, the empty message and the failure
  // message.
  return FinishList(UI, json, items, output);
}

kit::Status Gateway::Get(cli::Context& c) {
  // Exactly one argument is accepted; the tests show both zero and two ids giving the same
  // "GATEWAY_ID is required." usage error.
  RETURN_IF_ERROR(CheckArgumentCount(c, 1, "GATEWAY_ID"));
  const std::string& id = c.Args()[0];
  const bool json = WantsJSON(c, UI, Context);
  if (!json) {
    Announce(UI, Context,
             "Listing Gateway for GatewayID:{{.GatewayID}} under account {{.AccountName}} as user {{.Username}}...",
             {{"GatewayID", id}});
  }
  kit::Result<api::Gateway> gateway = api::Call(Client, api::GetGatewaysIDParams{.ID = id, .Version = Version});
  // A failed call returns after the announcement has already been written, so the announcement
  // stays above the failure block.
  if (!gateway.ok()) return cli::FailGotError(gateway.error(), UI);
  Show(*gateway, json);
  return {};
}

kit::Status Gateway::Create(cli::Context& c) {
  RETURN_IF_ERROR(CheckArgumentCount(c, 1, "GATEWAY_NAME"));

  // Every getter runs before anything is checked, so a single usage error can name all required
  // flags that are missing instead of one per attempt.
  kit::Result<int64_t> bgp_asn = cli::GetBgpAsn(c, UI, Context);
  kit::Result<std::string> router = cli::GetCrossConnectRouter(c, UI, Context);
  kit::Result<std::string> location = cli::GetLocationName(c, UI, Context);
  kit::Result<int64_t> speed = cli::GetSpeedMbps(c, UI, Context);
  kit::Result<std::string> type = cli::GetType(c, UI, Context);
  kit::Result<bool> global = cli::GetGlobal(c, UI, Context);
  kit::Result<bool> metered = cli::GetMetered(c, UI, Context);
  kit::Result<std::string> base_cidr = cli::GetBgpBaseCidr(c, UI, Context);
  kit::Result<std::string> norv_cidr = cli::GetBgpNorvCidr(c, UI, Context);
  kit::Result<std::string> cer_cidr = cli::GetBgpCerCidr(c, UI, Context);
  kit::Result<std::string> resource_group = cli::GetResourceGroupID(c, UI, Context);
  kit::Result<std::string> carrier = cli::GetCarrierName(c, UI, Context);
  kit::Result<std::string> customer = cli::GetCustomerName(c, UI, Context);

  std::vector<std::string> missing;
  // The order of these pushes is the order of names in the error text, for example
  // "'--cross-connect-router', '--location-name', '--speed-mbps' are missing." when only type and
  // bgp-asn were given.
  if (!bgp_asn.ok()) missing.push_back("bgp-asn");
  if (!router.ok()) missing.push_back("cross-connect-router");
  if (!location.ok()) missing.push_back("location-name");
  if (!speed.ok()) missing.push_back("speed-mbps");
  if (!type.ok()) missing.push_back("type");
  if (!missing.empty()) return cli::NewMissingMultipleFlagsError(missing);
  // The integer checks read the raw flag text again and run only after the missing check, so a
  // missing flag is reported before a malformed one.
  for (std::string_view flag : {"bgp-asn", "speed-mbps"}) {
    RETURN_IF_ERROR(CheckInteger(c, flag));
  }

  // An absent optional text flag becomes an empty string in the request body.
  auto text = [](const kit::Result<std::string>& value) { return value.ok() ? *value : std::string(); };
  api::PostGatewaysParams params;
  params.Version = Version;
  params.Body.Name = c.Args()[0];
  // These dereferences rely on the missing check above, which has already returned unless all five
  // required results are ok.
  params.Body.BgpAsn = *bgp_asn;
  params.Body.CrossConnectRouter = *router;
  params.Body.LocationName = *location;
  params.Body.SpeedMbps = *speed;
  params.Body.Type = *type;
  // An absent or failed --global or --metered counts as false, so both fields always appear in the
  // create body.
  params.Body.Global = global.ok() && *global;
  params.Body.Metered = metered.ok() && *metered;
  params.Body.BgpBaseCidr = text(base_cidr);
  params.Body.BgpNorvCidr = text(norv_cidr);
  params.Body.BgpCerCidr = text(cer_cidr);
  // The resource group object is always set, with an empty ID when the flag is absent; the
  // required-flags test expects it as "resource_group": {}.
  params.Body.ResourceGroup = api::PostGatewaysParamsBodyResourceGroup{.ID = text(resource_group)};
  params.Body.CarrierName = text(carrier);
  params.Body.CustomerName = text(customer);

  // The format is read only after all usage checks, so a usage error is never preceded by an
  // announcement.
  const bool json = WantsJSON(c, UI, Context);
  if (!json) Announce(UI, Context, "Creating Gateway under account {{.AccountName}} as user {{.Username}}...");
  kit::Result<api::Gateway> created = api::Call(Client, params);
  if (!created.ok()) return cli::FailGotError(created.error(), UI);
  Show(*created, json);
  return {};
}

kit::Status Gateway::Delete(cli::Context& c) {
  RETURN_IF_ERROR(CheckArgumentCount(c, 1, "GATEWAY_ID"));
  const std::string& id = c.Args()[0];
  // --force or -f skips the prompt; otherwise ConfirmDelete asks, its errors (an unknown answer,
  // closed input) are returned, and a declined answer returns success without any request.
  if (!c.Bool("force")) {
    ASSIGN_OR_RETURN(const bool go_on, ConfirmDelete(
        UI, T("This will delete Gateway {{.GatewayID}} and cannot be undone. Continue [y/N] ?", {{"GatewayID", id}})));
    if (!go_on) return {};
  }
  // Delete prints its announcement whatever the output format, because it only ever writes text.
  Announce(UI, Context, "Deleting Gateway {{.GatewayID}} under account {{.AccountName}} as user {{.Username}}...",
           {{"GatewayID", id}});
  kit::Result<api::NoContent> deleted = api::Call(Client, api::DeleteGatewaysIDParams{.ID = id, .Version = Version});
  if (!deleted.ok()) return cli::FailGotError(deleted.error(), UI);
  // UI.Ok writes the OK line that the tests expect before the deleted message.
  UI.Ok();
  UI.Say(T("Gateway {{.GatewayID}} is deleted.", {{"GatewayID", id}}));
  return {};
}

kit::Status Gateway::Set(cli::Context& c) {
  RETURN_IF_ERROR(CheckArgumentCount(c, 1, "GATEWAY_ID"));
  const std::string& id = c.Args()[0];

  kit::Result<std::string> global = cli::GetGlobalValue(c, UI, Context);
  kit::Result<std::string> name = cli::GetName(c, UI, Context);
  kit::Result<int64_t> speed = cli::GetSpeedMbps(c, UI, Context);
  kit::Result<std::string> reason = cli::GetLoaRejectReason(c, UI, Context);
  kit::Result<std::string> status = cli::GetGatewayOperationalStatus(c, UI, Context);
  // The five getters stand for the five update flags; when none is present the command fails with
  // the at-least-one error before any request.
  if (!global.ok() && !name.ok() && !speed.ok() && !reason.ok() && !status.ok()) {
    return cli::NewAtLeastOneFlagsError("name", "loa-reject-reason", "speed-mbps", "global", "operational-status");
  }
  std::optional<bool> global_value;
  if (global.ok()) {
    // The --global value is kept as text by its getter and parsed strictly here, so "--global="
    // gives the error with an empty value ''.
    global_value = ParseTruth(*global);
    if (!global_value) {
      return cli::NewInvalidUsageError(T("Flag {{.Flags}} must be true or false, not '{{.Value}}'.",
                                         {{"Flags", cli::FlagListText({"global"})}, {"Value", *global}}));
    }
  }
  RETURN_IF_ERROR(CheckInteger(c, "speed-mbps"));

  const bool json = WantsJSON(c, UI, Context);
  if (!json) {
    Announce(UI, Context, "Updating Gateway {{.GatewayID}} under account {{.AccountName}} as user {{.Username}}...",
             {{"GatewayID", id}});
  }

  api::PatchGatewaysIDParams params;
  params.ID = id;
  params.Version = Version;
  // "global" is always part of the update, so leaving the flag out must keep the gateway's setting
  // rather than switch global routing off.
  if (global_value) {
    params.Body.Global = *global_value;
  } else {
    // This extra GET happens only when --global is absent, and its failure returns before any
    // PATCH is sent; the tests expect just the GET in that case.
    kit::Result<api::Gateway> current = api::Call(Client, api::GetGatewaysIDParams{.ID = id, .Version = Version});
    if (!current.ok()) return cli::FailGotError(current.error(), UI);
    params.Body.Global = current->Global;
  }
  // The remaining fields are set only when their flag is present; the tests show an empty --name
  // left out of the PATCH body.
  if (name.ok()) params.Body.Name = *name;
  if (speed.ok()) params.Body.SpeedMbps = *speed;
  if (reason.ok()) params.Body.LoaRejectReason = *reason;
  if (status.ok()) params.Body.OperationalStatus = *status;

  kit::Result<api::Gateway> updated = api::Call(Client, params);
  if (!updated.ok()) return cli::FailGotError(updated.error(), UI);
  Show(*updated, json);
  return {};
}

void Gateway::Show(const api::Gateway& gateway, bool json) {
  if (json) {
    // JSON output is indented by four spaces, matching the expected text in the tests.
    cli::WriteJSON(api::ToJSON(gateway, 4), UI);
  } else {
    print(gateway);
  }
}

void Gateway::print(const api::Gateway& g) {
  // The labels are shown in this fixed order; the longest, "Completion Notice Reject Reason", sets
  // the label column width to 31.
  PrintDetail(UI, {
                      {"GatewayID", g.ID},
                      {"Name", g.Name},
                      {"BGP ASN", Decimal(g.BgpAsn)},
                      {"BGP BASE CIDR", g.BgpBaseCidr},
                      {"BGP CER CIDR", g.BgpCerCidr},
                      {"BGP NORV ASN", Decimal(g.BgpNorvAsn)},
                      {"BGP NORV CIDR", g.BgpNorvCidr},
                      {"BGP Status", g.BgpStatus},
                      {"Completion Notice Reject Reason", g.CompletionNoticeRejectReason},
                      {"Created AT", ShownDate(g.CreatedAt, Clock)},
                      {"Cloud Resource Name", g.Crn},
                      {"Cross Connect Router", g.CrossConnectRouter},
                      {"Global", YesNo(g.Global)},
                      {"Link Status", g.LinkStatus},
                      {"Location Long Name", g.LocationDisplayName},
                      {"Location Name", g.LocationName},
                      {"Metered", YesNo(g.Metered)},
                      {"Operational Status", g.OperationalStatus},
                      {"Resource Group ID", g.ResourceGroup ? g.ResourceGroup->ID : std::string()},
                      {"Speed(mbps)", Decimal(g.SpeedMbps)},
                      {"Type", g.Type},
                  });
}

}  // namespace wd::commands
