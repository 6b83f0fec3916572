// The resource command families, handed to dispatch. Every invocation builds a fresh command
// record, so no state passes from one command line to the next.
#include "commands/actions.hpp"

#include "commands/completion_notices.hpp"
#include "commands/gateways.hpp"
#include "commands/loas.hpp"
#include "commands/locations.hpp"
#include "commands/offering_speeds.hpp"
#include "commands/virtual_connections.hpp"

namespace wd::commands {
namespace {

using kit::plugin::PluginContext;
using kit::terminal::UI;

// Return an action that builds a record with `make` and runs `method` on it.
template <typename Record>
cli::Action Bind(UI& ui, PluginContext& context, kit::plugin::Deps& deps,
                 Record (*make)(UI&, PluginContext&, kit::plugin::Deps&), kit::Status (Record::*method)(cli::Context&)) {
  // ui, context and deps are captured by reference, so they must outlive every action in the
  // returned map; make and method are plain pointers and are copied in.
  return [&ui, &context, &deps, make, method](cli::Context& c) {
    // A fresh record is built each time the action runs, so its client and version come from the
    // environment at run time rather than when the map was built.
    Record record = make(ui, context, deps);
    return (record.*method)(c);
  };
}

}  // namespace

// Each family member is a function of the UI and plugin context that returns a map from command
// name to action. deps is captured by reference by every one of them, so the caller's Deps must
// outlive the families and any map made from them.
cli::ActionFamilies ResourceActions(kit::plugin::Deps& deps) {
  cli::ActionFamilies families;
  // The five virtual connection commands share one factory; the update command is bound to Set.
  families.virtual_connections = [&deps](UI& ui, PluginContext& context) {
    return cli::ActionMap{
        {"virtual-connections", Bind(ui, context, deps, NewVirtualConnection, &VirtualConnection::List)},
        {"virtual-connection", Bind(ui, context, deps, NewVirtualConnection, &VirtualConnection::Get)},
        {"virtual-connection-create", Bind(ui, context, deps, NewVirtualConnection, &VirtualConnection::Create)},
        {"virtual-connection-delete", Bind(ui, context, deps, NewVirtualConnection, &VirtualConnection::Delete)},
        {"virtual-connection-update", Bind(ui, context, deps, NewVirtualConnection, &VirtualConnection::Set)},
    };
  };
  // The LOA family has the single command "loa", bound to Get.
  families.loas = [&deps](UI& ui, PluginContext& context) {
    return cli::ActionMap{{"loa", Bind(ui, context, deps, NewLOAS, &LOAS::Get)}};
  };
  families.gateways = [&deps](UI& ui, PluginContext& context) {
    return cli::ActionMap{
        {"gateways", Bind(ui, context, deps, NewGateway, &Gateway::List)},
        {"gateway", Bind(ui, context, deps, NewGateway, &Gateway::Get)},
        {"gateway-create", Bind(ui, context, deps, NewGateway, &Gateway::Create)},
        {"gateway-delete", Bind(ui, context, deps, NewGateway, &Gateway::Delete)},
        {"gateway-update", Bind(ui, context, deps, NewGateway, &Gateway::Set)},
    };
  };
  // The upload command completion-notice-update is bound to Put and the download to Get.
  families.completion_notices = [&deps](UI& ui, PluginContext& context) {
    return cli::ActionMap{
        {"completion-notice", Bind(ui, context, deps, NewCompletionNotice, &CompletionNotice::Get)},
        {"completion-notice-update", Bind(ui, context, deps, NewCompletionNotice, &CompletionNotice::Put)},
    };
  };
  // Offering speeds and locations have read-only commands only: List, plus Get for a single
  // location.
  families.offering_speeds = [&deps](UI& ui, PluginContext& context) {
    return cli::ActionMap{{"offering-speeds", Bind(ui, context, deps, NewOfferingSpeeds, &OfferingSpeeds::List)}};
  };
  families.locations = [&deps](UI& ui, PluginContext& context) {
    return cli::ActionMap{
        {"locations", Bind(ui, context, deps, NewLocations, &Locations::List)},
        {"location", Bind(ui, context, deps, NewLocations, &Locations::Get)},
    };
  };
  return families;
}

}  // namespace wd::commands
