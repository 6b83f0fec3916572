// The named formats and the pattern matcher behind the records' validation.
#include "api/validation.hpp"

#include <memory>
#include <mutex>

#include <re2/re2.h>

#include "api/datetime.hpp"

namespace wd::api {

const Formats& DefaultFormats() {
  static const Formats formats = [] {
    Formats f;
    f.Add("date-time", [](std::string_view text) { return !text.empty() && DateTime::Parse(text).ok(); });
    f.Add("uuid", [](std::string_view text) {
      return MatchesPattern(text, "(?i)^[0-9a-f]{8}-?[0-9a-f]{4}-?[0-9a-f]{4}-?[0-9a-f]{4}-?[0-9a-f]{12}$");
    });
    return f;
  }();
  return formats;
}

bool MatchesPattern(std::string_view text, const std::string& pattern) {
  // Patterns are compiled once per process and kept; the records use only a handful.
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<RE2>, std::less<>> compiled;
  const RE2* re;
  {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = compiled.find(pattern);
    if (it == compiled.end()) {
      RE2::Options options;
      options.set_log_errors(false);
      it = compiled.emplace(pattern, std::make_unique<RE2>(pattern, options)).first;
    }
    re = it->second.get();
  }
  return re->ok() && RE2::PartialMatch(text, *re);
}

}  // namespace wd::api
