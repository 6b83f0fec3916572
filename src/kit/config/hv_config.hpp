// The host configuration record and its store.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "kit/config/persistor.hpp"
#include "kit/config/records.hpp"
#include "kit/config/store.hpp"

namespace kit::config {

// Text form of the kit's version, stamped as "SDKVersion" by every typed write of the host file.
inline constexpr std::string_view kSDKVersion = "0.3.0";

// The host configuration file. Fields are in the order in which a typed write emits them; each
// member's key is the field's name.
struct HVConfigData : DataInterface {
  std::string APIEndpoint;
  std::string ConsoleEndpoint;
  std::string CloudType;
  std::string CloudName;
  std::string Region;
  std::string RegionID;
  std::string IAMEndpoint;
  std::string IAMToken;
  std::string IAMRefreshToken;
  config::Account Account;
  config::ResourceGroup ResourceGroup;
  bool ZURMTargeted = false;
  std::string ZURMEnvID;
  std::optional<std::vector<PluginRepo>> PluginRepos;  // absent is written as null
  bool SSLDisabled = false;
  std::string Locale;
  std::string Trace;
  std::string ColorEnabled;
  std::int64_t HTTPTimeout = 0;
  std::string CLIInfoEndpoint;
  bool CheckCLIVersionDisabled = false;
  bool UsageStatsDisabled = false;
  std::string SDKVersion;
  std::int64_t UpdateCheckInterval = 0;         // nanoseconds
  std::int64_t UpdateRetryCheckInterval = 0;    // nanoseconds
  std::int64_t UpdateNotificationInterval = 0;  // nanoseconds

  // Every member of the file as last read or written, unknown ones included; shared between copies
  // of the record and replaced, never changed in place. Empty: no member.
  std::shared_ptr<const nlohmann::json> raw;

  // The typed fields as indented JSON.
  Result<std::string> Marshal() const override;
  // Decode the typed fields (keys matched without regard to letter case), then `raw`.
  Status Unmarshal(std::string_view bytes) override;

  void PrepareTypedWrite();
  Result<std::string> MarshalRaw() const;
  void SetRawMember(const std::string& key, const std::string& value);
};

// An access token text ("IAMToken", with its type word) and its refresh token ("IAMRefreshToken").
struct IAMTokenPair {
  std::string token;
  std::string refresh_token;
};

// Exchanges a refresh token for a new pair at the token service.
using IAMTokenExchange = std::function<Result<IAMTokenPair>(const std::string& refresh_token)>;

// The host store: one record, loaded once on first use, guarded by a reader-writer lock.
class hvConfig {  // NOLINT(readability-identifier-naming): the store's established name
 public:
  hvConfig(std::unique_ptr<Persistor> persistor, ErrorHandler on_error)
      : store_(std::move(persistor), HVConfigData{}, std::move(on_error)) {}

  template <typename F>
  auto Read(F&& read) {
    return store_.Read(std::forward<F>(read));
  }
  template <typename F>
  void WriteTyped(F&& change) {
    store_.WriteTyped(std::forward<F>(change));
  }
  void SetIAMToken(std::string_view token);
  void SetIAMRefreshToken(std::string_view token);
  // Store both tokens with a single file write.
  void SetIAMTokens(std::string_view token, std::string_view refresh_token);

  // Replace the access token `rejected`, which the service refused, and return the token to retry
  // with; see ReadWriter::RefreshIAMTokens.
  Result<std::string> RefreshIAMTokens(std::string_view rejected, std::chrono::milliseconds wait,
                                       const IAMTokenExchange& exchange);

 private:
  Store<HVConfigData> store_;
};

}  // namespace kit::config
