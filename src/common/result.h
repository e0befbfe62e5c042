// Errors are values: a Result holds either the value or the error (by default an Error: a kind that code
// decides on, and the message sentence the user reads).
#pragma once

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace tw {

// What went wrong, as far as a caller acts on it. Most failures only need to be shown, so kGeneral is
// the kind of a bare message; give a kind where somebody decides on it.
enum class ErrorKind {
  kGeneral,
  kCancelled,        // the work was stopped on request, or superseded by a newer request
  kNotFound,         // the thing named (a file, a document handle, a key) does not exist
  kInvalidArgument,  // the caller's input cannot be used as given
  kInvalidPattern,   // a search pattern the user typed does not compile
  kIo,               // the file system or a device refused or failed
  kTaskFailed,       // blocking work could not be joined; `cause` is its own words
};

// The kind's name where it leaves the process ("cancelled", "not-found", ...).
inline std::string_view error_kind_name(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::kGeneral: return "general";
    case ErrorKind::kCancelled: return "cancelled";
    case ErrorKind::kNotFound: return "not-found";
    case ErrorKind::kInvalidArgument: return "invalid-argument";
    case ErrorKind::kInvalidPattern: return "invalid-pattern";
    case ErrorKind::kIo: return "io";
    case ErrorKind::kTaskFailed: return "task-failed";
  }
  return "general";
}

struct Error {
  // Implicit, so that fail("...") and a plain message keep meaning "a general error with this text".
  Error(std::string text) : message(std::move(text)) {}
  Error(const char* text) : message(text) {}
  Error(ErrorKind k, std::string text) : kind(k), message(std::move(text)) {}

  // "Failed to join <task>: <cause>", with the cause kept apart for callers that word the failure their way.
  static Error task_failed(std::string_view task, std::string cause) {
    Error e(ErrorKind::kTaskFailed, "Failed to join " + std::string(task) + ": " + cause);
    e.cause = std::move(cause);
    return e;
  }

  bool is(ErrorKind k) const { return kind == k; }

  ErrorKind kind = ErrorKind::kGeneral;
  std::string message;
  std::string cause;  // set for kTaskFailed only
};

template <class E>
struct Err {
  E error;
};

// fail("message") is a general error; fail(other.error()) passes an error on with its kind;
// fail(ErrorKind::kNotFound, "message") gives one.
inline Err<Error> fail(Error error) { return {std::move(error)}; }
inline Err<Error> fail(ErrorKind kind, std::string message) { return {Error(kind, std::move(message))}; }

template <class T, class E = Error>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  template <class U>
    requires std::is_constructible_v<E, U&&>
  Result(Err<U> e) : v_(std::in_place_index<1>, E(std::move(e.error))) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }

  const E& error() const& { return std::get<1>(v_); }
  E&& error() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, E> v_;
};

// Result<void>: success carries nothing.
struct Unit {};

template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() : v_(std::in_place_index<0>, Unit{}) {}
  template <class U>
    requires std::is_constructible_v<E, U&&>
  Result(Err<U> e) : v_(std::in_place_index<1>, E(std::move(e.error))) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  const E& error() const& { return std::get<1>(v_); }
  E&& error() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<Unit, E> v_;
};

using Status = Result<void>;

}  // namespace tw
