#include <cstdlib>

#include "platform/paths.h"

namespace tolvaris {

std::optional<std::string> canonical_path(const std::string& path) {
  if (path.empty()) return std::nullopt;
  char* r = ::realpath(path.c_str(), nullptr);
  if (r == nullptr) return std::nullopt;
  std::string out(r);
  std::free(r);
  return out;
}

}  // namespace tolvaris
