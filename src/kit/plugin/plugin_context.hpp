// The plug-in's view of the host CLI's state.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "kit/base/error.hpp"
#include "kit/config/records.hpp"

namespace kit::config {
class PluginConfig;
}

namespace kit::plugin {

// The Cloud Foundry side of the host's state. The plug-in itself does not use it.
class CFContext {
 public:
  virtual ~CFContext() = default;
  virtual std::string APIEndpoint() = 0;
  virtual std::string APIVersion() = 0;
  virtual std::string CurrentOrganizationGUID() = 0;
  virtual std::string CurrentOrganizationName() = 0;
  virtual std::string CurrentSpaceGUID() = 0;
  virtual std::string CurrentSpaceName() = 0;
  virtual std::string DopplerEndpoint() = 0;
  virtual bool HasAPIEndpoint() = 0;
  virtual bool HasTargetedOrganization() = 0;
  virtual bool HasTargetedSpace() = 0;
  virtual bool IsLoggedIn() = 0;
  virtual Result<std::string> RefreshUAAToken() = 0;
  virtual std::string UAAEndpoint() = 0;
  virtual std::string UAARefreshToken() = 0;
  virtual std::string UAAToken() = 0;
  virtual std::string UserEmail() = 0;
  virtual std::string UserGUID() = 0;
  virtual std::string Username() = 0;
};

// Host state as the plug-in reads it. Readers may raise kit::ConfigFault when the host
// configuration cannot be loaded.
class PluginContext {
 public:
  virtual ~PluginContext() = default;
  virtual std::string APIEndpoint() = 0;
  virtual CFContext& CF() = 0;
  virtual std::string ZURMEnvID() = 0;
  virtual std::string CLIName() = 0;
  virtual std::string CloudName() = 0;
  virtual std::string CloudType() = 0;
  virtual std::string ColorEnabled() = 0;
  virtual std::string CommandNamespace() = 0;
  virtual std::string ConsoleEndpoint() = 0;
  virtual config::Account CurrentAccount() = 0;
  virtual config::Region CurrentRegion() = 0;
  virtual config::ResourceGroup CurrentResourceGroup() = 0;
  virtual int64_t HTTPTimeout() = 0;
  virtual bool HasAPIEndpoint() = 0;
  virtual bool HasTargetedAccount() = 0;
  virtual bool HasTargetedCF() = 0;
  virtual bool HasTargetedZURM() = 0;
  virtual bool HasTargetedPublicCF() = 0;
  virtual bool HasTargetedRegion() = 0;
  virtual bool HasTargetedResourceGroup() = 0;
  virtual std::string IAMEndpoint() = 0;
  virtual std::string IAMRefreshToken() = 0;
  virtual std::string IAMToken() = 0;
  virtual std::string IMSAccountID() = 0;
  virtual bool IsLoggedIn() = 0;
  virtual bool IsLoggedInWithServiceID() = 0;
  virtual bool IsSSLDisabled() = 0;
  virtual std::string Locale() = 0;
  virtual config::PluginConfig& PluginConfig() = 0;
  virtual std::string PluginDirectory() = 0;
  // Exchange the stored refresh token for a new pair, store both, return the new token text.
  virtual Result<std::string> RefreshIAMToken() = 0;
  virtual std::string Trace() = 0;
  virtual std::string UserEmail() = 0;
  virtual bool VersionCheckEnabled() = 0;
};

// Exchanges the stored refresh token for a new pair, stores both through the context's repository
// and returns the new token text. Supplied by the token-refresh layer.
using TokenRefresher = std::function<Result<std::string>(PluginContext&)>;
// The Cloud Foundry twin, storing through the sub-context's store.
using UAATokenRefresher = std::function<Result<std::string>(CFContext&)>;

}  // namespace kit::plugin
