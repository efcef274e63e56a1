// Reading the page's messages. Their JSON has a fixed nesting limit: copying, comparing or
// writing a JSON value recurses once per level, so a message nested thousands of levels deep
// would exhaust the stack of whichever code touched it next.
#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tolvaris {

// The most levels a message may nest, the message itself being the first.
inline constexpr int MAX_MESSAGE_DEPTH = 64;

// The answer to a message that nests deeper.
inline constexpr const char* MESSAGE_TOO_DEEP = "Message refused: nested more than 64 levels deep.";

struct PageMessage {
  nlohmann::json value;   // discarded when the text is not JSON
  bool too_deep = false;  // arrays or objects below the limit were left out of `value`
};

// Parses without ever building a value deeper than MAX_MESSAGE_DEPTH, so the shallow members
// (the token, the command's name) can still be read to answer a message that is too deep.
// Linear in the text's length, whatever its shape.
PageMessage parse_page_message(std::string_view text);

// The message of a page that holds `token`, or none when it must be refused. The page interface
// writes the token as the first member, so that is where it is looked for, before anything else
// is read: a message from anyone without the token costs a comparison of a few bytes. A later
// "token" member, being the one a reader sees, must say the same.
std::optional<PageMessage> read_message_with_token(std::string_view text, std::string_view token);

}  // namespace tolvaris
