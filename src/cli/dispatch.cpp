// Dispatch: from the catalogue to a runnable application whose actions are guarded alike.
#include "cli/dispatch.hpp"

#include <exception>
#include <sstream>
#include <utility>

#include "cli/helpers.hpp"
#include "cli/usage_errors.hpp"
#include "kit/base/config_fault.hpp"
#include "kit/i18n/i18n.hpp"
#include "kit/terminal/color.hpp"

namespace wd::cli {

using kit::i18n::T;

// With no words, shows app help. With one word naming a known command, ShowCommandHelp prints it
// and the call ends. Anything else is joined into one text for an exit-1 message.
kit::Status HelpCommand::Run(Context& c) {
  const std::vector<std::string>& words = c.Args();
  if (words.empty()) {
    c.app().ShowAppHelp();
    return {};
  }
  if (words.size() == 1 && c.app().ShowCommandHelp(words.front())) return {};
  std::string text;
  for (const std::string& w : words) {
    if (!text.empty()) text += ' ';
    text += w;
  }
  // Brackets are trimmed only at the two ends: "[gw" "x]" joins to "[gw x]" and becomes "gw x".
  // All-bracket input leaves an empty name.
  const size_t first = text.find_first_not_of("[]");
  const size_t last = text.find_last_not_of("[]");
  text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
  return NewExitMarker(1, T("'{{.Command}}' is not a registered command. See '{{.App}} help'.",
                            {{"Command", text}, {"App", context_.CLIName()}}));
}

ActionMap HelpActions(kit::terminal::UI& ui, kit::plugin::PluginContext& context) {
  // ui and context are captured by reference, so both must outlive the returned map. A fresh
  // HelpCommand is built on each run.
  return {{"help", [&ui, &context](Context& c) { return HelpCommand(ui, context).Run(c); }}};
}

ActionMap BuildActionMap(kit::terminal::UI& ui, kit::plugin::PluginContext& context,
                         const ActionFamilies& families) {
  // Help goes in first, and families are merged in this fixed order; assigning by name lets a
  // later family replace an earlier action of the same name, including help.
  ActionMap actions = HelpActions(ui, context);
  for (const ActionFamily* family : {&families.virtual_connections, &families.loas, &families.gateways,
                                     &families.completion_notices, &families.offering_speeds, &families.locations}) {
    // An empty family is skipped, so a caller may leave any of the six unset.
    if (!*family) continue;
    for (auto& [name, action] : (*family)(ui, context)) actions[name] = std::move(action);
  }
  return actions;
}

// Login is checked before the cloud type, so a logged-out user sees only the login hint.
kit::Status PreChecktRequirement(kit::plugin::PluginContext& context, kit::terminal::UI& ui) {
  if (!context.IsLoggedIn()) {
    const std::string login = kit::terminal::CommandColor(context.CLIName() + " login");
    return FailWithError(T("Not logged in. Use '{{.Command}}' to log in.", {{"Command", login}}), ui);
  }
  if (context.CloudType() != "public") {
    return FailWithError(T("The operation is only supported in Norv public cloud."), ui);
  }
  return {};
}

Action ActionWrapper(Action action, kit::plugin::PluginContext& context, kit::terminal::UI& ui) {
  // Every action, including unimplemented ones, first passes the prerequisite check. An empty
  // action yields an ok status once the check passes.
  return [action = std::move(action), &context, &ui](Context& c) -> kit::Status {
    kit::Status result;
    // A configuration fault unwinds from deep inside a context read; it ends here as status 1.
    try {
      RETURN_IF_ERROR(PreChecktRequirement(context, ui));
      if (action) result = action(c);
    } catch (const kit::ConfigFault& fault) {
      return NewExitMarker(1, fault.what());
    } catch (const std::exception& fault) {
      return NewExitMarker(1, fault.what());
    } catch (...) {
      return NewExitMarker(1, "unexpected failure");
    }
    // Usage errors print their text and the command's help, then exit with status 2 and no further
    // message; other statuses pass through unchanged.
    if (!result.ok() && result.error().Is<InvalidUsageError>()) {
      ui.Failed(result.error().Text());
      if (c.command() != nullptr) c.app().ShowCommandHelp(c.command()->name);
      return NewExitMarker(2, "");
    }
    return result;
  };
}

std::vector<Command> createActionCommands(const std::vector<CommandDef>& commands, const ActionMap& actions,
                                          kit::plugin::PluginContext& context, kit::terminal::UI& ui) {
  std::vector<Command> out;
  for (const CommandDef& def : commands) {
    if (!def.subcommands.empty()) {
      for (Command& sub : createActionCommands(def.subcommands, actions, context, ui)) out.push_back(std::move(sub));
      continue;
    }
    Command command;
    command.name = def.name;
    command.aliases = def.aliases;
    command.usage = def.usage;
    command.description = def.description;
    command.category = def.category;
    command.flags = def.flags;
    Action action;
    if (auto it = actions.find(def.name); it != actions.end()) {
      action = it->second;
    } else {
      // A catalogue command with no registered action still gets a wrapped action that returns an
      // error naming it.
      action = [name = def.name](Context&) -> kit::Status { return kit::Errorf("not implemented: " + name); };
    }
    command.action = ActionWrapper(std::move(action), context, ui);
    out.push_back(std::move(command));
  }
  return out;
}

void InitCustomizedHelp(App& app, kit::plugin::PluginContext& context) {
  app.command_help_template = HelpTemplate();
  app.app_help_template = SubcommandHelpTemplate();
  // Wraps whatever printer is already set, or the default, so earlier customisation is kept.
  HelpPrinter previous = app.help_printer ? app.help_printer : DefaultHelpPrinter();
  app.help_printer = [previous = std::move(previous), &context](std::ostream& out, const std::string& templ,
                                                                 const TemplateValue& data) {
    std::ostringstream buffer;
    previous(buffer, templ, data);
    std::string text = buffer.str();
    const std::string placeholder = "${COMMAND_NAME}";
    const std::string cli_name = context.CLIName();
    // Moving past the inserted name prevents rescanning it, so a CLI name containing the
    // placeholder cannot loop forever.
    for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at)) {
      text.replace(at, placeholder.size(), cli_name);
      at += cli_name.size();
    }
    out << text;
  };
}

App GetCliApp(kit::plugin::PluginContext& context, kit::terminal::UI& ui, std::ostream& out, std::ostream& err,
              const ActionFamilies& families) {
  App app(out, err);
  // The placeholder stays in the name and is replaced only when help is printed.
  app.name = "${COMMAND_NAME} wd";
  app.usage = T("Manage Wendrel CLI");
  app.version = kAppVersion;
  app.commands = createActionCommands(GetCLICommands(), BuildActionMap(ui, context, families), context, ui);
  InitCustomizedHelp(app, context);
  return app;
}

}  // namespace wd::cli
