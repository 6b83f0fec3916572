// Error values shared by every layer: a small polymorphic error and Result<T>.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <optional>
#include <variant>

namespace kit {

// One kind of failure. Kinds are types so that callers can branch on them with Error::As<Kind>().
class ErrorDetail {
 public:
  virtual ~ErrorDetail() = default;
  // Return the error's text as the user sees it.
  virtual std::string Text() const = 0;
};

// A failure with no further structure than its text.
class PlainError : public ErrorDetail {
 public:
  explicit PlainError(std::string text) : text_(std::move(text)) {}
  std::string Text() const override { return text_; }

 private:
  std::string text_;
};

// A shared, immutable error value. Copies are cheap and refer to the same detail.
class Error {
 public:
  explicit Error(std::shared_ptr<const ErrorDetail> detail) : detail_(std::move(detail)) {}

  std::string Text() const { return detail_->Text(); }

  // Return the detail as Kind when it is one, else nullptr.
  template <typename Kind>
  const Kind* As() const {
    return dynamic_cast<const Kind*>(detail_.get());
  }
  template <typename Kind>
  bool Is() const {
    return As<Kind>() != nullptr;
  }

 private:
  std::shared_ptr<const ErrorDetail> detail_;
};

// Make an Error holding a new Kind built from args.
template <typename Kind, typename... Args>
Error MakeError(Args&&... args) {
  return Error(std::make_shared<const Kind>(std::forward<Args>(args)...));
}

inline Error Errorf(std::string text) { return MakeError<PlainError>(std::move(text)); }

// A value or an error, shaped like std::expected.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const Error& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, Error> state_;
};

// Success carries nothing; failure carries an Error.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)) {}  // NOLINT: implicit by design

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return *error_; }

 private:
  std::optional<Error> error_;
};

using Status = Result<void>;

}  // namespace kit

// Error plumbing in one line each, for functions that return a Result or a Status.
//
//   RETURN_IF_ERROR(expr);          evaluates expr (any Result); on error, returns that error.
//   ASSIGN_OR_RETURN(lhs, expr);    evaluates expr (a Result<T>); on error, returns that error,
//                                   else moves the value into lhs ("auto name", "T name" or an
//                                   existing variable). lhs must hold no unparenthesised comma.
//
// Each use names its temporary after the line and a counter, so uses never see one another's.
#define KIT_ERROR_CONCAT_INNER(a, b) a##b
#define KIT_ERROR_CONCAT(a, b) KIT_ERROR_CONCAT_INNER(a, b)
#define KIT_ERROR_TEMPORARY(stem) KIT_ERROR_CONCAT(KIT_ERROR_CONCAT(stem, __LINE__), KIT_ERROR_CONCAT(_, __COUNTER__))

#define RETURN_IF_ERROR(...) KIT_RETURN_IF_ERROR_IMPL(KIT_ERROR_TEMPORARY(kit_status_), __VA_ARGS__)
#define KIT_RETURN_IF_ERROR_IMPL(status, ...)          \
  do {                                                 \
    if (auto&& status = (__VA_ARGS__); !status.ok()) { \
      return status.error();                           \
    }                                                  \
  } while (false)

#define ASSIGN_OR_RETURN(lhs, ...) KIT_ASSIGN_OR_RETURN_IMPL(KIT_ERROR_TEMPORARY(kit_result_), lhs, __VA_ARGS__)
#define KIT_ASSIGN_OR_RETURN_IMPL(result, lhs, ...) \
  auto result = (__VA_ARGS__);                      \
  if (!result.ok()) return result.error();          \
  lhs = std::move(result).value()
