// Software updates through winget's text table, driver updates through Windows Update, and
// opening the Windows Update settings page.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "lib/records.h"
#include "lib/result.h"

namespace tolvaris {

// Prints the title of every driver update not yet installed, one a line; "" on any failure.
extern const char* const DRIVER_UPDATES_SCRIPT;

// The cell of one row between two column positions, counted in characters, trimmed.
std::string winget_cell(std::string_view row, std::size_t start, std::size_t end);
// The upgrades of a `winget upgrade` table: the rows of its first table, up to the first line
// that is no row; later sections and tables are not upgrades this call can install.
std::vector<SoftwareUpdate> parse_winget_upgrades(std::string_view output);
std::vector<SystemItem> parse_driver_updates(std::string_view output);

std::vector<SoftwareUpdate> software_updates();
std::vector<SystemItem> system_updates();
// Installs one upgrade silently with winget and waits for it.
Result<std::string> update_software(const std::string& id, const std::string& manager);
// Opens the Windows Update page of the system settings and does not wait.
Result<Nothing> open_system_updater();

}  // namespace tolvaris
