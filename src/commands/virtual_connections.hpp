// The virtual connection commands: virtual-connections, virtual-connection,
// virtual-connection-create, virtual-connection-delete and virtual-connection-update.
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

// The virtual connection command record: one per invocation.
class VirtualConnection {
 public:
  VirtualConnection(kit::terminal::UI& ui, kit::plugin::PluginContext& context, api::APIClient client,
                    std::string version, const kit::Clock& clock);

  // virtual-connections GATEWAY_ID: every connection of the gateway, over all pages.
  kit::Status List(cli::Context& c);
  // virtual-connection GATEWAY_ID VIRTUAL_CONNECTION_ID.
  kit::Status Get(cli::Context& c);
  // virtual-connection-create GATEWAY_ID --type --network-id --name (no network for classic).
  kit::Status Create(cli::Context& c);
  // virtual-connection-delete GATEWAY_ID VIRTUAL_CONNECTION_ID [--force].
  kit::Status Delete(cli::Context& c);
  // virtual-connection-update GATEWAY_ID VIRTUAL_CONNECTION_ID [--name] [--status].
  kit::Status Set(cli::Context& c);

  kit::terminal::UI& UI;
  kit::plugin::PluginContext& Context;
  api::APIClient Client;
  std::string Version;
  const kit::Clock& Clock;

 private:
  void print(const api::Virtualconnection& connection);  // NOLINT(readability-identifier-naming)
  void Show(const api::Virtualconnection& connection, bool json);
};

// Return a virtual connection record whose client talks to the service configured in the environment.
VirtualConnection NewVirtualConnection(kit::terminal::UI& ui, kit::plugin::PluginContext& context,
                                       kit::plugin::Deps& deps);

}  // namespace wd::commands
