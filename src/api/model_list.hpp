// The list member of the service records.
#pragma once

#include <utility>
#include <vector>

namespace wd::api {

// A list member that also remembers whether the document had it: an absent list is written as null
// and fails a "required" rule, a present empty one is written as [] and passes.
template <typename T>
class ModelList : public std::vector<T> {
 public:
  using std::vector<T>::vector;
  ModelList() = default;
  ModelList(std::vector<T> items) : std::vector<T>(std::move(items)), present_(true) {}  // NOLINT: implicit

  bool Present() const { return present_ || !this->empty(); }
  void SetPresent(bool present) { present_ = present; }

  bool operator==(const ModelList& other) const {
    return Present() == other.Present() &&
           static_cast<const std::vector<T>&>(*this) == static_cast<const std::vector<T>&>(other);
  }

 private:
  bool present_ = false;
};

}  // namespace wd::api
