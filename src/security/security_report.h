// The security report the page builds, saved as an HTML file on the Desktop.
#pragma once

#include <string>

#include "base/quantity.h"
#include "base/result.h"

namespace tolvaris {

// "Tolvaris-Security-Report-" + seconds + ".html" inside the home's Desktop folder when that
// is a folder (links followed), else inside the home itself.
std::string security_report_path(const std::string& home, UnixSeconds when);

// Writes the page's text byte for byte and answers the file's path.
Result<std::string> save_security_report(const std::string& html);

// Whether `path` is a report as saved above: named as reports are, in the folder they are
// saved to now, and a regular file (not a link). Only such a file may be handed from the page
// to the desktop's default program.
bool is_saved_security_report(const std::string& path);

}  // namespace tolvaris
