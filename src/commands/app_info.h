// What the page learns of the program itself.
#pragma once

#include <string>

namespace tolvaris {

struct AppInfo {
  std::string version;
  std::string os;
  static constexpr void fields(auto& r, auto&& f) {
    f("version", r.version);
    f("os", r.os);
  }
};

// Version "1.0.0", os "windows": the page words itself for the Windows edition.
AppInfo app_info();

}  // namespace tolvaris
