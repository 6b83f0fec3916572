// The gateway commands: gateways, gateway, gateway-create, gateway-delete and gateway-update.
#pragma once

#include <memory>
#include <string>

#include "api/operations.hpp"
#include "cli/framework.hpp"
#include "kit/base/clock.hpp"
#include "kit/base/error.hpp"
#include "kit/plugin/plugin.hpp"
#include "kit/plugin/plugin_context.hpp"
#include "kit/terminal/ui.hpp"

namespace wd::commands {

// The gateway command record: one per invocation.
class Gateway {
 public:
  Gateway(kit::terminal::UI& ui, kit::plugin::PluginContext& context, api::APIClient client, std::string version,
          const kit::Clock& clock);

  // gateways: every gateway, over all pages, as a table or a JSON array.
  kit::Status List(cli::Context& c);
  // gateway GATEWAY_ID: one gateway as a detail view or a JSON object.
  kit::Status Get(cli::Context& c);
  // gateway-create GATEWAY_NAME with the five required flags and the optional ones.
  kit::Status Create(cli::Context& c);
  // gateway-delete GATEWAY_ID [--force].
  kit::Status Delete(cli::Context& c);
  // gateway-update GATEWAY_ID with at least one of its five flags.
  kit::Status Set(cli::Context& c);

  kit::terminal::UI& UI;
  kit::plugin::PluginContext& Context;
  api::APIClient Client;
  std::string Version;
  const kit::Clock& Clock;

 private:
  void print(const api::Gateway& gateway);  // NOLINT(readability-identifier-naming)
  // Write the gateway as JSON or as a detail view.
  void Show(const api::Gateway& gateway, bool json);
};

// Return a gateway record whose client talks to the service configured in the environment.
Gateway NewGateway(kit::terminal::UI& ui, kit::plugin::PluginContext& context, kit::plugin::Deps& deps);

}  // namespace wd::commands
