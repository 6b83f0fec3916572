// Fuzzes the configuration files the plug-in reads: the host file and the Cloud Foundry file
// through the repository, the plug-in's own store, and the start-up scan for "Locale".
//
// Input: one byte choosing the file, then the file's bytes up to a NUL, then a NUL-separated text
// used as a value to write. The stores are fed from memory; only the "Locale" scan reads a file,
// one per process.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz_support.hpp"
#include "kit/base/config_fault.hpp"
#include "kit/base/environment.hpp"
#include "kit/base/utf8.hpp"
#include "kit/config/env.hpp"
#include "kit/config/locale_setting.hpp"
#include "kit/config/plugin_config.hpp"
#include "kit/config/repository.hpp"
#include "support/memory_persistor.hpp"

namespace wd::fuzz {
namespace {

using testing::MemoryPersistor;

struct Repository {
  MemoryPersistor* cf;
  MemoryPersistor* hv;
  std::unique_ptr<kit::config::ReadWriter> config;
};

// The repository as the plug-in context makes it: a load or save failure raises a ConfigFault.
Repository Open(std::optional<std::string> cf_bytes, std::optional<std::string> hv_bytes) {
  auto cf = std::make_unique<MemoryPersistor>(std::move(cf_bytes));
  auto hv = std::make_unique<MemoryPersistor>(std::move(hv_bytes));
  Repository repo{cf.get(), hv.get(), nullptr};
  repo.config = kit::config::NewCoreConfigFromPersistor(std::move(cf), std::move(hv), [](const kit::Error& error) {
    throw kit::ConfigFault(error.Text());
  });
  return repo;
}

// Read every setting of the host file.
void ReadHost(kit::config::ReadWriter& c) {
  (void)c.APIEndpoint();
  (void)c.ZURMEnvID();
  (void)c.CLIInfoEndpoint();
  (void)c.CheckCLIVersionDisabled();
  (void)c.CloudName();
  (void)c.CloudType();
  (void)c.ColorEnabled();
  (void)c.ConsoleEndpoint();
  (void)c.CurrentAccount();
  (void)c.CurrentRegion();
  (void)c.CurrentResourceGroup();
  (void)c.HTTPTimeout();
  (void)c.HasAPIEndpoint();
  (void)c.HasTargetedAccount();
  (void)c.HasTargetedCF();
  (void)c.HasTargetedZURM();
  (void)c.HasTargetedPublicCF();
  (void)c.HasTargetedRegion();
  (void)c.HasTargetedResourceGroup();
  (void)c.IAMEndpoint();
  (void)c.IAMID();
  (void)c.IAMRefreshToken();
  (void)c.IAMToken();
  (void)c.IMSAccountID();
  (void)c.IsLoggedIn();
  (void)c.IsLoggedInWithServiceID();
  (void)c.IsSSLDisabled();
  (void)c.Locale();
  (void)c.PluginRepo("CF");
  (void)c.PluginRepos();
  (void)c.SDKVersion();
  (void)c.Trace();
  (void)c.UpdateCheckInterval();
  (void)c.UpdateNotificationInterval();
  (void)c.UpdateRetryCheckInterval();
  (void)c.UsageStatsDisabled();
  (void)c.UserDisplayText();
  (void)c.UserEmail();
}

// Read every setting of the Cloud Foundry file.
void ReadCF(kit::config::CFReadWriter& c) {
  (void)c.APIEndpoint();
  (void)c.APIVersion();
  (void)c.AsyncTimeout();
  (void)c.AuthenticationEndpoint();
  (void)c.ColorEnabled();
  (void)c.CurrentOrganization();
  (void)c.CurrentSpace();
  (void)c.DopplerEndpoint();
  (void)c.HasAPIEndpoint();
  (void)c.HasTargetedOrganization();
  (void)c.HasTargetedSpace();
  (void)c.IsLoggedIn();
  (void)c.IsSSLDisabled();
  (void)c.Locale();
  (void)c.LoggregatorEndpoint();
  (void)c.MinCFCLIVersion();
  (void)c.MinRecommendedCFCLIVersion();
  (void)c.PluginRepos();
  (void)c.RoutingAPIEndpoint();
  (void)c.SSHOAuthClient();
  (void)c.Trace();
  (void)c.UAAEndpoint();
  (void)c.UAAOAuthClient();
  (void)c.UAAOAuthClientSecret();
  (void)c.UAARefreshToken();
  (void)c.UAAToken();
  (void)c.UserEmail();
  (void)c.UserGUID();
  (void)c.Username();
}

// Read the host file (and, through it, the Cloud Foundry file), write a token pair (every member
// kept) and a typed setting, then check that what was written loads again.
void HostFile(std::optional<std::string> cf_bytes, std::optional<std::string> hv_bytes, std::string_view value) {
  Repository repo = Open(cf_bytes, hv_bytes);
  try {
    ReadHost(*repo.config);
    ReadCF(repo.config->CFConfig());
  } catch (const kit::ConfigFault&) {
    return;  // a file that does not load is reported, and never written
  }
  const std::string text(value);
  try {
    repo.config->SetIAMTokens(text, "refresh-" + text);
    Check(repo.config->IAMToken() == text, "the stored token does not read back");
    repo.config->SetLocale(text);
    Check(repo.config->Locale() == text, "the stored locale does not read back");
    repo.config->CFConfig().SetUAATokens(text, text);
    Check(repo.config->CFConfig().UAAToken() == text, "the stored UAA token does not read back");
  } catch (const kit::ConfigFault&) {
    Fail("a write to a file that loaded failed");
  }
  Repository again = Open(repo.cf->bytes(), repo.hv->bytes());
  try {
    ReadHost(*again.config);
    ReadCF(again.config->CFConfig());
    // Files are written as UTF-8: a byte that is not part of it comes back as U+FFFD.
    if (kit::ReplaceInvalidUtf8(text) == text) {
      Check(again.config->IAMToken() == text, "the written token does not load back");
      Check(again.config->Locale() == text, "the written locale does not load back");
    }
  } catch (const kit::ConfigFault&) {
    Fail("a file the repository wrote does not load");
  }
}

// The plug-in's store: read each member with every getter, then store a value and read it back.
void PluginFile(std::string bytes, std::string_view value) {
  // The getters are called with every top-level member name of the file, and with the value.
  std::vector<std::string> keys = {std::string(value), "missing"};
  const nlohmann::json doc = nlohmann::json::parse(bytes, nullptr, /*allow_exceptions=*/false);
  if (doc.is_object()) {
    for (auto it = doc.begin(); it != doc.end() && keys.size() < 16; ++it) keys.push_back(it.key());
  }
  std::unique_ptr<kit::config::PluginConfig> store =
      kit::config::NewPluginConfig(std::make_unique<MemoryPersistor>(std::move(bytes)));
  try {
    for (const std::string& key : keys) {
      (void)store->Exists(key);
      (void)store->Get(key);
      (void)store->GetBool(key);
      (void)store->GetBoolWithDefault(key, true);
      (void)store->GetFloat(key);
      (void)store->GetFloatSlice(key);
      (void)store->GetFloatWithDefault(key, 1.5);
      (void)store->GetInt(key);
      (void)store->GetIntSlice(key);
      (void)store->GetIntWithDefault(key, 7);
      (void)store->GetString(key);
      (void)store->GetStringMap(key);
      (void)store->GetStringMapString(key);
      (void)store->GetStringSlice(key);
      (void)store->GetStringWithDefault(key, "d");
      (void)store->GetWithDefault(key, nullptr);
    }
  } catch (const kit::ConfigFault&) {
    return;  // a file that does not load
  }
  const std::string key(value);
  Check(store->Set(key, key).ok(), "a value could not be stored");
  kit::config::Converted<std::string> stored = store->GetString(key);
  Check(stored.ok() && stored.value == key, "a stored value does not read back");
  Check(store->Erase(key).ok(), "a value could not be erased");
  Check(!store->Exists(key), "an erased value is still there");
}

// The start-up scan of the host file for "Locale", from a file in the scratch directory.
void LocaleScan(std::string_view bytes) {
  static const kit::MapEnvironment env{{{"NORVCLOUD_CONFIG_HOME", ScratchDir()}, {"HOME", ScratchDir()}}};
  static const std::string path = kit::config::ConfigFilePath(env);
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  (void)kit::config::ReadLocaleSetting(env);
}

}  // namespace
}  // namespace wd::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  wd::fuzz::Input in(data, size);
  const uint8_t mode = in.Byte();
  const std::string_view file = in.Text();
  const std::string_view value = in.Text();
  switch (mode % 5) {
    case 0: wd::fuzz::HostFile(std::nullopt, std::string(file), value); break;
    case 1: wd::fuzz::HostFile(std::string(file), std::string("{}"), value); break;
    case 2: wd::fuzz::HostFile(std::string(file), std::string(file), value); break;
    case 3: wd::fuzz::PluginFile(std::string(file), value); break;
    default: wd::fuzz::LocaleScan(file); break;
  }
  return 0;
}
