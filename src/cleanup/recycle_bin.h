// The Recycle Bin's figures and emptying through PowerShell, and Storage Sense's automatic
// emptying through reg. Nothing is kept here; every answer is asked of the system afresh.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/quantity.h"
#include "base/result.h"

namespace tolvaris {

struct TrashInfo {
  bool available{false};
  Bytes size{};
  std::uint64_t count{};
  static constexpr void fields(auto& r, auto&& f) {
    f("available", r.available);
    f("size", r.size);
    f("count", r.count);
  }
};

struct TrashItem {
  std::string name;
  std::string path;
  Bytes size{};
  std::string location;
  static constexpr void fields(auto& r, auto&& f) {
    f("name", r.name);
    f("path", r.path);
    f("size", r.size);
    f("location", r.location);
  }
};

struct RecycleBinStats {
  std::uint64_t count{};
  Bytes bytes{};
};

// Each item's size is its 64-bit System.Size property (FolderItem.Size is 32 bits and
// mis-sizes items of 2 GiB or more), summed as an unsigned 64-bit integer so the total prints
// in plain digits, never in exponent form.
inline constexpr const char* RECYCLE_BIN_STATS_SCRIPT =
    "try{ $i=(New-Object -ComObject Shell.Application).NameSpace(0xA).Items(); $s=[uint64]0; "
    "foreach($x in $i){ $s+=[uint64]$x.ExtendedProperty('System.Size') }; "
    "\"$($i.Count) $s\" }catch{ '0 0' }";
inline constexpr const char* CLEAR_RECYCLE_BIN_SCRIPT =
    "Clear-RecycleBin -Force -ErrorAction SilentlyContinue";
inline constexpr const char* STORAGE_POLICY_KEY =
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\StorageSense\\Parameters\\StoragePolicy";
inline constexpr const char* EMPTY_TRASH_FAILED =
    "Couldn't empty the Recycle Bin — some items may be locked or in use.";

// "count bytes" as the stats script prints it; a missing or unreadable word counts 0.
RecycleBinStats parse_recycle_bin_stats(std::string_view text);

// Test seam for the PowerShell steps of the figures and the emptying. `powershell`: runs a
// script and answers what it printed; empty: run_powershell.
struct RecycleBinHooks {
  std::function<std::string(const std::string& script)> powershell;
};
RecycleBinStats recycle_bin_stats();
RecycleBinStats recycle_bin_stats_with(const RecycleBinHooks& hooks);

TrashInfo trash_info();
Bytes trash_size();
std::vector<TrashItem> trash_items();
// The bytes the emptying really freed, or the failure text when no item went.
Result<Bytes> empty_trash();
Result<Bytes> empty_trash_with(const RecycleBinHooks& hooks);
bool auto_empty_trash_status();
// The confirmation text, or why reg refused.
Result<std::string> set_auto_empty_trash(bool enable);

}  // namespace tolvaris
