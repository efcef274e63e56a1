// Installed programs from the registry's uninstall entries, and starting one's uninstaller.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/quantity.h"
#include "base/result.h"

namespace tolvaris {

struct AppEntry {
  std::string name;
  std::string path;
  Bytes size{};
  std::string bundle_id;
  std::string icon;
  std::string last_used;
  bool unused{false};
  std::string key;  // on Windows the uninstall key it was read from: root and sub-key name
  static constexpr void fields(auto& r, auto&& f) {
    f("name", r.name);
    f("path", r.path);
    f("size", r.size);
    f("bundle_id", r.bundle_id);
    f("icon", r.icon);
    f("last_used", r.last_used);
    f("unused", r.unused);
    f("key", r.key);
  }
};

// The uninstall keys read, in the order that decides between entries of the same display name
// (PowerShell registry-drive syntax): the machine's 64-bit and 32-bit keys, then the user's.
extern const char* const UNINSTALL_ROOTS[3];

// One compact JSON object {name, size, path, id, date, key} per listed program, first name
// wins; `key` is the entry's root and sub-key name.
extern const char* const LIST_APPS_SCRIPT;

std::vector<AppEntry> parse_app_list(std::string_view output);
// Stable, largest first.
void sort_apps_by_size(std::vector<AppEntry>& apps);

// The installed programs, largest first; stores their number in SCAN_TOTAL.
std::vector<AppEntry> list_apps();

// Whether the key is one of UNINSTALL_ROOTS, a backslash and a sub-key name without separators.
bool is_uninstall_key(std::string_view key);
// The lookup script for one uninstall key: prints its (quiet) uninstall command or nothing.
std::string uninstall_lookup_script(const std::string& key);
// Starts the uninstaller registered under exactly that key (an AppEntry's `key`) through cmd
// and does not wait for it; any other key is refused.
Result<std::string> uninstall_windows_app(const std::string& key);

}  // namespace tolvaris
