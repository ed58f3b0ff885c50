#pragma once

#include <optional>
#include <string>
#include <utility>

namespace quillet {

// An error returned as a value. Its message is a complete text that the
// caller may print as it stands. A fatal error must travel up unchanged to
// the driver, which prints it through the fatal log and exits with status 1;
// nobody on the way may replace or swallow it.
struct Error {
  enum class Kind { Failure, Fatal };

  Kind kind = Kind::Failure;
  std::string message;

  static Error Failure(std::string message) { return Error{Kind::Failure, std::move(message)}; }
  static Error Fatal(std::string message) { return Error{Kind::Fatal, std::move(message)}; }
  bool IsFatal() const { return kind == Kind::Fatal; }
};

// Absent on success.
using MaybeError = std::optional<Error>;

// A value or an error, never both.
template <class T>
class Result {
 public:
  Result(T value) : value_(std::move(value)) {}
  Result(Error error) : error_(std::move(error)) {}

  bool ok() const { return !error_.has_value(); }
  const T& value() const& { return *value_; }
  T& value() & { return *value_; }
  T&& value() && { return std::move(*value_); }
  const Error& error() const { return *error_; }

 private:
  std::optional<T> value_;
  std::optional<Error> error_;
};

}  // namespace quillet
