// The result of a device operation that can fail with a reason: a value, or a
// sentence saying what failed and on what.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace corv {

struct Error {
  std::string message;
};

template <typename T>
class Result {
 public:
  Result(T value) : value(std::move(value)) {}
  Result(Error error) : error(std::move(error.message)) {}

  bool Ok() const { return value.has_value(); }
  explicit operator bool() const { return Ok(); }
  T& Value() { return *value; }
  const T& Value() const { return *value; }
  T& operator*() { return *value; }
  const T& operator*() const { return *value; }
  T* operator->() { return &*value; }
  const T* operator->() const { return &*value; }
  const std::string& ErrorMessage() const { return error; }

 private:
  std::optional<T> value;
  std::string error;
};

// A result without a value: success, or the reason of the failure.
template <>
class Result<void> {
 public:
  Result() = default;
  Result(Error error) : failed(true), error(std::move(error.message)) {}

  bool Ok() const { return !failed; }
  explicit operator bool() const { return Ok(); }
  const std::string& ErrorMessage() const { return error; }

 private:
  bool failed = false;
  std::string error;
};

}  // namespace corv
