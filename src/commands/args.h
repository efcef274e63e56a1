// Reads one command argument out of the page's JSON argument object and words every failure
// the way the page's shell words it, since these texts reach the user as they are.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace tolvaris {

// The argument body as delivered: a JSON value, or none when the call carried raw bytes.
using ArgBody = std::optional<nlohmann::json>;

// The kinds of argument a command can declare. The application handle has no key: the
// dispatcher passes its own and it never fails.
enum class ArgKind { Text, Flag, U64, OptU32, TextList, U32List, App };

// Reads `key` of `command` from the body as T, one of: std::string (text), bool (flag),
// std::uint64_t, std::optional<std::uint32_t> (absent or null gives none),
// std::vector<std::string>, std::vector<std::uint32_t>. Keys not asked for are never looked at.
template <class T>
Result<T> read_arg(std::string_view command, std::string_view key, const ArgBody& body);

template <>
Result<std::string> read_arg(std::string_view, std::string_view, const ArgBody&);
template <>
Result<bool> read_arg(std::string_view, std::string_view, const ArgBody&);
template <>
Result<std::uint64_t> read_arg(std::string_view, std::string_view, const ArgBody&);
template <>
Result<std::optional<std::uint32_t>> read_arg(std::string_view, std::string_view, const ArgBody&);
template <>
Result<std::vector<std::string>> read_arg(std::string_view, std::string_view, const ArgBody&);
template <>
Result<std::vector<std::uint32_t>> read_arg(std::string_view, std::string_view, const ArgBody&);

// A JSON value as the reader's messages name it: "null", "boolean `true`", "integer `-1`",
// "floating point `2.5`", "string \"a\"", "sequence", "map".
std::string describe_json(const nlohmann::json& value);

// Text in double quotes with `"` and `\` escaped, tab/CR/LF as \t \r \n and other control
// characters as \u{hex}; invalid UTF-8 becomes U+FFFD. Shared with the frame's panic texts.
std::string debug_quote(std::string_view text);

}  // namespace tolvaris
