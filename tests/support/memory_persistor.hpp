// A configuration persistor over bytes in memory that behaves like the disk one: a missing or empty
// file is created holding the record as it is, anything else is decoded. The bytes and the counts of
// loads and saves are kept in a State the test holds on to; a save can be told to fail. It needs no
// test framework, so the fuzz targets use it too.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "kit/base/error.hpp"
#include "kit/config/persistor.hpp"

namespace wd::testing {

class MemoryPersistor : public kit::config::Persistor {
 public:
  struct State {
    std::optional<std::string> content;  // nothing: no file
    std::atomic<int> loads{0};
    std::atomic<int> saves{0};
    std::string save_failure;  // when set, every save fails with this text
  };

  explicit MemoryPersistor(std::shared_ptr<State> state) : state_(std::move(state)) {}
  explicit MemoryPersistor(std::optional<std::string> content) : state_(std::make_shared<State>()) {
    state_->content = std::move(content);
  }

  bool Exists() const override { return state_->content.has_value(); }
  kit::Status Load(kit::config::DataInterface& data) override {
    ++state_->loads;
    if (!state_->content || state_->content->empty()) return Save(data);
    return data.Unmarshal(*state_->content);
  }
  kit::Status Save(const kit::config::DataInterface& data) override {
    ++state_->saves;
    if (!state_->save_failure.empty()) return kit::Errorf(state_->save_failure);
    ASSIGN_OR_RETURN(state_->content, data.Marshal());
    return {};
  }

  // The bytes as they are now.
  const std::optional<std::string>& bytes() const { return state_->content; }

 private:
  std::shared_ptr<State> state_;
};

}  // namespace wd::testing
