// The metadata records and their compact JSON form.
#include "kit/plugin/metadata.hpp"

#include <nlohmann/json.hpp>

#include "kit/base/json_text.hpp"

namespace kit::plugin {
namespace {

using Json = nlohmann::ordered_json;

template <typename T, typename F>
Json List(const std::optional<std::vector<T>>& list, F convert) {
  if (!list) return nullptr;
  Json array = Json::array();
  for (const T& item : *list) array.push_back(convert(item));
  return array;
}

Json Text(const std::string& s) { return s; }

Json ToJson(const VersionType& v) { return Json{{"Major", v.Major}, {"Minor", v.Minor}, {"Build", v.Build}}; }

Json ToJson(const Flag& f) {
  return Json{{"Name", f.Name}, {"Description", f.Description}, {"HasValue", f.HasValue}, {"Hidden", f.Hidden}};
}

Json ToJson(const Namespace& n) {
  return Json{{"ParentName", n.ParentName}, {"Name", n.Name}, {"Aliases", List(n.Aliases, Text)},
              {"Description", n.Description}, {"Stage", n.Stage}};
}

Json ToJson(const Command& c) {
  return Json{{"Namespace", c.Namespace},
              {"Name", c.Name},
              {"Alias", c.Alias},
              {"Aliases", List(c.Aliases, Text)},
              {"Description", c.Description},
              {"Usage", c.Usage},
              {"Flags", List(c.Flags, [](const Flag& f) { return ToJson(f); })},
              {"Hidden", c.Hidden},
              {"Stage", c.Stage}};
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
  Json doc{{"Name", m.Name},
           {"Aliases", List(m.Aliases, Text)},
           {"Version", ToJson(m.Version)},
           {"MinCliVersion", ToJson(m.MinCliVersion)},
           {"Namespaces", List(m.Namespaces, [](const Namespace& n) { return ToJson(n); })},
           {"Commands", List(m.Commands, [](const Command& c) { return ToJson(c); })},
           {"SDKVersion", ToJson(m.SDKVersion)},
           {"DelegateBashCompletion", m.DelegateBashCompletion}};
  return DumpJson(doc);
}

}  // namespace kit::plugin
