#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace kivo {

// A failure with the text that reaches the caller unchanged.
struct Error {
  std::string message;
};

// No value means success.
using MaybeError = std::optional<Error>;

// A value or the error that prevented it.
template <class T>
class Result {
 public:
  Result(T value) : _outcome(std::move(value)) {}
  Result(Error error) : _outcome(std::move(error)) {}

  bool ok() const { return _outcome.index() == 0; }
  const T& value() const& { return std::get<0>(_outcome); }
  T& value() & { return std::get<0>(_outcome); }
  T&& value() && { return std::get<0>(std::move(_outcome)); }
  const Error& error() const { return std::get<1>(_outcome); }

 private:
  std::variant<T, Error> _outcome;
};

}  // namespace kivo
