// What the plug-in tells the host CLI about itself when asked with SendMetadata.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kit::plugin {

struct VersionType {
  int64_t Major = 0;
  int64_t Minor = 0;
  int64_t Build = 0;
  // Return the three numbers joined by ".".
  std::string String() const;
};

struct Flag {
  std::string Name;
  std::string Description;
  bool HasValue = false;
  bool Hidden = false;
};

// Absent lists (std::nullopt) are written as null, present ones (maybe empty) as arrays.
struct Command {
  std::string Namespace;
  std::string Name;
  std::string Alias;
  std::optional<std::vector<std::string>> Aliases;
  std::string Description;
  std::string Usage;
  std::optional<std::vector<Flag>> Flags;
  bool Hidden = false;
  std::string Stage;
  // Return Name followed by the aliases (or by Alias when there are none).
  std::vector<std::string> NameAndAliases() const;
};

struct Namespace {
  std::string ParentName;
  std::string Name;
  std::optional<std::vector<std::string>> Aliases;
  std::string Description;
  std::string Stage;
  std::vector<std::string> NameAndAliases() const;
};

struct PluginMetadata {
  std::string Name;
  std::optional<std::vector<std::string>> Aliases;
  VersionType Version;
  VersionType MinCliVersion;
  std::optional<std::vector<Namespace>> Namespaces;
  std::optional<std::vector<Command>> Commands;
  VersionType SDKVersion;
  bool DelegateBashCompletion = false;
  std::vector<std::string> NameAndAliases() const;
};

// Return the compact JSON document of the metadata, keys in field order, nothing omitted.
std::string SerializeMetadata(const PluginMetadata& metadata);

// The host-integration kit's own version.
inline constexpr VersionType kKitVersion{0, 3, 0};

// Return the document that answers SendMetadata: the metadata stamped with the kit's version.
std::string MetadataAnswer(PluginMetadata metadata);

}  // namespace kit::plugin
