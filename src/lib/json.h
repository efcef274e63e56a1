// Our compact JSON writer: exact key order, the shortest f32 form, only `"`, `\` and control
// characters escaped, invalid UTF-8 replaced. Values are written straight into one string.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/result.h"

namespace tolvaris {

class JsonOut {
 public:
  std::string text;

  void raw(std::string_view s) { text.append(s); }
  void null() { raw("null"); }
  void boolean(bool b) { raw(b ? "true" : "false"); }
  void u64(std::uint64_t v);
  void i64(std::int64_t v);
  void f32(float v);
  void string(std::string_view s);

  // Records: begin_object(); field("a", x); field("b", y); end_object();
  void begin_object() {
    text.push_back('{');
    first_ = true;
  }
  void end_object() {
    text.push_back('}');
    first_ = false;
  }
  template <class T>
  void field(std::string_view key, const T& value);

 private:
  void key(std::string_view k) {
    if (!first_) text.push_back(',');
    first_ = false;
    string(k);
    text.push_back(':');
  }
  bool first_ = true;
};

inline void write_json(JsonOut& j, Nothing) { j.null(); }
inline void write_json(JsonOut& j, bool v) { j.boolean(v); }
inline void write_json(JsonOut& j, std::uint8_t v) { j.u64(v); }
inline void write_json(JsonOut& j, std::uint32_t v) { j.u64(v); }
inline void write_json(JsonOut& j, std::uint64_t v) { j.u64(v); }
inline void write_json(JsonOut& j, std::int64_t v) { j.i64(v); }
inline void write_json(JsonOut& j, float v) { j.f32(v); }
inline void write_json(JsonOut& j, std::string_view v) { j.string(v); }
inline void write_json(JsonOut& j, const std::string& v) { j.string(v); }
inline void write_json(JsonOut& j, const char* v) { j.string(v); }

template <class T>
void write_json(JsonOut& j, const std::optional<T>& v) {
  if (v) {
    write_json(j, *v);
  } else {
    j.null();
  }
}

template <class T>
void write_json(JsonOut& j, const std::vector<T>& list) {
  j.raw("[");
  bool first = true;
  for (const auto& e : list) {
    if (!first) j.raw(",");
    first = false;
    write_json(j, e);
  }
  j.raw("]");
}

template <class A, class B>
void write_json(JsonOut& j, const std::pair<A, B>& p) {
  j.raw("[");
  write_json(j, p.first);
  j.raw(",");
  write_json(j, p.second);
  j.raw("]");
}

template <class T>
void JsonOut::field(std::string_view k, const T& value) {
  key(k);
  write_json(*this, value);
}

// Any answer value, record or list of records as compact JSON text.
template <class T>
std::string to_json_text(const T& value) {
  JsonOut j;
  write_json(j, value);
  return std::move(j.text);
}

// A JSON string literal of the text, invalid UTF-8 replaced.
std::string json_quote(std::string_view s);

}  // namespace tolvaris
