// Software updates through winget's text table, driver updates through Windows Update, and
// opening the Windows Update settings page.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "lib/system_item.h"
#include "base/result.h"

namespace tolvaris {

struct SoftwareUpdate {
  std::string name;
  std::string id;
  std::string current;
  std::string available;
  std::string manager;
  bool updatable = true;         // false: the id was cut short in winget's table
  bool include_unknown = false;  // listed only because the installed version is unknown
  static constexpr void fields(auto& r, auto&& f) {
    f("name", r.name);
    f("id", r.id);
    f("current", r.current);
    f("available", r.available);
    f("manager", r.manager);
    f("updatable", r.updatable);
    f("include_unknown", r.include_unknown);
  }
};

// Prints the title of every driver update not yet installed, one a line; "" on any failure.
extern const char* const DRIVER_UPDATES_SCRIPT;

// The cell of one row between two column positions, counted in console columns (an East
// Asian wide character takes two), trimmed.
std::string winget_cell(std::string_view row, std::size_t start, std::size_t end);
// The upgrades of a `winget upgrade` table in any display language: the header is the line
// above the dashed separator, the columns start where its words start. The rows of the first
// table are read up to the first line that is no row; later sections and tables are not
// upgrades this call can install. A row whose id update_software would refuse (cut with "…",
// or beginning with "-") is listed with `updatable` false; a row whose installed version is "Unknown" has `include_unknown` true.
std::vector<SoftwareUpdate> parse_winget_upgrades(std::string_view output);
std::vector<SystemItem> parse_driver_updates(std::string_view output);

std::vector<SoftwareUpdate> software_updates();
std::vector<SystemItem> system_updates();
// Installs one upgrade silently with winget (the id matched exactly) and waits for it;
// `include_unknown` for a package listed only because of --include-unknown.
Result<std::string> update_software(const std::string& id, const std::string& manager,
                                    bool include_unknown);
// Opens the Windows Update page of the system settings and does not wait.
Result<Nothing> open_system_updater();

}  // namespace tolvaris
