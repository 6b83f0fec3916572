// The completion notice commands: completion-notice (download) and completion-notice-update (upload).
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

// The completion notice file, downloaded and uploaded under this one name.
inline constexpr std::string_view kCompletionNoticeFileName = "completion_notice.pdf";

// The completion notice command record.
class CompletionNotice {
 public:
  CompletionNotice(kit::terminal::UI& ui, kit::plugin::PluginContext& context, api::APIClient client,
                   std::string version);

  // completion-notice GATEWAY_ID [--file DIR]: download into DIR/completion_notice.pdf.
  kit::Status Get(cli::Context& c);
  // completion-notice-update GATEWAY_ID [-i DIR]: upload DIR/completion_notice.pdf for a gateway in
  // state awaiting_completion_notice.
  kit::Status Put(cli::Context& c);

  kit::terminal::UI& UI;
  kit::plugin::PluginContext& Context;
  api::APIClient Client;  // the gateway lookup, the download and the upload
  std::string Version;
};

// Return a completion notice record whose client talks to the service configured in the environment.
CompletionNotice NewCompletionNotice(kit::terminal::UI& ui, kit::plugin::PluginContext& context,
                                     kit::plugin::Deps& deps);

}  // namespace wd::commands
