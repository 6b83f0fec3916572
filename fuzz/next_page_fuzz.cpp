// Fuzzes the reading of the next-page token from a page link.
//
// Input: the link text.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "cli/helpers.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::optional<std::string> href(std::string(reinterpret_cast<const char*>(data), size));
  const std::string start = wd::cli::GetNext(href);
  wd::fuzz::Check(start.empty() || href->find("start") != std::string::npos || href->find('%') != std::string::npos,
                  "a start token from a link that names none");
  return 0;
}
