// The location commands.
#include "commands/locations.hpp"

#include <utility>
#include <vector>

#include "commands/resource_command.hpp"

namespace wd::commands {

// The UI and plugin context are kept by reference, so they must outlive this record; the client
// and version are moved in.
Locations::Locations(kit::terminal::UI& ui, kit::plugin::PluginContext& context, api::APIClient client,
                     std::string version)
    : UI(ui), Context(context), Client(std::move(client)), Version(std::move(version)) {}

// The base URL and the version query come from the environment settings in deps.
Locations NewLocations(kit::terminal::UI& ui, kit::plugin::PluginContext& context, kit::plugin::Deps& deps) {
  CommandSettings settings = SettingsFrom(deps.env);
  return Locations(ui, context, api::NewClient(context, HTTPDepsOf(deps), settings.base_url), settings.version);
}

kit::Status Locations::List(cli::Context& c) {
  // Exactly one positional argument is accepted; the tests show "OFFERING_TYPE is required." for
  // none and for two.
  RETURN_IF_ERROR(CheckArgumentCount(c, 1, "OFFERING_TYPE"));
  const std::string& offering_type = c.Args()[0];
  // In JSON mode the announcement is skipped, so standard output holds only the JSON document.
  const bool json = WantsJSON(c, UI, Context);
  if (!json) {
    Announce(UI, Context,
             "Listing Wendrel Locations for OFFERING TYPE:{{.OfferingType}} under account {{.AccountName}} as user "
             "{{.Username}}...",
             {{"OfferingType", offering_type}});
  }

  // FetchAllPages is given two callbacks. The first fetches a page for a start token, which is
  // left out of the first request's URL in the tests. The second moves that page's items out and
  // returns its next link, whose start value drives the following request.
  auto items = FetchAllPages<api::Locations, api::GetOfferingTypesOfferingTypeLocationsOKBody>(
      [&](const std::string& start) {
        return api::Call(Client,
                         api::GetOfferingTypesOfferingTypeLocationsParams{
                             .Limit = std::nullopt, .OfferingType = offering_type, .Start = start, .Version = Version});
      },
      [](api::GetOfferingTypesOfferingTypeLocationsOKBody& page, std::vector<api::Locations>& into) {
        // The page's items are moved rather than copied, since the page is not used once its next
        // link is returned.
        for (api::Locations& location : page.Locations) into.push_back(std::move(location));
        return page.Next;
      });

  // The ten header IDs and the ten cells built by row_of must stay in the same order, or columns
  // would be mislabelled.
  ListOutput<api::Locations> output{
      .header_ids = {"Display Name", "Name", "Building Colocation Owner", "Billing Location", "Location Type", "Market",
                     "Market Geography", "MZR", "Offering Type", "VPC Region"},
      .row_of =
          [](const api::Locations& l) {
            // mzr is shown as "true" or "false" through TrueFalse.
            return std::vector<std::string>{l.DisplayName,  l.Name,   l.BuildingColocationOwner, l.BillingLocation,
                                            l.LocationType, l.Market, l.MarketGeography,         TrueFalse(l.Mzr),
                                            l.OfferingType, l.VpcRegion};
          },
      .empty_id = "No Wendrel locations were found for specified offering type.",
      .failure_id = "Failed to list Wendrel locations for the given offering type.",
  };
  // The tests show a server failure printed as an error block on standard output and failure_id as
  // a block on the error stream, with exit status 1.
  return FinishList(UI, json, items, output);
}

kit::Status Locations::Get(cli::Context& c) {
  // Exactly two positional arguments are accepted; the tests show "NAME and OFFERING_TYPE are
  // required." for one or three.
  RETURN_IF_ERROR(CheckArgumentCount(c, 2, "NAME and OFFERING_TYPE"));
  const std::string& name = c.Args()[0];
  const std::string& offering_type = c.Args()[1];
  const bool json = WantsJSON(c, UI, Context);
  if (!json) {
    Announce(UI, Context,
             "Fetching information for Location:{{.Location}} and OFFERING TYPE:{{.OfferingType}} under account "
             "{{.AccountName}} as user {{.Username}}...",
             {{"Location", name}, {"OfferingType", offering_type}});
  }

  // Routers are paged the same way as locations, following each page's next link until it is
  // absent.
  auto items = FetchAllPages<api::Crossconnectrouters, api::GetLocationsNameOfferingTypesTypeOKBody>(
      [&](const std::string& start) {
        return api::Call(
            Client,
            api::GetLocationsNameOfferingTypesTypeParams{
                .Limit = std::nullopt, .Name = name, .Start = start, .Type = offering_type, .Version = Version});
      },
      [](api::GetLocationsNameOfferingTypesTypeOKBody& page, std::vector<api::Crossconnectrouters>& into) {
        for (api::Crossconnectrouters& router : page.CrossConnectRouters) into.push_back(std::move(router));
        return page.Next;
      });

  ListOutput<api::Crossconnectrouters> output{
      .header_ids = {"Router Name", "Total Connections"},
      .row_of =
          [](const api::Crossconnectrouters& r) {
            // A router answer without total_connections is shown as "0" in the tests.
            return std::vector<std::string>{r.RouterName, Decimal(r.TotalConnections)};
          },
      .empty_id = "No locations were found for specified offering type.",
      .failure_id = "Failed to retrieve information for the given location.",
  };
  return FinishList(UI, json, items, output);
}

}  // namespace wd::commands
