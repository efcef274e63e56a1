// Text helpers shared by the scanners and the parsers of outside programs' output.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/quantity.h"
#include "platform/utf8.h"  // is_valid_utf8, lossy_utf8 and utf8_seq

namespace tolvaris {

// Appends the UTF-8 bytes of one Unicode scalar value.
void append_utf8(std::string& out, char32_t c);
// The first `n` Unicode scalar values of valid UTF-8 text; never splits a character.
std::string cut_chars(std::string_view s, size_t n);

// Trims Unicode white space at both ends.
std::string_view trim(std::string_view s);
// Pieces between line feeds, one carriage return before each line feed removed.
std::vector<std::string_view> split_lines(std::string_view s);
std::vector<std::string_view> split(std::string_view s, char sep);
// A trimmed decimal field; anything that does not parse counts 0.
std::uint64_t parse_u64_or0(std::string_view s);
std::int64_t parse_i64_or0(std::string_view s);
double parse_f64_or0(std::string_view s);

bool starts_with_ci(std::string_view s, std::string_view prefix);
std::string to_lower_ascii(std::string_view s);
// Full Unicode lower-casing of UTF-8 text (invalid bytes kept as they are).
std::string to_lower_unicode(std::string_view s);
// Words between runs of Unicode white space.
std::vector<std::string_view> split_whitespace(std::string_view s);

// Base64 of the bytes (RFC 4648: the "+/" alphabet, "=" padding, no line breaks).
std::string base64(std::span<const unsigned char> bytes);
std::string base64(std::string_view bytes);

// `digits` lower-case hexadecimal digits from the system's random device (a session token).
std::string random_hex(std::size_t digits);

// "0 B", "1023 B", "1.5 MB", ... units of 1024, one decimal, ties to even.
std::string format_size(Bytes size);

// A value for a single-quoted PowerShell string: every single-quote character doubled
// (U+0027, U+2018, U+2019, U+201A, U+201B), since PowerShell treats all five as quotes.
std::string ps_quote(std::string_view value);

// One value of an XML property list: the text of the first <string>/<date>/<integer>/<real>
// after <key>key</key>, "true"/"false" for the flag elements, "" for anything else.
std::string plist_value(const std::string& path, std::string_view key);

}  // namespace tolvaris
