// Phone and tablet backups in the device software's MobileSync folders.
#pragma once

#include <string>
#include <vector>

#include "base/quantity.h"

namespace tolvaris {

struct IosBackup {
  std::string path;
  std::string device;
  std::string last_backup;
  Bytes size{};
  bool encrypted{false};
  static constexpr void fields(auto& r, auto&& f) {
    f("path", r.path);
    f("device", r.device);
    f("last_backup", r.last_backup);
    f("size", r.size);
    f("encrypted", r.encrypted);
  }
};

// The backup roots that exist as paths: APPDATA's two MobileSync folders (only when APPDATA is
// usable, never resolved against the working folder) and the one under the home folder.
std::vector<std::string> backup_roots();

// Every folder directly inside a backup root, largest first (sized with `dir_size`, so it
// counts progress and stops early on cancel); empty without a home folder.
std::vector<IosBackup> list_ios_backups();

}  // namespace tolvaris
