// The location commands: locations (where an offering type is available) and location (the
// cross-connect routers of one location).
#pragma once

#include <memory>
#include <string>

#include "api/operations.hpp"
#include "cli/framework.hpp"
#include "kit/base/error.hpp"
#include "kit/plugin/plugin.hpp"
#include "kit/plugin/plugin_context.hpp"
#include "kit/terminal/ui.hpp"

namespace wd::commands {

// The location command record (not the service's location model of the same name).
class Locations {
 public:
  Locations(kit::terminal::UI& ui, kit::plugin::PluginContext& context, api::APIClient client, std::string version);

  // locations OFFERING_TYPE: every location of the offering type, over all pages.
  kit::Status List(cli::Context& c);
  // location NAME OFFERING_TYPE: the location's cross-connect routers, over all pages.
  kit::Status Get(cli::Context& c);

  kit::terminal::UI& UI;
  kit::plugin::PluginContext& Context;
  api::APIClient Client;
  std::string Version;
};

// Return a location record whose client talks to the service configured in the environment.
Locations NewLocations(kit::terminal::UI& ui, kit::plugin::PluginContext& context, kit::plugin::Deps& deps);

}  // namespace wd::commands
