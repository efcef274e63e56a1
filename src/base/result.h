// The outcome of a work: a value, or the error text the page is shown as it comes.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace tolvaris {

// "No result": answered as JSON null.
struct Nothing {
  bool operator==(const Nothing&) const = default;
};

struct Error {
  std::string text;
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}  // NOLINT: implicit on purpose, `return value;`
  Result(Error e) : v_(std::move(e)) {}      // NOLINT: `return Error{"..."};`

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  const T& value() const& { return std::get<0>(v_); }
  T& value() & { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  const std::string& error() const { return std::get<1>(v_).text; }

 private:
  std::variant<T, Error> v_;
};

}  // namespace tolvaris
