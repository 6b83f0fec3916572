/*
 * Reads the host configuration's top-level "Locale" text without building the document. A SAX
 * handler tracks nesting depth and remembers whether the last key at depth one was "Locale", so
 * only a string that comes right after that key is kept. A missing or empty file is instead handed
 * to a full repository load, which creates it, and the locale comes from that store.
 */
#include "kit/config/locale_setting.hpp"

#include <cerrno>

#include <nlohmann/json.hpp>

#include "kit/config/env.hpp"
#include "kit/config/persistor.hpp"
#include "kit/config/repository.hpp"

namespace kit::config {
namespace {

// Walks the document without building it and keeps the text of the top-level "Locale" member.
class LocaleFinder : public nlohmann::json_sax<nlohmann::json> {
 public:
  std::string locale;

  bool null() override { return Value(); }
  bool boolean(bool) override { return Value(); }
  bool number_integer(number_integer_t) override { return Value(); }
  bool number_unsigned(number_unsigned_t) override { return Value(); }
  bool number_float(number_float_t, const string_t&) override { return Value(); }
  bool binary(binary_t&) override { return Value(); }
  bool string(string_t& value) override {
    if (at_locale_) locale = value;
    return Value();
  }
  bool start_object(std::size_t) override {
    if (depth_ == 0) top_is_object_ = true;
    return Open();
  }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override { return Open(); }
  bool end_array() override { return Close(); }
  bool key(string_t& name) override {
    // Depth one means inside the top-level object. Every other event clears the flag, so only a
    // string right after the key counts, and a later top-level "Locale" overwrites an earlier one.
    at_locale_ = depth_ == 1 && name == "Locale";
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

  bool TopIsObject() const { return top_is_object_; }

 private:
  bool Value() {
    at_locale_ = false;
    return true;
  }
  bool Open() {
    at_locale_ = false;
    // Returning false past 512 levels stops sax_parse, which then reports failure, so deep input
    // gives empty text.
    return ++depth_ <= kMaxDepth;
  }
  bool Close() {
    --depth_;
    return true;
  }

  static constexpr int kMaxDepth = 512;
  int depth_ = 0;
  bool at_locale_ = false;
  bool top_is_object_ = false;
};

}  // namespace

std::string ReadLocaleSetting(const Environment& env) {
  std::string bytes;
  std::string operation;
  int code = ReadWholeFile(ConfigFilePath(env), bytes, operation);
  // A full load with errors ignored creates the file, as every start does, and supplies its
  // default locale.
  if (code == ENOENT || (code == 0 && bytes.empty())) {
    return NewCoreConfig(env, [](const Error&) {})->Locale();
  }
  if (code != 0) return {};
  LocaleFinder finder;
  bool parsed = nlohmann::json::sax_parse(bytes, &finder);
  // A failed parse gives empty text even when the member was already seen, for example with
  // trailing bytes after the object.
  if (!parsed || !finder.TopIsObject()) return {};
  return finder.locale;
}

}  // namespace kit::config
