// Our compact JSON writer: exact key order, the shortest f32 form, only `"`, `\` and control
// characters escaped, invalid UTF-8 replaced. Values are written straight into one string.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/quantity.h"
#include "base/result.h"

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

  // Objects by hand: begin_object(); field("a", x); field("b", y); end_object(). Records list
  // their fields instead (below) and are written by write_json.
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
template <class Tag>
void write_json(JsonOut& j, Quantity<Tag> v) {
  j.u64(v.count());
}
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

// A record lists its members once, in declaration order, each under its JSON key:
//   static constexpr void fields(auto& r, auto&& f) { f("path", r.path); f("size", r.size); }
// called with a const record to write it and with a mutable one to read it back. A member that is
// never written is passed as f(memory_only, r.member). A list that leaves a member out, names one
// twice or out of order fails the build wherever the record is written (the check builds the
// record in a constant expression, so members are texts, numbers, flags, lists and optionals).
struct MemoryOnly {};
inline constexpr MemoryOnly memory_only{};

// True for the key of a written field, false for memory_only.
template <class K>
constexpr bool is_written_key = !std::is_same_v<std::decay_t<K>, MemoryOnly>;

namespace json_detail {

struct IgnoreField {
  template <class K, class M>
  constexpr void operator()(const K&, const M&) const {}
};

// Converts to any member type, so that aggregate initialisation can count a record's members.
struct AnyMember {
  template <class T>
  operator T() const;
};
template <class R, std::size_t... I>
constexpr bool takes_members(std::index_sequence<I...>) {
  return requires { R{(void(I), AnyMember{})...}; };
}
template <class R, std::size_t N = 0>
constexpr std::size_t member_count() {
  if constexpr (takes_members<R>(std::make_index_sequence<N + 1>{})) {
    return member_count<R, N + 1>();
  } else {
    return N;
  }
}

}  // namespace json_detail

template <class R>
concept JsonRecord = requires(const R& r) {
  R::fields(r, json_detail::IgnoreField{});
};

namespace json_detail {

// True when fields() visits every member of R once, in declaration order: members lie at
// increasing addresses, so the visited addresses must rise and their count must be R's.
template <JsonRecord R>
consteval bool lists_every_member_in_order() {
  R r{};  // not const: GCC 12 cannot build a const std::string in a constant expression
  const void* previous = nullptr;
  std::size_t visited = 0;
  bool rising = true;
  R::fields(r, [&](const auto&, const auto& member) {
    const void* here = &member;
    if (previous != nullptr && !(previous < here)) rising = false;
    previous = here;
    ++visited;
  });
  return rising && visited == member_count<R>();
}

template <JsonRecord R>
consteval std::size_t key_count() {
  R r{};
  std::size_t n = 0;
  R::fields(r, [&](const auto& key, const auto&) {
    if constexpr (is_written_key<decltype(key)>) ++n;
  });
  return n;
}

}  // namespace json_detail

// The keys a record writes, in order.
template <JsonRecord R>
consteval auto json_keys() {
  std::array<std::string_view, json_detail::key_count<R>()> keys{};
  R r{};
  std::size_t n = 0;
  R::fields(r, [&](const auto& key, const auto&) {
    if constexpr (is_written_key<decltype(key)>) keys[n++] = key;
  });
  return keys;
}

// A record that declares `static constexpr bool as_array = true` is written as the array of its
// fields' values, in field order, without the keys.
template <class R>
concept JsonArrayRecord = JsonRecord<R> && requires {
  requires R::as_array;
};

template <JsonRecord R>
void write_json(JsonOut& j, const R& r) {
  static_assert(json_detail::lists_every_member_in_order<R>(),
                "fields() must list every member of the record once, in declaration order");
  if constexpr (JsonArrayRecord<R>) {
    j.raw("[");
    bool first = true;
    R::fields(r, [&](const auto& key, const auto& member) {
      if constexpr (is_written_key<decltype(key)>) {
        if (!first) j.raw(",");
        first = false;
        write_json(j, member);
      }
    });
    j.raw("]");
    return;
  }
  j.begin_object();
  R::fields(r, [&](const auto& key, const auto& member) {
    if constexpr (is_written_key<decltype(key)>) j.field(key, member);
  });
  j.end_object();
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
