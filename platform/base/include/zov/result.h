#pragma once
// Expected failures as values: a `Result<T>` holds either the value or an
// error code with the text the user sees. `Status` is `Result<void>`.

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace zov {

struct Error {
  int code = -1;        // service or local error code; never 0
  std::string message;  // user-facing text, values already formatted in
};

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}      // NOLINT: implicit by design
  Result(Error error) : state_(std::move(error)) {}  // NOLINT

  static Result Fail(int code, std::string message) { return Result(Error{code, std::move(message)}); }

  bool ok() const { return std::holds_alternative<T>(state_); }
  explicit operator bool() const { return ok(); }

  // Programmer error to read the value of a failed result.
  T& value() & {
    assert(ok());
    return std::get<T>(state_);
  }
  const T& value() const& {
    assert(ok());
    return std::get<T>(state_);
  }
  T&& value() && {
    assert(ok());
    return std::get<T>(std::move(state_));
  }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  T value_or(T fallback) const { return ok() ? std::get<T>(state_) : std::move(fallback); }

  const Error& error() const {
    assert(!ok());
    return std::get<Error>(state_);
  }
  int code() const { return ok() ? 0 : error().code; }
  const std::string& message() const {
    static const std::string kEmpty;
    return ok() ? kEmpty : error().message;
  }

 private:
  std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)), failed_(true) {}  // NOLINT

  static Result Ok() { return Result(); }
  static Result Fail(int code, std::string message) { return Result(Error{code, std::move(message)}); }

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const Error& error() const {
    assert(failed_);
    return error_;
  }
  int code() const { return failed_ ? error_.code : 0; }
  const std::string& message() const { return error_.message; }

 private:
  Error error_;
  bool failed_ = false;
};

using Status = Result<void>;

}  // namespace zov
