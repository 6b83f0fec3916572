// The wd-cli plug-in object and the program's run entry.
#pragma once

#include <string>
#include <vector>

#include "kit/plugin/plugin.hpp"

namespace wd::app {

inline constexpr const char* kPluginName = "wd-cli";
inline constexpr const char* kPluginVersion = "0.1.3";

class WendrelCliPlugin : public kit::plugin::Plugin {
 public:
  kit::plugin::PluginMetadata GetMetadata() override;
  int Run(kit::plugin::PluginContext& context, const std::vector<std::string>& args,
          kit::plugin::Deps& deps) override;
};

// Initialise the process (translations) and start the plug-in; return the exit status.
int Run(const std::vector<std::string>& args, kit::plugin::Deps& deps);

}  // namespace wd::app
