// Tests of RETURN_IF_ERROR and ASSIGN_OR_RETURN.
#include "kit/base/error.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kit {
namespace {

// Records each evaluation, so a test can see that the macros evaluate their expression once.
class Source {
 public:
  Status Check(bool fail) {
    calls_.push_back("check");
    if (fail) return Errorf("check failed");
    return {};
  }
  Result<std::unique_ptr<std::string>> Make(bool fail, std::string text) {
    calls_.push_back("make " + text);
    if (fail) return Errorf("make " + text + " failed");
    return std::make_unique<std::string>(std::move(text));
  }
  Result<std::map<std::string, int>> Table(bool fail) {
    calls_.push_back("table");
    if (fail) return Errorf("table failed");
    return std::map<std::string, int>{{"a", 1}};
  }
  const std::vector<std::string>& calls() const { return calls_; }

 private:
  std::vector<std::string> calls_;
};

// Uses both macros the ways the code base does: a Status, a new variable of a move-only type, an
// existing variable, a const one, and an expression holding a comma.
Result<std::string> Combine(Source& source, int failing_step) {
  RETURN_IF_ERROR(source.Check(failing_step == 1));
  ASSIGN_OR_RETURN(std::unique_ptr<std::string> first, source.Make(failing_step == 2, "one"));
  std::unique_ptr<std::string> second;
  // Two uses on one line (as a caller's own macro would make them) get distinct temporaries.
  // clang-format off
  ASSIGN_OR_RETURN(second, source.Make(failing_step == 3, "two")); ASSIGN_OR_RETURN(auto third, source.Make(failing_step == 4, "three"));
  // clang-format on
  ASSIGN_OR_RETURN(const auto table, source.Table(failing_step == 5));
  RETURN_IF_ERROR(Result<std::pair<int, int>>(std::pair<int, int>(1, 2)));
  return *first + "," + *second + "," + *third + "," + std::to_string(table.at("a"));
}

TEST(ErrorMacrosTest, ReturnTheFirstErrorAndEvaluateEachExpressionOnce) {
  struct Case {
    const char* name;
    int failing_step;
    std::string error;  // empty: success
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"all succeed", 0, "", {"check", "make one", "make two", "make three", "table"}},
      {"status fails", 1, "check failed", {"check"}},
      {"new variable fails", 2, "make one failed", {"check", "make one"}},
      {"existing variable fails", 3, "make two failed", {"check", "make one", "make two"}},
      {"second use on the line fails", 4, "make three failed", {"check", "make one", "make two", "make three"}},
      {"const variable fails", 5, "table failed", {"check", "make one", "make two", "make three", "table"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Source source;
    Result<std::string> result = Combine(source, c.failing_step);
    EXPECT_EQ(source.calls(), c.calls);
    if (c.error.empty()) {
      ASSERT_TRUE(result.ok()) << result.error().Text();
      EXPECT_EQ(*result, "one,two,three,1");
    } else {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error().Text(), c.error);
    }
  }
}

// The error is passed on as it is (its kind too), not copied into a new text.
TEST(ErrorMacrosTest, PassTheErrorOnUnchanged) {
  class Refused : public PlainError {
   public:
    using PlainError::PlainError;
  };
  const Error refused = MakeError<Refused>("refused");
  const auto relay = [&]() -> Status {
    ASSIGN_OR_RETURN(int value, Result<int>(refused));
    return value > 0 ? Status() : Status(Errorf("unreachable"));
  };
  const Status status = relay();
  ASSERT_FALSE(status.ok());
  EXPECT_TRUE(status.error().Is<Refused>());
  EXPECT_EQ(status.error().Text(), "refused");
}

}  // namespace
}  // namespace kit
