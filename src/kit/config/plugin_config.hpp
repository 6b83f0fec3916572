// The plug-in's own persistent key-value store ("config.json" in its plug-in directory).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "kit/base/error.hpp"
#include "kit/config/persistor.hpp"

namespace kit::config {

// A converted value together with the conversion's failure: on failure `value` holds the default.
template <typename T>
struct Converted {
  T value{};
  std::optional<Error> error;
  bool ok() const { return !error.has_value(); }
};

// A stored value whose JSON type does not convert to the wanted type.
class PluginConfigInvalidTypeError : public ErrorDetail {
 public:
  PluginConfigInvalidTypeError(std::string key, std::string expected_type, const nlohmann::json& value);
  // "plugin config: invalid type of value for key '<key>', expected type <type>, but got <JSON type>"
  std::string Text() const override;

  std::string Key;
  std::string ExpectedType;
  std::shared_ptr<const nlohmann::json> Value;  // the stored value; never empty
};

// Return the name of the value's JSON type as the store's errors show it: "nil", "bool", "number",
// "string", "array" or "object".
std::string PluginValueTypeName(const nlohmann::json& value);

// The store's interface. Every operation loads the file first if this is the first use; a failed
// first load raises kit::ConfigFault with the load error's text.
class PluginConfig {
 public:
  virtual ~PluginConfig() = default;
  // Remove the key and save.
  virtual Status Erase(std::string_view key) = 0;
  // Return whether a non-null value is stored under the key.
  virtual bool Exists(std::string_view key) = 0;
  // Return the stored value, or nothing when nothing (or null) is stored.
  virtual std::optional<nlohmann::json> Get(std::string_view key) = 0;
  virtual Converted<bool> GetBool(std::string_view key) = 0;
  virtual Converted<bool> GetBoolWithDefault(std::string_view key, bool default_value) = 0;
  virtual Converted<double> GetFloat(std::string_view key) = 0;
  virtual Converted<std::vector<double>> GetFloatSlice(std::string_view key) = 0;
  virtual Converted<double> GetFloatWithDefault(std::string_view key, double default_value) = 0;
  virtual Converted<std::int64_t> GetInt(std::string_view key) = 0;
  virtual Converted<std::vector<std::int64_t>> GetIntSlice(std::string_view key) = 0;
  virtual Converted<std::int64_t> GetIntWithDefault(std::string_view key, std::int64_t default_value) = 0;
  virtual Converted<std::string> GetString(std::string_view key) = 0;
  virtual Converted<std::map<std::string, nlohmann::json>> GetStringMap(std::string_view key) = 0;
  virtual Converted<std::map<std::string, std::string>> GetStringMapString(std::string_view key) = 0;
  virtual Converted<std::vector<std::string>> GetStringSlice(std::string_view key) = 0;
  virtual Converted<std::string> GetStringWithDefault(std::string_view key, std::string default_value) = 0;
  // Return the stored value, or default_value when nothing (or null) is stored.
  virtual nlohmann::json GetWithDefault(std::string_view key, nlohmann::json default_value) = 0;
  // Store the value under the key and save. A failed save keeps the value in memory and returns
  // "Unable to save plugin config: " (translated) followed by the write error.
  virtual Status Set(std::string_view key, nlohmann::json value) = 0;
};

// Return an empty store over the persistor; nothing is read until the first use.
std::unique_ptr<PluginConfig> NewPluginConfig(std::unique_ptr<Persistor> persistor);

// The conversions of stored values, shared by the getters and by their list and map forms. Each
// returns nothing on a mismatch.
std::optional<std::string> ConvertToString(const nlohmann::json& value);
std::optional<bool> ConvertToBool(const nlohmann::json& value);
std::optional<std::int64_t> ConvertToInt(const nlohmann::json& value);
std::optional<double> ConvertToFloat(const nlohmann::json& value);

}  // namespace kit::config
