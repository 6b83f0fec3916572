// The metadata records and their compact JSON form.
#include "kit/plugin/metadata.hpp"

#include "kit/base/json_text.hpp"

namespace kit::plugin {
namespace {

// The document is written directly, member by member: the host asks for it often, and building a
// JSON tree first would cost more than the rest of the answer. Compact; every character escaped as a
// \u escape but the ones JSON writes shorter (\" \\ \n \r \t), invalid UTF-8 as \ufffd.
constexpr JsonStyle kMetadataStyle{.indent = -1,
                                   .escape_for_display = true,
                                   .short_escapes = false,
                                   .replace = JsonStyle::Replace::kEachByte,
                                   .escape_replacement = true};

// Writes null when the optional list is absent and an array otherwise, so an empty vector still
// appears as [] rather than null; write_item is called once per element, in vector order.
template <typename T, typename F>
void List(JsonWriter& w, const std::optional<std::vector<T>>& list, F write_item) {
  if (!list) {
    w.Null();
    return;
  }
  w.BeginArray();
  for (const T& item : *list) write_item(w, item);
  w.EndArray();
}

void TextList(JsonWriter& w, const std::optional<std::vector<std::string>>& list) {
  List(w, list, [](JsonWriter& out, const std::string& s) { out.String(s); });
}

// Writes the three numbers as an object keyed in field order, so kKitVersion {0, 3, 0} becomes
// {"Major":0,"Minor":3,"Build":0}.
void Write(JsonWriter& w, const VersionType& v) {
  w.BeginObject();
  w.Key("Major");
  w.Integer(v.Major);
  w.Key("Minor");
  w.Integer(v.Minor);
  w.Key("Build");
  w.Integer(v.Build);
  w.EndObject();
}

void Write(JsonWriter& w, const Flag& f) {
  w.BeginObject();
  w.Key("Name");
  w.String(f.Name);
  w.Key("Description");
  w.String(f.Description);
  w.Key("HasValue");
  w.Bool(f.HasValue);
  w.Key("Hidden");
  w.Bool(f.Hidden);
  w.EndObject();
}

void Write(JsonWriter& w, const Namespace& n) {
  w.BeginObject();
  w.Key("ParentName");
  w.String(n.ParentName);
  w.Key("Name");
  w.String(n.Name);
  w.Key("Aliases");
  TextList(w, n.Aliases);
  w.Key("Description");
  w.String(n.Description);
  w.Key("Stage");
  w.String(n.Stage);
  w.EndObject();
}

// Both the single Alias and the Aliases list are written, whichever of them is set; Flags goes
// through List, so absent flags give null and present ones an array of Flag objects.
void Write(JsonWriter& w, const Command& c) {
  w.BeginObject();
  w.Key("Namespace");
  w.String(c.Namespace);
  w.Key("Name");
  w.String(c.Name);
  w.Key("Alias");
  w.String(c.Alias);
  w.Key("Aliases");
  TextList(w, c.Aliases);
  w.Key("Description");
  w.String(c.Description);
  w.Key("Usage");
  w.String(c.Usage);
  w.Key("Flags");
  List(w, c.Flags, [](JsonWriter& out, const Flag& f) { Write(out, f); });
  w.Key("Hidden");
  w.Bool(c.Hidden);
  w.Key("Stage");
  w.String(c.Stage);
  w.EndObject();
}

// The name always comes first, then every alias in stored order; duplicates are kept, and an
// absent or empty list leaves just the name.
std::vector<std::string> WithAliases(const std::string& name, const std::optional<std::vector<std::string>>& aliases) {
  std::vector<std::string> out{name};
  if (aliases) out.insert(out.end(), aliases->begin(), aliases->end());
  return out;
}

}  // namespace

std::string VersionType::String() const {
  return std::to_string(Major) + "." + std::to_string(Minor) + "." + std::to_string(Build);
}

std::vector<std::string> Command::NameAndAliases() const {
  // Alias counts only as a fallback: Name "ls", Alias "l" and no Aliases give {"ls", "l"}, but
  // Aliases {"list"} gives {"ls", "list"} and Alias is dropped.
  if ((!Aliases || Aliases->empty()) && !Alias.empty()) return {Name, Alias};
  return WithAliases(Name, Aliases);
}

std::vector<std::string> Namespace::NameAndAliases() const { return WithAliases(Name, Aliases); }

std::vector<std::string> PluginMetadata::NameAndAliases() const { return WithAliases(Name, Aliases); }

// SDKVersion is written as it stands in m; only MetadataAnswer stamps the kit's version into it.
std::string SerializeMetadata(const PluginMetadata& m) {
  JsonWriter w(kMetadataStyle);
  w.BeginObject();
  w.Key("Name");
  w.String(m.Name);
  w.Key("Aliases");
  TextList(w, m.Aliases);
  w.Key("Version");
  Write(w, m.Version);
  w.Key("MinCliVersion");
  Write(w, m.MinCliVersion);
  w.Key("Namespaces");
  List(w, m.Namespaces, [](JsonWriter& out, const Namespace& n) { Write(out, n); });
  w.Key("Commands");
  List(w, m.Commands, [](JsonWriter& out, const Command& c) { Write(out, c); });
  w.Key("SDKVersion");
  Write(w, m.SDKVersion);
  w.Key("DelegateBashCompletion");
  w.Bool(m.DelegateBashCompletion);
  w.EndObject();
  return w.Take();
}

std::string MetadataAnswer(PluginMetadata metadata) {
  // The copy taken by value is overwritten, so whatever SDKVersion GetMetadata returned is
  // replaced and the caller's record is left unchanged.
  metadata.SDKVersion = kKitVersion;
  return SerializeMetadata(metadata);
}

}  // namespace kit::plugin
