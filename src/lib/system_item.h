// An item of the system the page lists by name: a driver update, a system extension.
#pragma once

#include <string>

namespace tolvaris {

struct SystemItem {
  std::string name;
  std::string detail;
  std::string kind;
  static constexpr void fields(auto& r, auto&& f) {
    f("name", r.name);
    f("detail", r.detail);
    f("kind", r.kind);
  }
};

}  // namespace tolvaris
