// The plug-in context and its creation.
#include "kit/plugin/context.hpp"

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "kit/base/config_fault.hpp"
#include "kit/config/env.hpp"
#include "kit/config/persistor.hpp"
#include "kit/platform/files.hpp"
#include "kit/plugin/metadata.hpp"

namespace kit::plugin {

// The build fails when kKitVersion and config::kSDKVersion drift apart, so both must be raised
// together.
static_assert(kKitVersion.Major == 0 && kKitVersion.Minor == 3 && kKitVersion.Build == 0 &&
                  config::kSDKVersion == "0.3.0",
              "the version stamped into the host file must be the kit's version");

namespace {

// The version from which the host file's own "APIEndpoint" is trusted; files written by older kits
// kept the endpoint only in the Cloud Foundry file.
constexpr std::string_view kFirstVersionWithAPIEndpoint = "0.1.1";

// Always yields at least one part: empty text gives one empty part, and "1..2" gives "1", "", "2".
std::vector<std::string_view> SplitDots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = text.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, dot - start));
    start = dot + 1;
  }
}

// Read a part as a signed decimal integer; anything else counts as 0.
std::int64_t PartNumber(std::string_view part) {
  std::string_view digits = part;
  // from_chars rejects a leading '+', so one is stripped here; "+2" reads as 2, while "++2" or a
  // lone "+" reads as 0.
  if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
  if (digits.empty() || digits[0] == '+') return 0;
  std::int64_t number = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // Overflow, a leading space or trailing text all read as 0: "99999999999999999999" and " 1" both
  // give 0, while "-1" stays -1.
  if (ec != std::errc() || end != digits.data() + digits.size()) return 0;
  return number;
}

Error NoRefresher() { return Errorf("token refresh is not available"); }

}  // namespace

int compareVersion(std::string_view a, std::string_view b) {
  std::vector<std::string_view> left = SplitDots(a);
  std::vector<std::string_view> right = SplitDots(b);
  std::size_t places = std::max(left.size(), right.size());
  for (std::size_t i = 0; i < places; ++i) {
    std::int64_t x = i < left.size() ? PartNumber(left[i]) : 0;
    std::int64_t y = i < right.size() ? PartNumber(right[i]) : 0;
    // The first differing part decides, compared as numbers: "1.10" against "1.9" compares 10 with
    // 9 and returns 1.
    if (x > y) return 1;
    if (x < y) return -1;
  }
  return 0;
}

Result<std::string> cfContext::RefreshUAAToken() {
  if (!refresher_) return NoRefresher();
  // The refresher gets this sub-context, not the whole plug-in context.
  return refresher_(*this);
}

// cf_config_ is built from read_writer_, and members initialise in declaration order, so
// read_writer_ must stay declared before it in the class.
pluginContext::pluginContext(std::unique_ptr<config::ReadWriter> repository,
                             std::unique_ptr<config::PluginConfig> plugin_config, std::string plugin_path,
                             const Environment& env, TokenRefresher refresher, UAATokenRefresher uaa_refresher)
    : read_writer_(std::move(repository)),
      cf_config_(read_writer_->CFConfig(), std::move(uaa_refresher)),
      plugin_config_(std::move(plugin_config)),
      plugin_path_(std::move(plugin_path)),
      env_(env),
      refresher_(std::move(refresher)) {}

std::string pluginContext::APIEndpoint() {
  // An empty or missing stamp splits to a single part 0 and compares below, as does "0.x.5", read
  // as 0.0.5; those take the endpoint from the Cloud Foundry store.
  if (compareVersion(read_writer_->SDKVersion(), kFirstVersionWithAPIEndpoint) >= 0) {
    return read_writer_->APIEndpoint();
  }
  return read_writer_->CFConfig().APIEndpoint();
}

// Unlike Trace and ColorEnabled, the CLI name has no host-file fallback.
std::string pluginContext::CLIName() { return config::EnvCLIName.Get(env_); }

std::string pluginContext::ColorEnabled() {
  std::string value = config::EnvColor.Get(env_);
  // An empty environment value, whether set or not, defers to the host file.
  return value.empty() ? read_writer_->ColorEnabled() : value;
}

std::string pluginContext::CommandNamespace() { return config::EnvPluginNamespace.Get(env_); }

Result<std::string> pluginContext::RefreshIAMToken() {
  if (!refresher_) return NoRefresher();
  // The refresher gets the whole context, from which it may reach Repository() to store the new
  // pair.
  return refresher_(*this);
}

std::string pluginContext::Trace() {
  std::string value = config::EnvTrace.Get(env_);
  return value.empty() ? read_writer_->Trace() : value;
}

std::unique_ptr<pluginContext> InitPluginContext(std::string_view plugin_name, const Environment& env,
                                                 TokenRefresher refresher, UAATokenRefresher uaa_refresher) {
  auto repository = config::NewCoreConfig(
      env, [](const Error& error) { throw ConfigFault("configuration error: " + error.Text()); });
  return createPluginContext(config::PluginDir(env, plugin_name), std::move(repository), env, std::move(refresher),
                             std::move(uaa_refresher));
}

std::unique_ptr<pluginContext> createPluginContext(std::string plugin_path,
                                                   std::unique_ptr<config::ReadWriter> repository,
                                                   const Environment& env, TokenRefresher refresher,
                                                   UAATokenRefresher uaa_refresher) {
  // Joining through filesystem paths puts in the system's separator before the result is converted
  // back to UTF-8.
  std::string store_path =
      platform::Utf8FromPath(platform::PathFromUtf8(plugin_path) / platform::PathFromUtf8("config.json"));
  // The persistor gets only the path, and the file is not touched here.
  auto plugin_config = config::NewPluginConfig(std::make_unique<config::DiskPersistor>(store_path));
  return std::make_unique<pluginContext>(std::move(repository), std::move(plugin_config), std::move(plugin_path), env,
                                         std::move(refresher), std::move(uaa_refresher));
}

}  // namespace kit::plugin
