// The command-line framework: an application of commands with value and boolean flags, flag
// parsing in any position, help and version output, and exit markers turned into statuses.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/catalogue.hpp"
#include "cli/help_render.hpp"
#include "kit/base/error.hpp"

namespace wd::cli {

class App;
struct Command;

// One parsed command line as an action sees it: positional words and flag values. A flag is
// found by any of its names ("force" or "f").
class Context {
 public:
  Context(const App& app, const Command* command, std::vector<std::shared_ptr<const FlagDef>> flags,
          std::vector<std::optional<std::string>> values, std::vector<std::string> args);

  // Return the positional words, flags removed.
  const std::vector<std::string>& Args() const { return args_; }
  // Return whether the flag was given on the command line (with any value, even an empty one).
  bool IsSet(std::string_view name) const;
  // Return the flag's value; empty when it was not given or is not defined.
  std::string String(std::string_view name) const;
  // Return the flag's value read as a boolean ("1", "t", "T", "true", "TRUE", "True"); false
  // when it was not given, is not defined or reads as anything else.
  bool Bool(std::string_view name) const;

  const App& app() const { return *app_; }
  // Return the command being run; nullptr at application level.
  const Command* command() const { return command_; }

 private:
  const std::optional<std::string>* Lookup(std::string_view name) const;

  const App* app_;
  const Command* command_;
  std::vector<std::shared_ptr<const FlagDef>> flags_;
  std::vector<std::optional<std::string>> values_;  // parallel to flags_
  std::vector<std::string> args_;
};

using Action = std::function<kit::Status(Context&)>;

struct Command {
  std::string name;
  std::vector<std::string> aliases;
  std::string usage;
  std::string description;
  std::string category;
  std::vector<std::shared_ptr<const FlagDef>> flags;
  Action action;

  // Return whether the word is the command's name or one of its aliases.
  bool HasName(std::string_view word) const;
};

// A flag the command does not define, or a value flag without its value, ends like every other
// usage error.
inline constexpr int kUsageErrorStatus = 2;

// What a command line ended with: the process status, and the error handed back to the caller so
// that it can report "FAILED" (flag parse errors, with status 2, and action errors other than exit
// markers, with status 1: a script can tell every failure from success by the status).
struct RunOutcome {
  int status = 0;
  std::optional<kit::Error> error;
};

// Renders a help template against its data and writes the result.
using HelpPrinter = std::function<void(std::ostream& out, const std::string& templ, const TemplateValue& data)>;

// Return the framework's own printer: the template rendered, then its cells aligned in columns
// (minimum width 1, tab width 8, padding 2, blank padding). A template that cannot be rendered
// prints nothing.
HelpPrinter DefaultHelpPrinter();

// Return the one-line help form of a flag: "--output value\t<usage>", "--force, -f\t<usage>".
std::string RenderFlag(const FlagDef& flag);

// The flag added to every command at run time, and the application's version flag.
const std::shared_ptr<const FlagDef>& HelpFlag();
const std::shared_ptr<const FlagDef>& VersionFlag();

// The parser's view of a command line after flags were read.
struct ParsedFlags {
  std::vector<std::optional<std::string>> values;  // parallel to the flag definitions
  std::vector<std::string> args;                   // positional words
};

// Where flags may stand on a command line: only before the first positional word (the
// application's own flags), or anywhere among the positional words (a command's flags).
enum class FlagPlacement { kLeading, kAnywhere };

// Move the flag words of a command line in front of its positional words, keeping their order.
// A flag word is one that starts with "-" and is longer than "-"; the word after it moves with it
// when that word does not start with "-" and the flag word has no "=" (the mover does not know
// which flags take values, so a boolean flag carries the next word along too). A lone "--" and
// everything after it stay at the end, as they are.
std::vector<std::string> ReorderFlagWords(const std::vector<std::string>& words);

// Read the flags of a command line. With kAnywhere the words are first reordered
// (ReorderFlagWords), so a value flag given last takes the positional word that then follows it.
// A value flag takes its value after "=" or as the next word (whatever that word is); a boolean
// flag takes a value only after "=". One or two leading hyphens are accepted; a lone "-" is a
// positional word, and a lone "--" ends flag reading (everything after it is positional). With
// kLeading, the first positional word also ends flag reading.
// Errors carry the parser's texts ("flag provided but not defined: -bogus",
// "flag needs an argument: -output").
kit::Result<ParsedFlags> ParseFlags(const std::vector<std::shared_ptr<const FlagDef>>& flags,
                                    const std::vector<std::string>& words,
                                    FlagPlacement placement = FlagPlacement::kAnywhere);

// The application: one per process, run over one command line.
class App {
 public:
  App(std::ostream& writer, std::ostream& err_writer);

  std::string name;
  std::string usage;
  std::string version;
  std::vector<Command> commands;
  std::string command_help_template;
  std::string app_help_template;
  HelpPrinter help_printer;

  // Run one command line; arguments[0] is the program's name.
  RunOutcome Run(const std::vector<std::string>& arguments) const;

  // Return the command with that name or alias, or nullptr.
  const Command* FindCommand(std::string_view word) const;
  // Print the application help on the output writer.
  void ShowAppHelp() const;
  // Print the help of the command with that name or alias; return false when there is none.
  bool ShowCommandHelp(std::string_view word) const;
  // Print "<name> version <version>" on the output writer.
  void ShowVersion() const;

  std::ostream& writer() const { return *writer_; }
  std::ostream& err_writer() const { return *err_writer_; }

 private:
  RunOutcome RunCommand(const Command& command, const std::vector<std::string>& words) const;
  RunOutcome Finish(const kit::Status& status) const;

  std::ostream* writer_;
  std::ostream* err_writer_;
};

// Return the template data of a command (Name, Aliases, Usage, Description, Category, Flags,
// VisibleFlags) and of the application (Name, Usage, Version, Commands, VisibleCommands).
TemplateValue CommandData(const Command& command);
TemplateValue AppData(const App& app);

}  // namespace wd::cli
