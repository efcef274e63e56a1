// Reading JSON text into a value in one pass of linear cost, with the checks our readers make
// (a nesting limit, keys that may not repeat) made in that same pass. nlohmann's own callback
// parse looks through the whole parent again each time an object ends, which makes a text of
// many small objects cost the square of its length.
#pragma once

#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tolvaris {

struct JsonReadRules {
  // Arrays and objects that start this many levels down (the outermost value being level 0)
  // are left out of the value, with the member that holds them; 0 keeps every level.
  int max_depth = 0;
  // Keys that an object `once_depth` levels down may hold only once; a repeat ends the
  // reading, and the text counts as unreadable.
  int once_depth = 0;
  std::span<const std::string_view> once_keys;
};

struct JsonRead {
  nlohmann::json value;   // discarded when the text is not JSON or a key repeats
  bool too_deep = false;  // something below max_depth was left out
  bool repeated = false;  // one of the once_keys was given twice in one object
};

// The whole text as one value, as nlohmann::json::parse reads it (a later repeat of any other
// key replaces the earlier value; nothing but white space after the value).
JsonRead read_json(std::string_view text, const JsonReadRules& rules = {});

}  // namespace tolvaris
