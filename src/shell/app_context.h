// The application context: who the program is, its one window "main", the page's security
// policy and permissions, the window icon and the page interface script. Assembled once from
// the settings compiled into the program; read-only afterwards.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace tolvaris::shell {

inline constexpr const char* MAIN_WINDOW = "main";
inline constexpr const char* PAGE_SCHEME = "tolvaris";
inline constexpr const char* PAGE_ORIGIN = "tolvaris://app";

struct WindowSettings {
  std::string label;
  std::string url;  // page path, "index.html"
  std::string title;
  int width = 0, height = 0, min_width = 0, min_height = 0;
  bool resizable = true, decorations = true, transparent = false, shadow = true;
  bool visible = true, focus = true, maximized = false, fullscreen = false, center = false;
  bool skip_taskbar = false, always_on_top = false;
};

struct AppContext {
  std::string identifier;
  std::string product_name;
  std::string version;
  WindowSettings main;
  std::string security_policy;          // with the script digests
  std::set<std::string> permissions;    // "window:minimize", ...
  std::vector<std::uint8_t> icon_rgba;  // 32 x 32, 8-bit RGBA
  int icon_size = 32;
};

// Throws when a compiled-in setting is missing or malformed (a build fault).
AppContext build_app_context();

// The default window icon: a rounded square, blue to violet, with two white sparkles.
std::vector<std::uint8_t> window_icon_rgba(int size);

}  // namespace tolvaris::shell
