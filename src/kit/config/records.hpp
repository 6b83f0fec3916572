// Value records handed out by the host configuration readers.
#pragma once

#include <string>

namespace kit::config {

// Defaulted equality compares every field; the repository counts an account as targeted when GUID
// alone is non-empty.
struct Account {
  std::string GUID;
  std::string Name;
  std::string Owner;
  bool operator==(const Account&) const = default;
};

// The repository fills MCCPID from the stored RegionID and Name from the stored Region.
struct Region {
  std::string MCCPID;
  std::string Name;
  bool operator==(const Region&) const = default;
};

// The repository counts a group as targeted only when GUID and Name are both non-empty.
struct ResourceGroup {
  std::string GUID;
  std::string Name;
  std::string State;
  bool Default = false;
  std::string QuotaID;
  bool operator==(const ResourceGroup&) const = default;
};

// Lookups by Name ignore letter case.
struct PluginRepo {
  std::string Name;
  std::string URL;
  bool operator==(const PluginRepo&) const = default;
};

}  // namespace kit::config
