// The process environment as an injectable value.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kit {

// Reads (and, rarely, writes) environment variables. A variable set to the empty text reads as unset.
class Environment {
 public:
  virtual ~Environment() = default;
  // Return the variable's value, or empty text when it is unset.
  virtual std::string Get(std::string_view name) const = 0;
  // Return false when the variable could not be set.
  virtual bool Set(std::string_view name, std::string_view value) = 0;
};

// The real process environment (kit/platform reads it, as UTF-8 on every system).
class RealEnvironment : public Environment {
 public:
  std::string Get(std::string_view name) const override;
  bool Set(std::string_view name, std::string_view value) override;
};

// An environment held in a map, for tests and for hermetic runs.
class MapEnvironment : public Environment {
 public:
  MapEnvironment() = default;
  explicit MapEnvironment(std::map<std::string, std::string, std::less<>> vars) : vars_(std::move(vars)) {}
  std::string Get(std::string_view name) const override;
  bool Set(std::string_view name, std::string_view value) override;

 private:
  std::map<std::string, std::string, std::less<>> vars_;
};

}  // namespace kit
