// UTF-8 checks at the edge: what the system hands over (environment values, names, file
// contents) is only text when it is valid UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tolvaris {

// Length of the valid UTF-8 sequence at s[i], or 0 when it is invalid; `bad` gets the length of
// the maximal invalid subpart to replace.
std::size_t utf8_seq(std::string_view s, std::size_t i, std::size_t& bad);
bool is_valid_utf8(std::string_view s);
// Every invalid sequence becomes U+FFFD (one per maximal invalid subpart).
std::string lossy_utf8(std::string_view s);

}  // namespace tolvaris
