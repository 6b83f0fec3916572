// A body sink for download tests: it records the statuses it is offered and the body it receives,
// and can refuse the body or fail while writing it.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "kit/rest/transport.hpp"

namespace wd::testing {

class RecordingSink : public kit::rest::BodySink {
 public:
  // Accept only answers of this status; without one, every answer.
  explicit RecordingSink(std::optional<int> wanted_status = std::nullopt) : wanted_status_(wanted_status) {}

  // An accepted answer starts the body over, as a file that is written again from its start.
  bool Accept(int status) override {
    offered.push_back(status);
    if (wanted_status_ && status != *wanted_status_) return false;
    written.clear();
    return true;
  }
  bool Write(std::string_view chunk) override {
    if (throws) throw std::runtime_error("disk full");
    if (refuse) return false;
    written += chunk;
    ++writes;
    return true;
  }

  std::vector<int> offered;  // every status offered, in order
  std::string written;       // the body of the last accepted answer
  int writes = 0;            // how many pieces were written
  bool refuse = false;       // refuse every piece, which stops the transfer
  bool throws = false;       // throw from every write, as a full disk would in a careless sink

 private:
  std::optional<int> wanted_status_;
};

}  // namespace wd::testing
