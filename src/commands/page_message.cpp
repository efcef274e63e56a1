#include "commands/page_message.h"

namespace tolvaris {

PageMessage parse_page_message(std::string_view text) {
  PageMessage out;
  // The parser itself keeps its place on the heap; only the value it builds is limited.
  // `depth` counts the containers around the one that starts, so the message itself is 0.
  auto keep = [&out](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
    bool starts = event == nlohmann::json::parse_event_t::object_start ||
                  event == nlohmann::json::parse_event_t::array_start;
    if (starts && depth >= MAX_MESSAGE_DEPTH) {
      out.too_deep = true;
      return false;
    }
    return true;
  };
  out.value = nlohmann::json::parse(text.begin(), text.end(), keep, /*allow_exceptions=*/false);
  return out;
}

}  // namespace tolvaris
