#include "platform/path_rules.h"

namespace tolvaris::path_rules {

bool is_separator(char c) { return c == '/'; }

std::size_t next_separator(std::string_view path, std::size_t from) {
  const std::size_t at = path.find('/', from);
  return at == std::string_view::npos ? path.size() : at;
}

char separator() { return '/'; }

Root root_of(std::string_view path) {
  if (path.empty() || path[0] != '/') return {};
  return Root{path.substr(0, 1), 1, true};
}

// Names are bytes: string_view compares them unsigned, which for UTF-8 is code point order.
int compare_names(std::string_view a, std::string_view b) { return a.compare(b); }

std::string name_key(std::string_view name) { return std::string(name); }

std::string root_key(std::string_view root_name) { return std::string(root_name); }

}  // namespace tolvaris::path_rules
