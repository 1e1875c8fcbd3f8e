// Errors as values. Decoders, parsers and platform services return a Result<T>: either a value or
// an Error with a code and a short static message ("bitmap too large"). Nothing in nubika throws
// across a module boundary; callers decide what a failure means to the user.
#pragma once

#include <cassert>
#include <utility>
#include <variant>

namespace nubika {

enum class ErrorCode {
  InvalidArgument,  // the caller passed something that cannot be meant (a negative size)
  TooLarge,         // a size beyond what the program accepts (pixel count, byte count, overflow)
  Truncated,        // the data ended before the structure it declares
  Malformed,        // the data contradicts its own format
  Unsupported,      // a valid variant of the format that nubika does not read
  NotFound,         // a file, key, face or window that does not exist
  IoError,          // the system refused a read or a write
  OutOfMemory,
};

struct Error {
  ErrorCode code;
  const char* message;  // static text, never freed; one short line
};

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : state_(std::in_place_index<1>, error) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    assert(ok() && "value() of a failed Result");
    return std::get<0>(state_);
  }
  const T& value() const& {
    assert(ok() && "value() of a failed Result");
    return std::get<0>(state_);
  }
  T&& value() && {
    assert(ok() && "value() of a failed Result");
    return std::get<0>(std::move(state_));
  }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const Error& error() const {
    assert(!ok() && "error() of a successful Result");
    return std::get<1>(state_);
  }

 private:
  std::variant<T, Error> state_;
};

// Result<void>: success or an Error.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : failed_(true), error_(error) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const Error& error() const {
    assert(failed_ && "error() of a successful Result");
    return error_;
  }

 private:
  bool failed_ = false;
  Error error_{ErrorCode::InvalidArgument, ""};
};

using Status = Result<void>;

}  // namespace nubika
