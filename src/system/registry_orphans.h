// Uninstall entries whose install folder is gone, and removing them after a .reg backup each.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tolvaris {

struct RegistryOrphan {
  std::string name;
  std::string publisher;
  std::string key;
  static constexpr void fields(auto& r, auto&& f) {
    f("name", r.name);
    f("publisher", r.publisher);
    f("key", r.key);
  }
};

// One "DisplayName||Publisher||HKEY_..." line per orphaned uninstall entry.
extern const char* const REGISTRY_ORPHAN_SCRIPT;
inline constexpr const char* REGISTRY_BACKUP_FOLDER = "Tolvaris-Registry-Backup";

std::vector<RegistryOrphan> parse_registry_orphans(std::string_view output);
std::vector<RegistryOrphan> scan_registry_orphans();

// A key may enter the elevated script only when it starts with "HKEY_" and holds no line
// break, quote or character PowerShell or cmd would act on.
bool is_safe_registry_key(std::string_view key);

// A direct sub-key of one of the three uninstall keys, the only keys the scan reports; so no
// call can have another key deleted (registry names compared ignoring ASCII case).
bool is_uninstall_entry_key(std::string_view key);

// The elevated script: back up each key to `backup_dir`\orphan_<i>.reg, numbered after the
// backups already there, delete it only when its backup was written, and write
// "<backed up> <deleted>" to `result_file`.
std::string registry_clean_script(const std::string& backup_dir,
                                  const std::vector<std::string>& keys,
                                  const std::string& result_file);

struct RegistryCleanCounts {
  std::uint64_t backed_up = 0;
  std::uint64_t deleted = 0;
};
// The script's "<backed up> <deleted>"; none for anything else.
std::optional<RegistryCleanCounts> parse_registry_clean_result(std::string_view text);

// Test seam for the elevated step. `run_elevated`: runs a script elevated; empty:
// run_powershell_elevated.
struct RegistryOrphanHooks {
  std::function<Result<Nothing>(const std::string& script)> run_elevated;
};

// Backs up and deletes the safe keys in one elevated run; the answer counts the keys that were
// really deleted, and a run that deleted none fails.
Result<std::string> clean_registry_orphans(const std::vector<std::string>& keys);
Result<std::string> clean_registry_orphans_with(const std::vector<std::string>& keys,
                                                const RegistryOrphanHooks& hooks);

}  // namespace tolvaris
