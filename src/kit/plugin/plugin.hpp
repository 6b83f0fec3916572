// The host's plug-in interface, the objects every command reaches the outside through, and the
// start routine that chooses between the metadata answer and command mode.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "kit/base/clock.hpp"
#include "kit/base/environment.hpp"
#include "kit/base/streams.hpp"
#include "kit/plugin/metadata.hpp"
#include "kit/plugin/plugin_context.hpp"
#include "kit/rest/transport.hpp"

namespace kit::plugin {

// Everything a run touches outside its own memory.
struct Deps {
  Streams& io;
  Environment& env;
  const Clock& clock;
  rest::Transport& http;  // one per process, so exchanges can share a connection
};

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual PluginMetadata GetMetadata() = 0;
  // Write the SendMetadata answer. A plug-in may override this with a document serialized ahead of
  // time.
  virtual void WriteMetadata(std::ostream& out) { out << MetadataAnswer(GetMetadata()); }
  // Run one command line; return the process's exit status.
  virtual int Run(PluginContext& context, const std::vector<std::string>& args, Deps& deps) = 0;
};

// Answer SendMetadata or run the command line; return the process's exit status. The plug-in
// context of command mode refreshes its token with refresher (the token-refresh layer makes it).
int StartWithArgs(Plugin& plugin, const std::vector<std::string>& args, Deps& deps, TokenRefresher refresher);

}  // namespace kit::plugin
