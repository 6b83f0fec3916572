// The virtual connection commands.
#include "commands/virtual_connections.hpp"

#include <utility>
#include <vector>

#include "cli/helpers.hpp"
#include "cli/usage_errors.hpp"
#include "commands/resource_command.hpp"
#include "kit/i18n/i18n.hpp"

namespace wd::commands {
namespace {

using kit::i18n::T;

// This is the input named by the two-argument commands. With a count of 2, CheckArgumentCount
// words it "GATEWAY_ID and VIRTUALCONNECTION_ID are required.".
constexpr std::string_view kTwoIDs = "GATEWAY_ID and VIRTUALCONNECTION_ID";

}  // namespace

VirtualConnection::VirtualConnection(kit::terminal::UI& ui, kit::plugin::PluginContext& context, api::APIClient client,
                                     std::string version, const kit::Clock& clock)
    : UI(ui), Context(context), Client(std::move(client)), Version(std::move(version)), Clock(clock) {}

// This is built like the other resource records, but it also keeps the process clock, which the
// detail view's Created row needs.
VirtualConnection NewVirtualConnection(kit::terminal::UI& ui, kit::plugin::PluginContext& context,
                                       kit::plugin::Deps& deps) {
  CommandSettings settings = SettingsFrom(deps.env);
  return VirtualConnection(ui, context, api::NewClient(context, HTTPDepsOf(deps), settings.base_url), settings.version,
                           deps.clock);
}

kit::Status VirtualConnection::List(cli::Context& c) {
  RETURN_IF_ERROR(CheckArgumentCount(c, 1, "GATEWAY ID"));
  const std::string& gateway_id = c.Args()[0];
  const bool json = WantsJSON(c, UI, Context);
  if (!json) {
    Announce(UI, Context,
             "Listing Virtual Connections for GatewayID:{{.GatewayID}} under account {{.AccountName}} as user "
             "{{.Username}}...",
             {{"GatewayID", gateway_id}});
  }

  // Each start token is sent together with the same gateway ID, so every page comes from that
  // gateway's connections. Limit stays unset.
  auto items = FetchAllPages<api::Virtualconnection, api::GetGatewaysGatewayIDVirtualConnectionsOKBody>(
      [&](const std::string& start) {
        return api::Call(Client,
                         api::GetGatewaysGatewayIDVirtualConnectionsParams{
                             .GatewayID = gateway_id, .Limit = std::nullopt, .Start = start, .Version = Version});
      },
      [](api::GetGatewaysGatewayIDVirtualConnectionsOKBody& page, std::vector<api::Virtualconnection>& into) {
        for (api::Virtualconnection& connection : page.VirtualConnections) into.push_back(std::move(connection));
        return page.Next;
      });

  // The table has six columns and no creation time, which only the detail view shows.
  ListOutput<api::Virtualconnection> output{
      .header_ids = {"VirtualConnectionID", "Name", "Type", "Status", "NetworkID", "Network Account"},
      .row_of =
          [](const api::Virtualconnection& v) {
            return std::vector<std::string>{v.ID, v.Name, v.Type, v.Status, v.NetworkID, v.NetworkAccount};
          },
      .empty_id = "No gateway virual connections were found.",
      .failure_id = "Failed to list virtual connections for the gateway.",
  };
  return FinishList(UI, json, items, output);
}

// The first word is the gateway ID and the second the connection ID. The announcement names only
// the gateway.
kit::Status VirtualConnection::Get(cli::Context& c) {
  RETURN_IF_ERROR(CheckArgumentCount(c, 2, kTwoIDs));
  const std::string& gateway_id = c.Args()[0];
  const std::string& id = c.Args()[1];
  const bool json = WantsJSON(c, UI, Context);
  if (!json) {
    Announce(UI, Context,
             "Listing Virtual Connection for GatewayID:{{.GatewayID}} under account {{.AccountName}} as user "
             "{{.Username}}...",
             {{"GatewayID", gateway_id}});
  }
  kit::Result<api::Virtualconnection> connection = api::Call(
      Client,
      api::GetGatewaysGatewayIDVirtualConnectionsIDParams{.GatewayID = gateway_id, .ID = id, .Version = Version});
  // On failure FailGotError's marker is returned and nothing is shown.
  if (!connection.ok()) return cli::FailGotError(connection.error(), UI);
  Show(*connection, json);
  return {};
}

kit::Status VirtualConnection::Create(cli::Context& c) {
  RETURN_IF_ERROR(CheckArgumentCount(c, 1, "GATEWAY_ID"));
  // All three flags are read before any check, so one error can name every missing flag at once.
  kit::Result<std::string> type = cli::GetType(c, UI, Context);
  kit::Result<std::string> network = cli::GetNetworkID(c, UI, Context);
  kit::Result<std::string> name = cli::GetName(c, UI, Context);

  // A classic connection has no network of its own to name; the comparison is exact.
  const bool classic = type.ok() && *type == "classic";
  std::vector<std::string> missing;
  if (!type.ok()) missing.push_back("type");
  // network-id is demanded unless the type is exactly "classic". A missing type also counts as not
  // classic, so no type and no network reports both "type" and "network-id".
  if (!network.ok() && !classic) missing.push_back("network-id");
  if (!name.ok()) missing.push_back("name");
  if (!missing.empty()) return cli::NewMissingMultipleFlagsError(missing);

  const bool json = WantsJSON(c, UI, Context);
  if (!json) Announce(UI, Context, "Creating Virtual Connection under account {{.AccountName}} as user {{.Username}}...");

  api::PostGatewaysGatewayIDVirtualConnectionsParams params;
  params.GatewayID = c.Args()[0];
  params.Version = Version;
  params.Body.Name = *name;
  // A classic connection without --network-id sends an empty NetworkID.
  params.Body.NetworkID = network.ok() ? *network : std::string();
  params.Body.Type = *type;
  kit::Result<api::Virtualconnection> created = api::Call(Client, params);
  if (!created.ok()) return cli::FailGotError(created.error(), UI);
  Show(*created, json);
  return {};
}

kit::Status VirtualConnection::Delete(cli::Context& c) {
  RETURN_IF_ERROR(CheckArgumentCount(c, 2, kTwoIDs));
  const std::string& gateway_id = c.Args()[0];
  const std::string& id = c.Args()[1];
  // --force skips the question entirely.
  if (!c.Bool("force")) {
    ASSIGN_OR_RETURN(const bool go_on, ConfirmDelete(
        UI, T("This will delete Virtual Connection {{.VirtualConnectionID}} and cannot be undone. Continue [y/N] ?",
              {{"VirtualConnectionID", id}})));
    // Declining ends the command with success, after ConfirmDelete has said "Aborted.".
    if (!go_on) return {};
  }
  // Unlike the other commands, Delete never checks the output format, so this announcement is
  // always said.
  Announce(UI, Context,
           "Deleting Virtual Connection {{.VirtualConnectionID}} under account {{.AccountName}} as user "
           "{{.Username}}...",
           {{"VirtualConnectionID", id}});
  kit::Result<api::NoContent> deleted = api::Call(Client, api::DeleteGatewaysGatewayIDVirtualConnectionsIDParams{
                                                              .GatewayID = gateway_id, .ID = id, .Version = Version});
  if (!deleted.ok()) return cli::FailGotError(deleted.error(), UI);
  // The deletion message is said only after the service call succeeded.
  UI.Ok();
  UI.Say(T("Virtual Connection {{.VirtualConnectionID}} is deleted.", {{"VirtualConnectionID", id}}));
  return {};
}

kit::Status VirtualConnection::Set(cli::Context& c) {
  RETURN_IF_ERROR(CheckArgumentCount(c, 2, kTwoIDs));
  const std::string& gateway_id = c.Args()[0];
  const std::string& id = c.Args()[1];
  kit::Result<std::string> name = cli::GetName(c, UI, Context);
  kit::Result<std::string> status = cli::GetStatus(c, UI, Context);
  // Either flag alone is enough. The error comes only when both are absent.
  if (!name.ok() && !status.ok()) return cli::NewAtLeastOneFlagsError("name", "status");

  const bool json = WantsJSON(c, UI, Context);
  if (!json) {
    Announce(UI, Context,
             "Updating Virtual Connection {{.VirtualConnectionID}} under account {{.AccountName}} as user "
             "{{.Username}}...",
             {{"VirtualConnectionID", id}});
  }
  api::PatchGatewaysGatewayIDVirtualConnectionsIDParams params;
  params.GatewayID = gateway_id;
  params.ID = id;
  params.Version = Version;
  // Only the flags that were given are set on the patch body. The other body fields keep their
  // default values.
  if (name.ok()) params.Body.Name = *name;
  if (status.ok()) params.Body.Status = *status;
  kit::Result<api::Virtualconnection> updated = api::Call(Client, params);
  if (!updated.ok()) return cli::FailGotError(updated.error(), UI);
  Show(*updated, json);
  return {};
}

// Get, Create and Set all show their result through here: either JSON indented by 4 or the detail
// view.
void VirtualConnection::Show(const api::Virtualconnection& connection, bool json) {
  if (json) {
    cli::WriteJSON(api::ToJSON(connection, 4), UI);
  } else {
    print(connection);
  }
}

// The Created row is the record's CreatedAt rendered through HumanizeDate against the record's
// clock.
void VirtualConnection::print(const api::Virtualconnection& v) {
  PrintDetail(UI, {
                      {"VirtualConnectionID", v.ID},
                      {"Name", v.Name},
                      {"Type", v.Type},
                      {"Status", v.Status},
                      {"NetworkID", v.NetworkID},
                      {"Network Account", v.NetworkAccount},
                      {"Created", ShownDate(v.CreatedAt, Clock)},
                  });
}

}  // namespace wd::commands
