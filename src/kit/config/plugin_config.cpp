// The plug-in key-value store and its value conversions.
#include "kit/config/plugin_config.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "kit/base/config_fault.hpp"
#include "kit/config/json_form.hpp"
#include "kit/config/record_codec.hpp"
#include "kit/i18n/i18n.hpp"

namespace kit::config {
namespace {

using Json = nlohmann::json;

// The file's record: its members are the store's keys.
struct PluginConfigData : DataInterface {
  // This starts as an empty object, so a missing file is saved as an empty map.
  Json data = Json::object();

  Result<std::string> Marshal() const override { return EncodeIndented(data); }

  Status Unmarshal(std::string_view bytes) override {
    ASSIGN_OR_RETURN(const codec::OJson document, codec::ParseDocument(bytes));
    // A null document leaves data as it is.
    if (document.is_null()) return {};
    // Any document other than an object or null is refused, so keys always come from a top-level
    // object.
    if (!document.is_object()) return codec::TypeMismatch("", "object", document);
    data = Json(document);
    return {};
  }
};

// Accepts an optional sign, then a "0x"/"0X" hex prefix or a leading "0" for octal. "0x1F" gives
// 31, "-017" gives -15, "0" alone stays decimal, and "08" fails because 8 is not an octal digit.
std::optional<std::int64_t> ParseInteger(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  } else if (text.size() > 1 && text[0] == '0') {
    base = 8;
    text.remove_prefix(1);
  }
  // Rejects a sign after the prefix, such as "--5" or "0x-1", which the unsigned parse below would
  // not catch.
  if (text.empty() || text[0] == '+' || text[0] == '-') return std::nullopt;
  std::uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  // The whole text must be consumed, so "12abc" fails instead of giving 12.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  constexpr std::uint64_t kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (negative) {
    // The magnitude is read unsigned, so the most negative value can be represented:
    // "-9223372036854775808" equals kMax + 1 and maps to the int64 minimum, while one more fails.
    if (magnitude > kMax + 1) return std::nullopt;
    return magnitude == kMax + 1 ? std::numeric_limits<std::int64_t>::min()
                                 : -static_cast<std::int64_t>(magnitude);
  }
  if (magnitude > kMax) return std::nullopt;
  return static_cast<std::int64_t>(magnitude);
}

std::optional<double> ParseFloat(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  // from_chars would also take "nan(...)" payloads and a second sign; neither is a number here.
  if (text.empty() || text[0] == '+' || text[0] == '-' || text.find('(') != std::string_view::npos) {
    return std::nullopt;
  }
  double number = 0;
  // The general format takes fixed or exponent notation, for example "-1.5e3" gives -1500, but no
  // hex floats.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number, std::chars_format::general);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return negative ? -number : number;
}

std::optional<std::int64_t> TruncateToInt(double number) {
  // 2^63 is exactly representable; anything at or beyond it does not fit.
  constexpr double kLimit = 9223372036854775808.0;
  if (!std::isfinite(number) || number >= kLimit || number < -kLimit) return std::nullopt;
  // std::trunc rounds toward zero: 2.9 gives 2 and -2.9 gives -2. NaN and infinities were refused
  // above.
  return static_cast<std::int64_t>(std::trunc(number));
}

}  // namespace

std::string PluginValueTypeName(const Json& value) {
  switch (value.type()) {
    // All three JSON number kinds share one name, so error texts do not reveal how a number was
    // stored.
    case Json::value_t::null: return "nil";
    case Json::value_t::boolean: return "bool";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return "number";
    case Json::value_t::string: return "string";
    case Json::value_t::array: return "array";
    case Json::value_t::object: return "object";
    default: return "value";
  }
}

// The value is kept in a shared pointer to const, so copies of the error share a single copy of
// the JSON.
PluginConfigInvalidTypeError::PluginConfigInvalidTypeError(std::string key, std::string expected_type,
                                                           const Json& value)
    : Key(std::move(key)), ExpectedType(std::move(expected_type)), Value(std::make_shared<const Json>(value)) {}

std::string PluginConfigInvalidTypeError::Text() const {
  return "plugin config: invalid type of value for key '" + Key + "', expected type " + ExpectedType +
         ", but got " + PluginValueTypeName(*Value);
}

std::optional<std::string> ConvertToString(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return std::string();
    // Every scalar converts: null becomes the empty string and booleans become "true"/"false".
    // Arrays and objects give nothing.
    case Json::value_t::boolean: return std::string(value.get<bool>() ? "true" : "false");
    case Json::value_t::number_integer: return std::to_string(value.get<std::int64_t>());
    case Json::value_t::number_unsigned: return std::to_string(value.get<std::uint64_t>());
    case Json::value_t::number_float: {
      double number = value.get<double>();
      // NaN and the infinities are spelled out here, because they are handled before FormatFixed.
      if (std::isnan(number)) return std::string("NaN");
      if (std::isinf(number)) return std::string(number > 0 ? "+Inf" : "-Inf");
      return FormatFixed(number);
    }
    case Json::value_t::string: return value.get<std::string>();
    default: return std::nullopt;
  }
}

std::optional<bool> ConvertToBool(const Json& value) {
  // Only a JSON boolean or one of the exact strings below converts. A number 1 or the string "yes"
  // gives nothing.
  if (value.is_boolean()) return value.get<bool>();
  if (!value.is_string()) return std::nullopt;
  const std::string& text = value.get_ref<const std::string&>();
  for (const char* yes : {"1", "t", "T", "TRUE", "true", "True"}) {
    if (text == yes) return true;
  }
  for (const char* no : {"0", "f", "F", "FALSE", "false", "False"}) {
    if (text == no) return false;
  }
  return std::nullopt;
}

std::optional<std::int64_t> ConvertToInt(const Json& value) {
  switch (value.type()) {
    case Json::value_t::number_integer: return value.get<std::int64_t>();
    case Json::value_t::number_unsigned: {
      std::uint64_t number = value.get<std::uint64_t>();
      // An unsigned value above the int64 maximum does not fit and fails instead of wrapping.
      if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
      return static_cast<std::int64_t>(number);
    }
    case Json::value_t::number_float: return TruncateToInt(value.get<double>());
    // Strings go through ParseInteger, so "0x10" gives 16, while "1.5" as a string fails.
    case Json::value_t::string: return ParseInteger(value.get_ref<const std::string&>());
    default: return std::nullopt;
  }
}

std::optional<double> ConvertToFloat(const Json& value) {
  switch (value.type()) {
    case Json::value_t::number_integer: return static_cast<double>(value.get<std::int64_t>());
    // Integers above 2^53 are rounded to the nearest double.
    case Json::value_t::number_unsigned: return static_cast<double>(value.get<std::uint64_t>());
    case Json::value_t::number_float: return value.get<double>();
    case Json::value_t::string: return ParseFloat(value.get_ref<const std::string&>());
    default: return std::nullopt;
  }
}

namespace {

class pluginConfig : public PluginConfig {  // NOLINT(readability-identifier-naming)
 public:
  explicit pluginConfig(std::unique_ptr<Persistor> persistor) : persistor_(std::move(persistor)) {}

  // The key is removed if present, and the whole record is saved even when the key was absent.
  Status Erase(std::string_view key) override {
    std::unique_lock lock(lock_);
    EnsureLoaded();
    auto it = data_.data.find(key);
    if (it != data_.data.end()) data_.data.erase(it);
    return SaveLocked();
  }

  // A key holding JSON null counts as absent, because Lookup treats null like a missing key.
  bool Exists(std::string_view key) override { return Get(key).has_value(); }

  // A shared lock lets readers run together. The value is returned as a copy, so later writes do
  // not change it.
  std::optional<Json> Get(std::string_view key) override {
    std::shared_lock lock(lock_);
    EnsureLoaded();
    return Lookup(key);
  }

  Converted<bool> GetBool(std::string_view key) override { return GetBoolWithDefault(key, false); }
  Converted<bool> GetBoolWithDefault(std::string_view key, bool default_value) override {
    return Scalar<bool>(key, default_value, "bool", ConvertToBool);
  }
  Converted<double> GetFloat(std::string_view key) override { return GetFloatWithDefault(key, 0); }
  Converted<std::vector<double>> GetFloatSlice(std::string_view key) override {
    return Slice<double>(key, "[]float", ConvertToFloat);
  }
  Converted<double> GetFloatWithDefault(std::string_view key, double default_value) override {
    return Scalar<double>(key, default_value, "float", ConvertToFloat);
  }
  Converted<std::int64_t> GetInt(std::string_view key) override { return GetIntWithDefault(key, 0); }
  Converted<std::vector<std::int64_t>> GetIntSlice(std::string_view key) override {
    return Slice<std::int64_t>(key, "[]int", ConvertToInt);
  }
  Converted<std::int64_t> GetIntWithDefault(std::string_view key, std::int64_t default_value) override {
    return Scalar<std::int64_t>(key, default_value, "int", ConvertToInt);
  }
  Converted<std::string> GetString(std::string_view key) override { return GetStringWithDefault(key, ""); }

  Converted<std::map<std::string, Json>> GetStringMap(std::string_view key) override {
    std::optional<Json> value = Get(key);
    if (!value) return {};
    // A value that is not an object gives an empty map plus a type error. A missing key gives an
    // empty map with no error.
    if (!value->is_object()) return {{}, Mismatch(key, "map[string]any", *value)};
    std::map<std::string, Json> map;
    for (auto it = value->begin(); it != value->end(); ++it) map.emplace(it.key(), it.value());
    return {std::move(map), std::nullopt};
  }

  Converted<std::map<std::string, std::string>> GetStringMapString(std::string_view key) override {
    std::optional<Json> value = Get(key);
    if (!value) return {};
    if (!value->is_object()) return {{}, Mismatch(key, "map[string]string", *value)};
    std::map<std::string, std::string> map;
    for (auto it = value->begin(); it != value->end(); ++it) {
      // A null member becomes "" and numbers become text, but a nested array or object fails the
      // whole map.
      std::optional<std::string> text = ConvertToString(it.value());
      if (!text) return {{}, Mismatch(key, "map[string]string", *value)};
      map.emplace(it.key(), std::move(*text));
    }
    return {std::move(map), std::nullopt};
  }

  Converted<std::vector<std::string>> GetStringSlice(std::string_view key) override {
    return Slice<std::string>(key, "[]string", ConvertToString);
  }
  Converted<std::string> GetStringWithDefault(std::string_view key, std::string default_value) override {
    return Scalar<std::string>(key, std::move(default_value), "string", ConvertToString);
  }

  // A missing key or a null value gives default_value.
  Json GetWithDefault(std::string_view key, Json default_value) override {
    std::optional<Json> value = Get(key);
    return value ? std::move(*value) : std::move(default_value);
  }

  Status Set(std::string_view key, Json value) override {
    std::unique_lock lock(lock_);
    EnsureLoaded();
    // Setting JSON null stores it, but Get then reports the key as missing.
    data_.data[std::string(key)] = std::move(value);
    return SaveLocked();
  }

 private:
  std::optional<Json> Lookup(std::string_view key) const {
    auto it = data_.data.find(key);
    // Null and missing are treated alike by every getter.
    if (it == data_.data.end() || it->is_null()) return std::nullopt;
    return *it;
  }

  static Error Mismatch(std::string_view key, std::string_view expected, const Json& value) {
    return MakeError<PluginConfigInvalidTypeError>(std::string(key), std::string(expected), value);
  }

  template <typename T, typename Convert>
  Converted<T> Scalar(std::string_view key, T default_value, std::string_view expected, Convert convert) {
    std::optional<Json> value = Get(key);
    // A missing key gives the default with no error. A present value that cannot be converted
    // gives the default together with a type error.
    if (!value) return {std::move(default_value), std::nullopt};
    if (std::optional<T> converted = convert(*value)) return {std::move(*converted), std::nullopt};
    return {std::move(default_value), Mismatch(key, expected, *value)};
  }

  template <typename T, typename Convert>
  Converted<std::vector<T>> Slice(std::string_view key, std::string_view expected, Convert convert) {
    std::optional<Json> value = Get(key);
    if (!value) return {};
    // A missing key gives an empty list with no error. A non-array, or any element that fails,
    // gives an empty list and an error naming the whole value.
    if (!value->is_array()) return {{}, Mismatch(key, expected, *value)};
    std::vector<T> list;
    for (const Json& element : *value) {
      std::optional<T> converted = convert(element);
      if (!converted) return {{}, Mismatch(key, expected, *value)};
      list.push_back(std::move(*converted));
    }
    return {std::move(list), std::nullopt};
  }

  // Runs under either lock. A failed load makes the store unusable: every use raises the fault, so a
  // file that could not be read is never overwritten.
  void EnsureLoaded() {
    // call_once makes concurrent first callers under the shared lock wait for a single Load into
    // data_. A failed Load resets data_ and records the error.
    std::call_once(init_once_, [&] {
      Status status = persistor_->Load(data_);
      if (!status) {
        data_ = PluginConfigData{};
        load_error_ = status.error();
      }
    });
    if (load_error_) throw ConfigFault(load_error_->Text());
  }

  // Callers hold the unique lock, so the saved record cannot change during the write. The
  // persistor's text follows a translated prefix.
  Status SaveLocked() {
    Status saved = persistor_->Save(data_);
    if (!saved) return Errorf(i18n::KitT("Unable to save plugin config: ") + saved.error().Text());
    return {};
  }

  // This makes the first getter, Set or Erase load the file exactly once.
  std::once_flag init_once_;
  // Getters take it shared, while Set and Erase take it exclusive because they change data_ and
  // save.
  std::shared_mutex lock_;
  PluginConfigData data_;
  // Once set, every later call throws.
  std::optional<Error> load_error_;
  std::unique_ptr<Persistor> persistor_;
};

}  // namespace

// Nothing is read here: the file is loaded on the store's first use.
std::unique_ptr<PluginConfig> NewPluginConfig(std::unique_ptr<Persistor> persistor) {
  return std::make_unique<pluginConfig>(std::move(persistor));
}

}  // namespace kit::config
