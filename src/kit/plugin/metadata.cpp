// The metadata records and their compact JSON form.
#include "kit/plugin/metadata.hpp"

#include "kit/base/json_text.hpp"

namespace kit::plugin {
namespace {

// The document is written directly, member by member: the host asks for it often, and building a
// JSON tree first would cost more than the rest of the answer.
class Writer {
 public:
  void Key(std::string_view key) {
    Separate();
    AppendJsonString(out_, key);
    out_ += ':';
    first_ = true;  // the value follows without a comma
  }
  void Text(std::string_view value) {
    Separate();
    AppendJsonString(out_, value);
  }
  void Integer(int64_t value) {
    Separate();
    out_ += std::to_string(value);
  }
  void Bool(bool value) {
    Separate();
    out_ += value ? "true" : "false";
  }
  void Null() {
    Separate();
    out_ += "null";
  }
  void Open(char bracket) {
    Separate();
    out_ += bracket;
    first_ = true;
  }
  void Close(char bracket) {
    out_ += bracket;
    first_ = false;
  }
  std::string Take() { return std::move(out_); }

 private:
  void Separate() {
    if (!first_) out_ += ',';
    first_ = false;
  }
  std::string out_;
  bool first_ = true;
};

template <typename T, typename F>
void List(Writer& w, const std::optional<std::vector<T>>& list, F write_item) {
  if (!list) {
    w.Null();
    return;
  }
  w.Open('[');
  for (const T& item : *list) write_item(w, item);
  w.Close(']');
}

void TextList(Writer& w, const std::optional<std::vector<std::string>>& list) {
  List(w, list, [](Writer& out, const std::string& s) { out.Text(s); });
}

void Write(Writer& w, const VersionType& v) {
  w.Open('{');
  w.Key("Major");
  w.Integer(v.Major);
  w.Key("Minor");
  w.Integer(v.Minor);
  w.Key("Build");
  w.Integer(v.Build);
  w.Close('}');
}

void Write(Writer& w, const Flag& f) {
  w.Open('{');
  w.Key("Name");
  w.Text(f.Name);
  w.Key("Description");
  w.Text(f.Description);
  w.Key("HasValue");
  w.Bool(f.HasValue);
  w.Key("Hidden");
  w.Bool(f.Hidden);
  w.Close('}');
}

void Write(Writer& w, const Namespace& n) {
  w.Open('{');
  w.Key("ParentName");
  w.Text(n.ParentName);
  w.Key("Name");
  w.Text(n.Name);
  w.Key("Aliases");
  TextList(w, n.Aliases);
  w.Key("Description");
  w.Text(n.Description);
  w.Key("Stage");
  w.Text(n.Stage);
  w.Close('}');
}

void Write(Writer& w, const Command& c) {
  w.Open('{');
  w.Key("Namespace");
  w.Text(c.Namespace);
  w.Key("Name");
  w.Text(c.Name);
  w.Key("Alias");
  w.Text(c.Alias);
  w.Key("Aliases");
  TextList(w, c.Aliases);
  w.Key("Description");
  w.Text(c.Description);
  w.Key("Usage");
  w.Text(c.Usage);
  w.Key("Flags");
  List(w, c.Flags, [](Writer& out, const Flag& f) { Write(out, f); });
  w.Key("Hidden");
  w.Bool(c.Hidden);
  w.Key("Stage");
  w.Text(c.Stage);
  w.Close('}');
}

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
  if ((!Aliases || Aliases->empty()) && !Alias.empty()) return {Name, Alias};
  return WithAliases(Name, Aliases);
}

std::vector<std::string> Namespace::NameAndAliases() const { return WithAliases(Name, Aliases); }

std::vector<std::string> PluginMetadata::NameAndAliases() const { return WithAliases(Name, Aliases); }

std::string SerializeMetadata(const PluginMetadata& m) {
  Writer w;
  w.Open('{');
  w.Key("Name");
  w.Text(m.Name);
  w.Key("Aliases");
  TextList(w, m.Aliases);
  w.Key("Version");
  Write(w, m.Version);
  w.Key("MinCliVersion");
  Write(w, m.MinCliVersion);
  w.Key("Namespaces");
  List(w, m.Namespaces, [](Writer& out, const Namespace& n) { Write(out, n); });
  w.Key("Commands");
  List(w, m.Commands, [](Writer& out, const Command& c) { Write(out, c); });
  w.Key("SDKVersion");
  Write(w, m.SDKVersion);
  w.Key("DelegateBashCompletion");
  w.Bool(m.DelegateBashCompletion);
  w.Close('}');
  return w.Take();
}

std::string MetadataAnswer(PluginMetadata metadata) {
  metadata.SDKVersion = kKitVersion;
  return SerializeMetadata(metadata);
}

}  // namespace kit::plugin
