// The browsers' trace databases (history, cookies and sign-ins, autofill) in the user's
// Chrome, Edge, Brave and Firefox profiles, listed for the Privacy view.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "files/scan_result.h"
#include "base/result.h"

namespace tolvaris {

// Appends one category holding every candidate that is a regular file, each with its SQLite
// companions ("-wal", "-shm", "-journal" appended to its path), when there is any.
void collect_db_files(std::vector<ScanCategory>& categories, std::string_view key,
                      std::string_view label, const std::vector<std::string>& candidates);

// The trace categories of every profile under the home folder; fails with
// "Home folder not found." when there is none.
Result<ScanResult> privacy_traces();

}  // namespace tolvaris
