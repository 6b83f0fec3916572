// The resource command families, handed to dispatch.
#pragma once

#include "cli/dispatch.hpp"
#include "kit/plugin/plugin.hpp"

namespace wd::commands {

// Return the action families of the resource commands, built over the process's dependencies.
cli::ActionFamilies ResourceActions(kit::plugin::Deps& deps);

}  // namespace wd::commands
