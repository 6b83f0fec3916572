// The offering-speeds command: the link speeds of an offering type.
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

// The offering speed command record.
class OfferingSpeeds {
 public:
  OfferingSpeeds(kit::terminal::UI& ui, kit::plugin::PluginContext& context, api::APIClient client,
                 std::string version);

  // offering-speeds OFFERING_TYPE: every speed of the offering type, over all pages.
  kit::Status List(cli::Context& c);

  kit::terminal::UI& UI;
  kit::plugin::PluginContext& Context;
  api::APIClient Client;
  std::string Version;
};

// Return an offering speed record whose client talks to the service configured in the environment.
OfferingSpeeds NewOfferingSpeeds(kit::terminal::UI& ui, kit::plugin::PluginContext& context, kit::plugin::Deps& deps);

}  // namespace wd::commands
