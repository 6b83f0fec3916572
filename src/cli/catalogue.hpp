// The one declaration of the wd namespace: commands, aliases, flags and help templates.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kit/plugin/metadata.hpp"
#include "version.hpp"

namespace wd::cli {

enum class FlagKind { kValue, kBool };

// A flag as declared: a long name and an optional one-letter alias joined by ", " ("force, f").
struct FlagDef {
  std::string name;
  FlagKind kind = FlagKind::kValue;
  std::string usage;  // translated
  // Return the names of the flag, long name first ("force", "f").
  std::vector<std::string> Names() const;
};

struct CommandDef {
  std::string name;
  std::vector<std::string> aliases;
  std::string category;
  std::string description;  // translated
  std::string usage;        // "${COMMAND_NAME} wd " + name + argument part
  std::vector<std::shared_ptr<const FlagDef>> flags;
  std::vector<CommandDef> subcommands;  // none in this catalogue
};

// Return the catalogue commands in catalogue order: the sixteen sorted by name, help last.
// Texts are translated with the plug-in's T when this is first called.
std::vector<CommandDef> GetCLICommands();

// Return the metadata form of GetCLICommands().
std::vector<kit::plugin::Command> GetPluginCommands();

// Return the namespace list: the one "wd" namespace.
std::vector<kit::plugin::Namespace> Namespaces();

inline constexpr const char* kPluginName = "wd-cli";
inline constexpr const char* kPluginVersion = wd::kVersion;

// Return the plug-in's metadata: name, versions, the namespace and the commands, descriptions in
// the current locale.
kit::plugin::PluginMetadata Metadata();

// The command help and namespace help templates, headings translated.
std::string HelpTemplate();
std::string SubcommandHelpTemplate();

// Translate the catalogue's texts again with the current T (after the locale changed; tests).
void RetranslateCatalogue();

inline constexpr const char* kUsagePrefix = "${COMMAND_NAME} wd ";

}  // namespace wd::cli
