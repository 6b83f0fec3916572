// The start routine: the metadata answer or command mode.
#include <exception>
#include <utility>

#include "kit/base/config_fault.hpp"
#include "kit/base/display_text.hpp"
#include "kit/i18n/catalogue.hpp"
#include "kit/plugin/context.hpp"
#include "kit/plugin/plugin.hpp"
#include "kit/trace/sanitize.hpp"

namespace kit::plugin {

int StartWithArgs(Plugin& plugin, const std::vector<std::string>& args, Deps& deps, TokenRefresher refresher) {
  if (args.size() == 1 && args[0] == "SendMetadata") {
    plugin.WriteMetadata(deps.io.out);
    deps.io.out.flush();
    return 0;
  }
  try {
    std::string name = plugin.GetMetadata().Name;
    std::unique_ptr<pluginContext> context = InitPluginContext(name, deps.env, std::move(refresher));
    i18n::SetKitT(i18n::Tfunc({context->Locale()}));
    return plugin.Run(*context, args, deps);
  } catch (const ConfigFault& fault) {
    // Outside an action (the host file is first read here) the fault ends the process.
    deps.io.err << DisplayText(trace::Sanitize(fault.what())) << "\n";
    deps.io.err.flush();
    return 1;
  }
}

}  // namespace kit::plugin
