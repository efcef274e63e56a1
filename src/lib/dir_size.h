// Folder sizing for the scanners and the delete and move commands.
#pragma once

#include <string>

#include "base/quantity.h"
#include "platform/files.h"
#include "lib/walker.h"

namespace tolvaris {

// True for a folder (not a link) named exactly "Mobile Documents" or "CloudStorage".
bool skip_cloud_dir(const WalkEntry& e);

// Bytes of every walked entry that is neither a folder nor a link, counting one scanned item
// per such entry and answering the partial sum at once when the scan is cancelled. Folders on
// another mount below the root are not entered. Both walk
// with the shared pool, so one call uses every core.
Bytes dir_size(const std::string& path);
// The same walk without touching the scan state.
Bytes dir_size_quiet(const std::string& path);
// An item described by `info`: a folder's tree (dir_size), else the file's own length.
Bytes item_size(const std::string& path, const FileInfo& info);

}  // namespace tolvaris
