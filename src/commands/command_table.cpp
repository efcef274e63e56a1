// COMMAND_TABLE: every command the page can call, one row each.
//
// A row names the command, its argument keys and its work (with the work's header included
// below):
//   long_cmd("find_duplicates", {"path"}, &find_duplicates),
// - The keys are the JSON argument keys in declaration order, one per parameter of the work;
//   an `AppHandle&` parameter is the application and takes no key.
// - Parameter types give the argument kinds: std::string or std::string_view (text), bool
//   (flag), std::uint64_t, std::uint32_t with with_default(key, value) in the row,
//   std::optional<std::uint32_t>, std::vector<std::string>, std::vector<std::uint32_t>,
//   AppHandle&; any const& of these.
// - The work returns its answer value (a record, a list, a number, Nothing for null, ...) or
//   Result<T> when it can fail with a text; the frame writes the JSON.
// - long_cmd runs on a worker thread of the frame; quick_cmd on the caller's thread;
//   long_cmd_answered_at_once is a long-running command whose fixed answer needs no worker.
#include "commands/command_table.h"

#include <stdexcept>

#include "cleanup/cleanup_scan.h"
#include "cleanup/dev_junk.h"
#include "cleanup/exclusions.h"
#include "cleanup/space_map.h"
#include "cleanup/histories.h"
#include "cleanup/reclaimable.h"
#include "cleanup/recycle_bin.h"
#include "cleanup/removal.h"
#include "cleanup/smart_care.h"
#include "files/browser_traces.h"
#include "files/common_dirs.h"
#include "files/device_backups.h"
#include "files/duplicates.h"
#include "files/folder_scan.h"
#include "files/library_scans.h"
#include "files/mail_attachments.h"
#include "files/similar_images.h"
#include "files/simulators.h"
#include "files/thumbnails.h"
#include "commands/app_info.h"
#include "lib/data_dir.h"
#include "commands/quick_commands.h"
#include "lib/scan_state.h"
#include "tray/tray.h"
#include "system/app_leftovers.h"
#include "system/apps.h"
#include "system/disk.h"
#include "system/folder_sizes.h"
#include "system/health_score.h"
#include "system/maintenance_tools.h"
#include "system/memory.h"
#include "system/processes.h"
#include "system/registry_orphans.h"
#include "system/startup_entries.h"
#include "system/storage_breakdown.h"
#include "system/updates.h"
#include "system/uptime.h"
#include "security/adware_audit.h"
#include "security/browser_extensions.h"
#include "security/defender.h"
#include "security/hosts_adblock.h"
#include "security/inert_audits.h"
#include "security/security_checkup.h"
#include "security/security_report.h"

namespace tolvaris {

const CommandTable& command_table() {
  // clang-format off
  static const CommandTable COMMAND_TABLE{{
    // Quick commands (27): answered on the caller's thread.
    quick_cmd("scan_progress", &scan_progress),
    quick_cmd("begin_scan", &begin_scan),
    quick_cmd("cancel_scan", &cancel_scan),
    quick_cmd("realtime_monitor_status", &realtime_monitor_status),
    quick_cmd("set_realtime_monitor", {"enabled"}, &set_realtime_monitor),
    quick_cmd("app_info", &app_info),
    quick_cmd_answering_failure("relaunch", &relaunch),
    quick_cmd("log_error", {"context", "message"}, &log_error),
    quick_cmd("get_exclusions", &get_exclusions),
    quick_cmd("add_exclusion", {"path"}, &add_exclusion),
    quick_cmd("remove_exclusion", {"path"}, &remove_exclusion),
    quick_cmd("common_dirs", &common_dirs),
    quick_cmd("open_system_updater", &open_system_updater),
    quick_cmd("adblock_status", [] { return adblock_status(); }),
    quick_cmd("save_security_report", {"html"}, &save_security_report),
    quick_cmd("is_windows", &is_windows),
    quick_cmd("access_status", &access_status),
    quick_cmd("notify", {"title", "body"}, &notify),
    quick_cmd("reveal_path", {"path"}, &reveal_path),
    quick_cmd("open_security_settings", {"pane"}, &open_security_settings),
    quick_cmd("open_disk_access_settings", &open_disk_access_settings),
    quick_cmd("enable_weekly_check", &enable_weekly_check),
    quick_cmd("disable_weekly_check", &disable_weekly_check),
    quick_cmd("enable_weekly_cleanup", &enable_weekly_cleanup),
    quick_cmd("disable_weekly_cleanup", &disable_weekly_cleanup),
    quick_cmd("weekly_check_status", &weekly_check_status),
    quick_cmd("weekly_cleanup_status", &weekly_cleanup_status),

    // Long-running commands (83): each on a worker thread of the frame, but install_clamav.
    long_cmd("refresh_tray_reclaimable",
             [](AppHandle& app) {
               refresh_tray_reclaimable(app);
               return Nothing{};
             }),
    long_cmd("record_cleanup", {"bytes"}, &record_cleanup),
    long_cmd("cleanup_history", &cleanup_history),
    long_cmd("recent_removals", &recent_removals),
    long_cmd("restore_removals", {"trashed"}, &restore_removals),
    long_cmd("clear_removals", &clear_removals),
    long_cmd("reclaimable_summary", &reclaimable_summary),
    long_cmd("scan_cleanup", &scan_cleanup),
    long_cmd("move_to_trash", {"paths"}, &move_to_trash),
    long_cmd("delete_paths", {"paths"}, &delete_paths),
    long_cmd("trash_size", &trash_size),
    long_cmd("trash_items", &trash_items),
    long_cmd("trash_info", &trash_info),
    long_cmd("empty_trash", &empty_trash),
    long_cmd("auto_empty_trash_status", &auto_empty_trash_status),
    long_cmd("set_auto_empty_trash", {"enable"}, &set_auto_empty_trash),
    long_cmd("run_smart_care", {"duplicatePaths"}, &run_smart_care),
    long_cmd("privacy_traces", &privacy_traces),
    long_cmd("scan_personal_duplicates", &scan_personal_duplicates),
    long_cmd("find_duplicates", {"path"}, &find_duplicates),
    long_cmd("find_similar_images", {"path", with_default("threshold", SIMILAR_THRESHOLD_DEFAULT)}, &find_similar_images),
    long_cmd("scan_personal_similar", &scan_personal_similar),
    long_cmd("image_dims", {"path"}, &image_dims),
    long_cmd("image_thumb", {"path", with_default("max", THUMB_MAX_DEFAULT)}, &image_thumb),
    long_cmd("scan_folder", {"path"}, &scan_folder),
    long_cmd("scan_system_junk", &scan_system_junk),
    long_cmd("scan_privacy", &scan_privacy),
    long_cmd("scan_dev_junk", &scan_dev_junk),
    long_cmd("mail_attachments", &mail_attachments),
    long_cmd("list_simulators", &list_simulators),
    long_cmd("delete_simulators", {"udids"}, &delete_simulators),
    long_cmd("list_ios_backups", &list_ios_backups),
    long_cmd("list_apps", &list_apps),
    long_cmd("uninstall_windows_app", {"key"}, &uninstall_windows_app),
    long_cmd("find_orphans", &find_orphans),
    long_cmd("app_leftovers", {"appPath", "bundleId", "name"}, &app_leftovers),
    long_cmd("list_startup_items", &list_startup_items),
    long_cmd("startup_entries", &startup_entries),
    long_cmd("set_startup_enabled", {"kind", "id", "enable"}, &set_startup_enabled),
    long_cmd("disable_startup_item", {"kind", "name", "path"}, &disable_startup_item),
    long_cmd("software_updates", &software_updates),
    long_cmd("system_updates", &system_updates),
    long_cmd("update_software", {"id", "manager", "include_unknown"}, &update_software),
    long_cmd("disk_usage", &disk_usage),
    long_cmd("system_monitor", &system_monitor),
    long_cmd("force_quit", {"pids"}, &force_quit),
    long_cmd("focus_state", &focus_state),
    long_cmd("focus_quit", {"pids"}, &focus_quit),
    long_cmd("top_processes", &top_processes),
    long_cmd("memory_status", &memory_status),
    long_cmd("uptime_info", &uptime_info),
    long_cmd("health_score", [] { return health_score(); }),
    long_cmd("storage_breakdown", [] { return storage_breakdown(); }),
    long_cmd("folder_sizes", {"path"}, &space_map),
    long_cmd("run_tool", {"id"}, &run_tool),
    long_cmd("win_maint_status", &win_maint_status),
    long_cmd("clean_win_updates", &clean_win_updates),
    long_cmd("win_component_cleanup", &win_component_cleanup),
    long_cmd("wipe_free_space", &wipe_free_space),
    long_cmd("scan_registry_orphans", &scan_registry_orphans),
    long_cmd("clean_registry_orphans", {"keys"}, &clean_registry_orphans),
    long_cmd("security_checkup", &security_checkup),
    long_cmd("malware_status", &malware_status),
    long_cmd("malware_scan", {"path"}, &malware_scan),
    long_cmd_answered_at_once("install_clamav", &install_clamav),
    long_cmd("harden", {"keys"}, &harden),
    long_cmd("adblock_set", {"enable"}, [](bool enable) { return adblock_set(enable); }),
    long_cmd("browser_extensions", &browser_extensions),
    long_cmd("scan_threats", &scan_threats),
    long_cmd("app_permissions", &app_permissions),
    long_cmd("quarantine_scan", &quarantine_scan),
    long_cmd("network_listeners", &network_listeners),
    long_cmd("granted_permissions", &granted_permissions),
    long_cmd("system_hijacks", &system_hijacks),
    long_cmd("persistence_audit", &persistence_audit),
    long_cmd("app_trust", &app_trust),
    long_cmd("sharing_audit", &sharing_audit),
    long_cmd("integrity_audit", &integrity_audit),
    long_cmd("recent_downloads", &recent_downloads),
    long_cmd("system_extensions", &system_extensions),
    long_cmd("wifi_audit", &wifi_audit),
    long_cmd("timemachine_audit", &timemachine_audit),
    long_cmd("script_persistence", &script_persistence),
  }};
  // clang-format on
  return COMMAND_TABLE;
}

CommandTable::CommandTable(std::vector<CommandRow> rows) : rows_(std::move(rows)) {
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    std::string_view name = rows_[i].name;
    if (name.size() < 6 || name.size() > 25) {
      throw std::logic_error("command name of 6 to 25 bytes expected: " + std::string(name));
    }
    if (find(name) != nullptr) throw std::logic_error("command listed twice: " + std::string(name));
    by_length_[name.size()].push_back(i);
  }
}

const CommandRow* CommandTable::find(std::string_view name) const {
  if (name.size() < 6 || name.size() > 25) return nullptr;
  for (std::size_t i : by_length_[name.size()]) {
    if (rows_[i].name == name) return &rows_[i];
  }
  return nullptr;
}

}  // namespace tolvaris
