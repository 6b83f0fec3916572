// The wd-cli plug-in object and the program's run entry.
#pragma once

#include <string>
#include <vector>

#include "kit/plugin/plugin.hpp"

namespace wd::app {

class WendrelCliPlugin : public kit::plugin::Plugin {
 public:
  // locale: the locale the plug-in's texts speak (wd::i18n::Init chose it).
  explicit WendrelCliPlugin(std::string locale) : locale_(std::move(locale)) {}
  kit::plugin::PluginMetadata GetMetadata() override;
  void WriteMetadata(std::ostream& out) override;
  int Run(kit::plugin::PluginContext& context, const std::vector<std::string>& args,
          kit::plugin::Deps& deps) override;

 private:
  std::string locale_;
};

// Initialise the process (translations) and start the plug-in; return the exit status.
int Run(const std::vector<std::string>& args, kit::plugin::Deps& deps);

}  // namespace wd::app
