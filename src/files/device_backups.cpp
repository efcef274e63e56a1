#include "files/device_backups.h"

#include <algorithm>

#include "lib/dir_size.h"
#include "lib/text.h"
#include "lib/walker.h"
#include "platform/env.h"
#include "platform/paths.h"

namespace tolvaris {

namespace {

// The entries of `root` that are folders (links followed), in listing order.
std::vector<std::string> folders_in(const std::string& root) {
  std::vector<std::string> out;
  list_folder(root, [&](const WalkEntry& e) {
    std::string child(e.path);
    if (is_dir_followed(child)) out.push_back(std::move(child));
  });
  return out;
}

bool plist_flag_true(const std::string& v) { return v == "1" || to_lower_ascii(v) == "true"; }

IosBackup read_backup(const std::string& folder) {
  IosBackup b;
  b.path = lossy_utf8(folder);
  const std::string info = join_path(folder, "Info.plist");
  b.device = plist_value(info, "Device Name");
  if (b.device.empty()) b.device = "iOS device";
  b.last_backup = plist_value(info, "Last Backup Date");
  b.encrypted = plist_flag_true(plist_value(join_path(folder, "Manifest.plist"), "IsEncrypted"));
  b.size = dir_size(folder);
  return b;
}

}  // namespace

std::vector<std::string> backup_roots() {
  std::vector<std::string> roots;
  if (auto appdata = env_dir("APPDATA")) {
    roots.push_back(join_path(*appdata, "Apple Computer/MobileSync/Backup"));
    roots.push_back(join_path(*appdata, "Apple/MobileSync/Backup"));
  }
  if (auto home = home_dir()) roots.push_back(join_path(*home, "Apple/MobileSync/Backup"));
  return roots;
}

std::vector<IosBackup> list_ios_backups() {
  std::vector<IosBackup> out;
  if (!home_dir()) return out;
  for (const std::string& root : backup_roots()) {
    for (const std::string& folder : folders_in(root)) out.push_back(read_backup(folder));
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const IosBackup& a, const IosBackup& b) { return a.size > b.size; });
  return out;
}

}  // namespace tolvaris
