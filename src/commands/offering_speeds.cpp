// The offering-speeds command.
#include "commands/offering_speeds.hpp"

#include <utility>
#include <vector>

#include "commands/resource_command.hpp"

namespace wd::commands {

OfferingSpeeds::OfferingSpeeds(kit::terminal::UI& ui, kit::plugin::PluginContext& context, api::APIClient client,
                               std::string version)
    : UI(ui), Context(context), Client(std::move(client)), Version(std::move(version)) {}

// Reads the endpoint and API version from the environment, points the client at the endpoint plus
// "/v1", and stores the version for every request this record sends.
OfferingSpeeds NewOfferingSpeeds(kit::terminal::UI& ui, kit::plugin::PluginContext& context, kit::plugin::Deps& deps) {
  CommandSettings settings = SettingsFrom(deps.env);
  return OfferingSpeeds(ui, context, api::NewClient(context, HTTPDepsOf(deps), settings.base_url), settings.version);
}

kit::Status OfferingSpeeds::List(cli::Context& c) {
  // The argument is named with a blank here, unlike the location commands.
  RETURN_IF_ERROR(CheckArgumentCount(c, 1, "OFFERING TYPE"));
  // Index 0 exists because CheckArgumentCount above returned early unless there was exactly one
  // positional word.
  const std::string& offering_type = c.Args()[0];
  // The announcement is said only for table output, so JSON output holds just the array that
  // FinishList writes.
  const bool json = WantsJSON(c, UI, Context);
  if (!json) {
    Announce(UI, Context,
             "Listing Offering Speeds for OFFERING TYPE:{{.OfferingType}} under account {{.AccountName}} as user "
             "{{.Username}}...",
             {{"OfferingType", offering_type}});
  }

  // A failed page is not returned here: it stays inside `items`, so FinishList can say failure_id
  // before reporting the error. Limit is left unset, and the first request's start is "".
  auto items = FetchAllPages<api::Offeringspeed, api::GetOfferingTypesOfferingTypeSpeedsOKBody>(
      [&](const std::string& start) {
        return api::Call(Client,
                         api::GetOfferingTypesOfferingTypeSpeedsParams{
                             .Limit = std::nullopt, .OfferingType = offering_type, .Start = start, .Version = Version});
      },
      [](api::GetOfferingTypesOfferingTypeSpeedsOKBody& page, std::vector<api::Offeringspeed>& into) {
        // The speeds are moved out of the page into the collected list, and the page's next link
        // is handed back so FetchAllPages can take the next start token from it.
        for (api::Offeringspeed& speed : page.Speeds) into.push_back(std::move(speed));
        return page.Next;
      });

  ListOutput<api::Offeringspeed> output{
      .header_ids = {"Offering Speed ID", "Link Speed (Mbps)"},
      .row_of = [](const api::Offeringspeed& s) { return std::vector<std::string>{s.ID, Decimal(s.LinkSpeed)}; },
      .empty_id = "No offering speeds were found for specified offering type.",
      .failure_id = "Failed to list offering speeds for the offering type.",
  };
  return FinishList(UI, json, items, output);
}

}  // namespace wd::commands
