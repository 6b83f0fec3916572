// The loa command: download a gateway's letter of authorisation.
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

// The LOA file written by a download.
inline constexpr std::string_view kLOAFileName = "loa_cfa.pdf";

// The LOA command record.
class LOAS {
 public:
  LOAS(kit::terminal::UI& ui, kit::plugin::PluginContext& context, api::APIClient client, std::string version);

  // loa GATEWAY_ID [--file DIR]: download the LOA of a gateway in state loa_created into
  // DIR/loa_cfa.pdf (the working directory when DIR is not given).
  kit::Status Get(cli::Context& c);

  kit::terminal::UI& UI;
  kit::plugin::PluginContext& Context;
  api::APIClient Client;  // the gateway lookup and the download
  std::string Version;
};

// Return an LOA record whose client talks to the service configured in the environment.
LOAS NewLOAS(kit::terminal::UI& ui, kit::plugin::PluginContext& context, kit::plugin::Deps& deps);

}  // namespace wd::commands
