// Dispatch of the wd namespace: the application built from the catalogue, the guard around every
// action (login, public cloud, faults, usage errors), the help command and the help printer.
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "cli/catalogue.hpp"
#include "cli/framework.hpp"
#include "kit/base/error.hpp"
#include "kit/plugin/plugin_context.hpp"
#include "kit/terminal/ui.hpp"
#include "version.hpp"

namespace wd::cli {

// Command name to action. Actions capture the UI and the plug-in context they were built with.
using ActionMap = std::map<std::string, Action>;

// Return the actions of one command family, built over the UI and the plug-in context.
using ActionFamily = std::function<ActionMap(kit::terminal::UI& ui, kit::plugin::PluginContext& context)>;

// The resource command families, merged in this order after the help action. An unset family
// contributes nothing; a catalogue command without an action answers "not implemented: <name>".
struct ActionFamilies {
  ActionFamily virtual_connections;
  ActionFamily loas;
  ActionFamily gateways;
  ActionFamily completion_notices;
  ActionFamily offering_speeds;
  ActionFamily locations;
};

// The help command: application help, or the help of one command named by name or alias.
class HelpCommand {
 public:
  HelpCommand(kit::terminal::UI& ui, kit::plugin::PluginContext& context) : ui_(ui), context_(context) {}
  // Return an exit marker (status 1, "'<words>' is not a registered command. See '<cli> help'.")
  // when the words name no command.
  kit::Status Run(Context& c);

 private:
  [[maybe_unused]] kit::terminal::UI& ui_;  // part of the command-set shape; help prints through the app
  kit::plugin::PluginContext& context_;
};

// Return the map holding the help action.
ActionMap HelpActions(kit::terminal::UI& ui, kit::plugin::PluginContext& context);

// Return the help action merged with the families' actions, in the families' order.
ActionMap BuildActionMap(kit::terminal::UI& ui, kit::plugin::PluginContext& context,
                         const ActionFamilies& families);

// Return no error when the user is logged in to the public cloud; otherwise report the failure
// through FailWithError and return its exit marker (status 1).
kit::Status PreChecktRequirement(kit::plugin::PluginContext& context, kit::terminal::UI& ui);

// Return the action guarded: the login check first; a fault (kit::ConfigFault or any other
// exception) becomes an exit marker with status 1 and the fault's text; an InvalidUsageError is
// reported with UI::Failed and the command's help, and becomes an exit marker with status 2.
Action ActionWrapper(Action action, kit::plugin::PluginContext& context, kit::terminal::UI& ui);

// Return framework commands for the catalogue commands (sub-commands spliced in place), each
// running its action-map entry through ActionWrapper.
std::vector<Command> createActionCommands(const std::vector<CommandDef>& commands, const ActionMap& actions,
                                          kit::plugin::PluginContext& context, kit::terminal::UI& ui);

// Install the plug-in's help templates and a printer that writes the host CLI's name in place of
// every "${COMMAND_NAME}" of a rendered help text.
void InitCustomizedHelp(App& app, kit::plugin::PluginContext& context);

// Return the wd application: name "${COMMAND_NAME} wd", version kAppVersion, the catalogue's commands
// with wrapped actions, help on `out`, exit-marker messages on `err`, the customised help installed.
App GetCliApp(kit::plugin::PluginContext& context, kit::terminal::UI& ui, std::ostream& out, std::ostream& err,
              const ActionFamilies& families = {});

inline constexpr const char* kAppVersion = wd::kVersion;

}  // namespace wd::cli
