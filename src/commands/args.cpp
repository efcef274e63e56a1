/*
 * Turns one named argument of a command's request body into a C++ value, or into an error text
 * naming the command and key. Each read_arg specialisation picks a decoder; read_required finds
 * the key through find_required, runs the decoder on the value and wraps whichever reason came
 * back. The list decoder applies the scalar decoders to its elements. The optional read does its
 * own lookup, because absence is a valid answer there. describe_json and debug_quote word the
 * offending value for the messages.
 */
#include "commands/args.h"

#include <charconv>
#include <limits>

#include "lib/text.h"

namespace tolvaris {

namespace {

using nlohmann::json;

std::string invalid_args(std::string_view command, std::string_view key, std::string_view reason) {
  std::string s = "invalid args `";
  s.append(key).append("` for command `").append(command).append("`: ").append(reason);
  return s;
}

std::string missing_key(std::string_view command, std::string_view key) {
  std::string s = "command ";
  s.append(command).append(" missing required key ").append(key);
  return s;
}

std::string bytes_payload(std::string_view command, std::string_view key) {
  std::string s = "command ";
  s.append(command)
      .append(" expected a value for key ")
      .append(key)
      .append(" but the IPC call used a bytes payload");
  return s;
}

std::string invalid_type(const json& given, std::string_view wanted) {
  return "invalid type: " + describe_json(given) + ", expected " + std::string(wanted);
}

std::string invalid_value(const json& given, std::string_view wanted) {
  return "invalid value: " + describe_json(given) + ", expected " + std::string(wanted);
}

// The looked-up value of a required key, or the lookup's failure reason.
struct Lookup {
  // Points into the request body, so it must not outlive it. Null means the lookup failed and
  // `reason` is set; a JSON null that was sent is still a found value, which the decoder then
  // judges.
  const json* value = nullptr;
  std::string reason;
};

Lookup find_required(std::string_view command, std::string_view key, const ArgBody& body) {
  // Tested before the body is looked at, so a nameless argument gets this message whatever was
  // sent.
  if (key.empty()) {
    return {nullptr, "command " + std::string(command) +
                         " has an argument with no name with a non-optional value"};
  }
  if (!body) return {nullptr, bytes_payload(command, key)};
  // A body that is an array or a scalar has no keys, so it reads as a missing key. The test also
  // has to precede the lookup by key below.
  if (!body->is_object()) return {nullptr, missing_key(command, key)};
  auto it = body->find(std::string(key));
  if (it == body->end()) return {nullptr, missing_key(command, key)};
  return {&*it, {}};
}

// Element decoders: the value or the reason, with no key or command in it.
Result<std::string> decode_text(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  return Error{invalid_type(v, "a string")};
}

Result<bool> decode_flag(const json& v) {
  if (v.is_boolean()) return v.get<bool>();
  return Error{invalid_type(v, "a boolean")};
}

// Integers as the reader sees them: the parser keeps non-negative integers unsigned, negative
// ones signed and anything with a fraction, an exponent or too many digits as floating point.
template <class U>
Result<U> decode_unsigned(const json& v, std::string_view wanted) {
  // The signed branch accepts a non-negative number stored as signed, so the result doesn't depend
  // on how the JSON value was built.
  if (v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0)) {
    auto n = v.get<std::uint64_t>();
    // Compared at 64 bits before narrowing: for a u32, 4294967296 is refused here instead of
    // wrapping to 0.
    if (n > std::numeric_limits<U>::max()) return Error{invalid_value(v, wanted)};
    return static_cast<U>(n);
  }
  // Only negative integers get this far, so -1 is an invalid value, while 1.0 or "1" is an invalid
  // type.
  if (v.is_number_integer()) return Error{invalid_value(v, wanted)};
  return Error{invalid_type(v, wanted)};
}

template <class T, class Decode>
Result<std::vector<T>> decode_list(const json& v, Decode decode) {
  if (!v.is_array()) return Error{invalid_type(v, "a sequence")};
  std::vector<T> out;
  out.reserve(v.size());
  for (const auto& e : v) {
    auto r = decode(e);
    // The first bad element fails the whole list, and its reason is passed on without an index. An
    // empty array gives an empty list.
    if (!r) return Error{r.error()};
    out.push_back(std::move(r).value());
  }
  return out;
}

template <class T, class Decode>
Result<T> read_required(std::string_view command, std::string_view key, const ArgBody& body,
                        Decode decode) {
  Lookup found = find_required(command, key, body);
  // Both failures get the same prefix. The number 5 sent for a text key `k` of command `c` ends
  // as: invalid args `k` for command `c`: invalid type: integer `5`, expected a string.
  if (!found.value) return Error{invalid_args(command, key, found.reason)};
  Result<T> r = decode(*found.value);
  if (!r) return Error{invalid_args(command, key, r.error())};
  return r;
}

}  // namespace

std::string debug_quote(std::string_view text) {
  // The loop below reads continuation bytes without a bounds check, so it relies on this step
  // having replaced malformed sequences.
  std::string valid = lossy_utf8(text);
  std::string out = "\"";
  size_t i = 0;
  while (i < valid.size()) {
    auto b = static_cast<unsigned char>(valid[i]);
    // The lead byte gives the sequence length and the first bits; each following byte adds six.
    // For C3 A9 the length is 2, 0xC3 & 0x1F is 3, and (3 << 6) | 0x29 gives U+00E9.
    size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (size_t k = 1; k < len; ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(valid[i + k]) & 0x3F);
    if (cp == '"') {
      out += "\\\"";
    } else if (cp == '\\') {
      out += "\\\\";
    } else if (cp == '\t') {
      out += "\\t";
    } else if (cp == '\r') {
      out += "\\r";
    } else if (cp == '\n') {
      out += "\\n";
    } else if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) {
      char hex[8];
      auto res = std::to_chars(hex, hex + sizeof hex, static_cast<unsigned>(cp), 16);
      out += "\\u{";
      out.append(hex, res.ptr);
      out += "}";
    } else {
      append_utf8(out, cp);
    }
    i += len;
  }
  out += "\"";
  return out;
}

std::string describe_json(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return v.get<bool>() ? "boolean `true`" : "boolean `false`";
    case json::value_t::number_unsigned:
      return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
    case json::value_t::number_integer:
      return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
    case json::value_t::number_float: {
      // Shortest digits that read back the same, without exponent, always with a decimal point.
      char buf[400];
      // Fixed notation can run to over 300 characters for very large or very small doubles, which
      // the buffer has room for.
      auto res = std::to_chars(buf, buf + sizeof buf, v.get<double>(), std::chars_format::fixed);
      std::string digits(buf, res.ptr);
      // Whole numbers come out without a point, so 1e3 reads "1000" and becomes "1000.0". The
      // search for n or i keeps "nan" and "inf" from getting a suffix.
      if (digits.find('.') == std::string::npos &&
          digits.find_first_of("ni") == std::string::npos) {
        digits += ".0";
      }
      return "floating point `" + digits + "`";
    }
    case json::value_t::string: return "string " + debug_quote(v.get_ref<const std::string&>());
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    case json::value_t::binary: return "byte array";
    case json::value_t::discarded: break;
  }
  return "unit value";
}

template <>
Result<std::string> read_arg(std::string_view command, std::string_view key, const ArgBody& body) {
  return read_required<std::string>(command, key, body, decode_text);
}

template <>
Result<bool> read_arg(std::string_view command, std::string_view key, const ArgBody& body) {
  return read_required<bool>(command, key, body, decode_flag);
}

template <>
Result<std::uint64_t> read_arg(std::string_view command, std::string_view key,
                               const ArgBody& body) {
  return read_required<std::uint64_t>(command, key, body, [](const json& v) {
    return decode_unsigned<std::uint64_t>(v, "u64");
  });
}

template <>
Result<std::optional<std::uint32_t>> read_arg(std::string_view command, std::string_view key,
                                              const ArgBody& body) {
  using Opt = std::optional<std::uint32_t>;
  // A bytes payload is an error even for an optional key; only a JSON body can leave the key out.
  if (!body) return Error{invalid_args(command, key, bytes_payload(command, key))};
  // Unlike find_required, a non-object body, an absent key and an explicit null all mean no value.
  // A value of the wrong type or range is still an error and isn't treated as absent.
  if (!body->is_object()) return Opt{};
  auto it = body->find(std::string(key));
  if (it == body->end() || it->is_null()) return Opt{};
  auto r = decode_unsigned<std::uint32_t>(*it, "u32");
  if (!r) return Error{invalid_args(command, key, r.error())};
  return Opt{r.value()};
}

template <>
Result<std::vector<std::string>> read_arg(std::string_view command, std::string_view key,
                                          const ArgBody& body) {
  return read_required<std::vector<std::string>>(command, key, body, [](const json& v) {
    return decode_list<std::string>(v, decode_text);
  });
}

template <>
Result<std::vector<std::uint32_t>> read_arg(std::string_view command, std::string_view key,
                                            const ArgBody& body) {
  return read_required<std::vector<std::uint32_t>>(command, key, body, [](const json& v) {
    return decode_list<std::uint32_t>(v, [](const json& e) {
      return decode_unsigned<std::uint32_t>(e, "u32");
    });
  });
}

}  // namespace tolvaris
