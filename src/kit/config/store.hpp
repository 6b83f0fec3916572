// The load-once, lock-guarded store behind the host and Cloud Foundry configuration records.
#pragma once

#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>

#include "kit/base/error.hpp"
#include "kit/config/file_lock.hpp"
#include "kit/config/persistor.hpp"

namespace kit::config {

// Receives every load or save failure of a store. It may throw (kit::ConfigFault) to unwind.
using ErrorHandler = std::function<void(const kit::Error&)>;

// Data is a record that is a DataInterface and also offers:
//   void PrepareTypedWrite();                      stamp its version member, rebuild `raw` from the fields
//   Result<std::string> MarshalRaw() const;        the file bytes of `raw`
//   void SetRawMember(const std::string&, const std::string&);   set one text member of `raw`
template <typename Data>
class Store {
 public:
  Store(std::unique_ptr<Persistor> persistor, Data initial, ErrorHandler on_error)
      : data_(std::move(initial)), persistor_(std::move(persistor)), on_error_(std::move(on_error)) {}

  // Return read(record) under the shared lock, loading the file first if this is the first use.
  template <typename F>
  auto Read(F&& read) {
    std::shared_lock lock(lock_);
    EnsureLoaded();
    return std::forward<F>(read)(static_cast<const Data&>(data_));
  }

  // Apply change to the typed record and write the typed record to the file. Members of the file
  // that the record does not know are dropped.
  template <typename F>
  void WriteTyped(F&& change) {
    std::unique_lock lock(lock_);
    EnsureLoaded();
    std::forward<F>(change)(data_);
    data_.PrepareTypedWrite();
    SaveLocked(data_);
  }

  // Apply change to the typed record, set the given text members of `raw`, and write `raw` back:
  // every member the file had at the first load survives. One call is one file write.
  template <typename F>
  void WriteRaw(F&& change, std::initializer_list<std::pair<std::string, std::string>> members) {
    std::unique_lock lock(lock_);
    EnsureLoaded();
    std::forward<F>(change)(data_);
    for (const auto& [key, value] : members) data_.SetRawMember(key, value);
    SaveLocked(RawView(data_));
  }

  // The change of a value that other processes may make too, in steps around the file as it is on
  // disk now. Failures of these steps also go to the error handler (which may throw).
  //
  // Take the lock between processes on the store's file, waiting at most wait. The lock does not
  // hold back this process's own reads and writes of the store.
  Result<FileLock> LockFile(std::chrono::milliseconds wait) {
    {
      std::shared_lock lock(lock_);
      EnsureLoaded();
    }
    Result<FileLock> taken = persistor_->Lock(wait);
    if (!taken && !taken.error().template Is<LockTimeoutError>() && on_error_) on_error_(taken.error());
    return taken;
  }

  // Return the record as the file holds it now; a missing or empty file reads as an empty record.
  Result<Data> ReadCurrent() {
    Result<std::optional<std::string>> bytes = persistor_->ReadCurrent();
    if (!bytes) return Report(bytes.error());
    return Decode(*bytes);
  }

  // Apply change to the in-memory record and set the given text members of `raw`, without writing.
  template <typename F>
  void Adopt(F&& change, std::initializer_list<std::pair<std::string, std::string>> members) {
    std::unique_lock lock(lock_);
    EnsureLoaded();
    std::forward<F>(change)(data_);
    for (const auto& [key, value] : members) data_.SetRawMember(key, value);
  }

  // Replace the file with `raw` of the record it holds now after merge(record) changed it; merge
  // returns false to leave the file alone. merge may run more than once when another writer
  // replaces the file meanwhile; its last run decides.
  template <typename F>
  Status UpdateRaw(F&& merge) {
    std::unique_lock lock(lock_);
    EnsureLoaded();
    if (load_error_) return Report(*load_error_);
    auto merged = [&](const std::optional<std::string>& current) -> Result<std::optional<std::string>> {
      ASSIGN_OR_RETURN(Data record, Decode(current, /*report=*/false));
      if (!merge(record)) return std::optional<std::string>();
      ASSIGN_OR_RETURN(std::string bytes, record.MarshalRaw());
      return std::optional<std::string>(std::move(bytes));
    };
    Status updated = persistor_->Update(merged);
    if (!updated) return Report(updated.error());
    return {};
  }

 private:
  // The raw member map as something a persistor can save.
  class RawView : public DataInterface {
   public:
    explicit RawView(const Data& data) : data_(data) {}
    Result<std::string> Marshal() const override { return data_.MarshalRaw(); }
    Status Unmarshal(std::string_view) override { return Errorf("raw view cannot be loaded"); }

   private:
    const Data& data_;
  };

  // Runs under either lock. Only the thread that performed the load reports its failure.
  void EnsureLoaded() {
    bool loaded_here = false;
    std::call_once(init_once_, [&] {
      loaded_here = true;
      Data before = data_;
      Status status = persistor_->Load(data_);
      if (!status) {
        data_ = std::move(before);
        load_error_ = status.error();
      }
    });
    if (loaded_here && load_error_ && on_error_) on_error_(*load_error_);
  }

  Error Report(const Error& error) {
    if (on_error_) on_error_(error);
    return error;
  }

  // Decode the file's bytes (nothing: an empty record) into a fresh record.
  Result<Data> Decode(const std::optional<std::string>& bytes, bool report = true) {
    Data record;
    if (!bytes) return record;
    if (Status decoded = record.Unmarshal(*bytes); !decoded) {
      Error error = Errorf("cannot load " + persistor_->Location() + ": " + decoded.error().Text());
      return report ? Report(error) : error;
    }
    return record;
  }

  void SaveLocked(const DataInterface& record) {
    // A file that could not be loaded (unreadable, or content that does not decode) is never
    // overwritten: the write reports the load failure again instead.
    if (load_error_) {
      if (on_error_) on_error_(*load_error_);
      return;
    }
    Status saved = persistor_->Save(record);
    if (!saved && on_error_) on_error_(saved.error());
  }

  std::shared_mutex lock_;
  std::once_flag init_once_;
  Data data_;
  std::optional<Error> load_error_;
  std::unique_ptr<Persistor> persistor_;
  ErrorHandler on_error_;
};

}  // namespace kit::config
