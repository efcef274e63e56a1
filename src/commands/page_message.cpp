#include "commands/page_message.h"

#include "lib/json.h"
#include "lib/json_read.h"

namespace tolvaris {

PageMessage parse_page_message(std::string_view text) {
  JsonRead read =
      read_json(text, {.max_depth = MAX_MESSAGE_DEPTH, .once_depth = 0, .once_keys = {}});
  return {std::move(read.value), read.too_deep};
}

std::optional<PageMessage> read_message_with_token(std::string_view text, std::string_view token) {
  const std::string first = "{\"token\":" + json_quote(token);
  if (!text.starts_with(first)) return std::nullopt;
  PageMessage m = parse_page_message(text);
  // A later "token" member would be the one read: it must say the same.
  if (!m.value.is_object()) return std::nullopt;
  auto said = m.value.find("token");
  if (said == m.value.end() || *said != std::string(token)) return std::nullopt;
  return m;
}

}  // namespace tolvaris
