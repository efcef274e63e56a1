// Phone and tablet backups in the device software's MobileSync folders.
#pragma once

#include <string>
#include <vector>

#include "lib/records.h"

namespace tolvaris {

// The backup roots that exist as paths: APPDATA's two MobileSync folders (only when APPDATA is
// usable, never resolved against the working folder) and the one under the home folder.
std::vector<std::string> backup_roots();

// Every folder directly inside a backup root, largest first (sized with `dir_size`, so it
// counts progress and stops early on cancel); empty without a home folder.
std::vector<IosBackup> list_ios_backups();

}  // namespace tolvaris
