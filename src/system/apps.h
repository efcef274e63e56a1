// Installed programs from the registry's uninstall entries, and starting one's uninstaller.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lib/records.h"
#include "lib/result.h"

namespace tolvaris {

// One compact JSON object {name, size, path, id, date} per listed program, first name wins.
extern const char* const LIST_APPS_SCRIPT;

std::vector<AppEntry> parse_app_list(std::string_view output);
// Stable, largest first.
void sort_apps_by_size(std::vector<AppEntry>& apps);

// The installed programs, largest first; stores their number in SCAN_TOTAL.
std::vector<AppEntry> list_apps();

// The lookup script for one uninstall key name: prints its (quiet) uninstall command or nothing.
std::string uninstall_lookup_script(const std::string& id);
// Starts the registered uninstaller through cmd and does not wait for it.
Result<std::string> uninstall_windows_app(const std::string& id);

}  // namespace tolvaris
