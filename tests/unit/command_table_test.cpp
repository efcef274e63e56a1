// The command table: every command the page calls, with its kind and its argument keys and
// kinds in declaration order, since those decide the texts of argument errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "commands/command_table.h"
#include "support/arg_kinds.h"
#include "support/call.h"
#include "support/fixture.h"
#include "support/pictures.h"

namespace tolvaris {
namespace {

struct Expected {
  const char* name;
  CommandKind kind;
  std::vector<std::pair<const char*, ArgKind>> args;
};

constexpr auto Q = CommandKind::Quick;
constexpr auto L = CommandKind::Long;
constexpr auto TEXT = ArgKind::Text;
constexpr auto FLAG = ArgKind::Flag;
constexpr auto U64 = ArgKind::U64;
constexpr auto OPT32 = ArgKind::OptU32;
constexpr auto TEXTS = ArgKind::TextList;
constexpr auto U32S = ArgKind::U32List;
constexpr auto APP = ArgKind::App;

const std::vector<Expected>& expected_commands() {
  static const std::vector<Expected> all = {
      {"scan_progress", Q, {}},
      {"begin_scan", Q, {}},
      {"cancel_scan", Q, {}},
      {"realtime_monitor_status", Q, {}},
      {"set_realtime_monitor", Q, {{"enabled", FLAG}}},
      {"app_info", Q, {}},
      {"relaunch", Q, {{"", APP}}},
      {"log_error", Q, {{"context", TEXT}, {"message", TEXT}}},
      {"get_exclusions", Q, {}},
      {"add_exclusion", Q, {{"path", TEXT}}},
      {"remove_exclusion", Q, {{"path", TEXT}}},
      {"common_dirs", Q, {}},
      {"open_system_updater", Q, {}},
      {"adblock_status", Q, {}},
      {"save_security_report", Q, {{"html", TEXT}}},
      {"is_windows", Q, {}},
      {"access_status", Q, {}},
      {"notify", Q, {{"title", TEXT}, {"body", TEXT}}},
      {"reveal_path", Q, {{"path", TEXT}}},
      {"open_security_settings", Q, {{"pane", TEXT}}},
      {"open_disk_access_settings", Q, {}},
      {"enable_weekly_check", Q, {}},
      {"disable_weekly_check", Q, {}},
      {"enable_weekly_cleanup", Q, {}},
      {"disable_weekly_cleanup", Q, {}},
      {"weekly_check_status", Q, {}},
      {"weekly_cleanup_status", Q, {}},
      {"refresh_tray_reclaimable", L, {{"", APP}}},
      {"record_cleanup", L, {{"bytes", U64}}},
      {"cleanup_history", L, {}},
      {"recent_removals", L, {}},
      {"restore_removals", L, {{"trashed", TEXTS}}},
      {"clear_removals", L, {}},
      {"reclaimable_summary", L, {}},
      {"scan_cleanup", L, {}},
      {"move_to_trash", L, {{"paths", TEXTS}}},
      {"delete_paths", L, {{"paths", TEXTS}}},
      {"trash_size", L, {}},
      {"trash_items", L, {}},
      {"trash_info", L, {}},
      {"empty_trash", L, {}},
      {"auto_empty_trash_status", L, {}},
      {"set_auto_empty_trash", L, {{"enable", FLAG}}},
      {"run_smart_care", L, {{"duplicatePaths", TEXTS}}},
      {"privacy_traces", L, {}},
      {"scan_personal_duplicates", L, {}},
      {"find_duplicates", L, {{"path", TEXT}}},
      {"find_similar_images", L, {{"path", TEXT}, {"threshold", OPT32}}},
      {"scan_personal_similar", L, {}},
      {"image_dims", L, {{"path", TEXT}}},
      {"image_thumb", L, {{"path", TEXT}, {"max", OPT32}}},
      {"scan_folder", L, {{"path", TEXT}}},
      {"scan_system_junk", L, {}},
      {"scan_privacy", L, {}},
      {"scan_dev_junk", L, {}},
      {"mail_attachments", L, {}},
      {"list_simulators", L, {}},
      {"delete_simulators", L, {{"udids", TEXTS}}},
      {"list_ios_backups", L, {}},
      {"list_apps", L, {}},
      {"uninstall_windows_app", L, {{"key", TEXT}}},
      {"find_orphans", L, {}},
      {"app_leftovers", L, {{"appPath", TEXT}, {"bundleId", TEXT}, {"name", TEXT}}},
      {"list_startup_items", L, {}},
      {"startup_entries", L, {}},
      {"set_startup_enabled", L, {{"kind", TEXT}, {"id", TEXT}, {"enable", FLAG}}},
      {"disable_startup_item", L, {{"kind", TEXT}, {"name", TEXT}, {"path", TEXT}}},
      {"software_updates", L, {}},
      {"system_updates", L, {}},
      {"update_software", L, {{"id", TEXT}, {"manager", TEXT}, {"include_unknown", FLAG}}},
      {"disk_usage", L, {}},
      {"system_monitor", L, {}},
      {"force_quit", L, {{"pids", U32S}}},
      {"focus_state", L, {}},
      {"focus_quit", L, {{"pids", U32S}}},
      {"top_processes", L, {}},
      {"memory_status", L, {}},
      {"uptime_info", L, {}},
      {"health_score", L, {}},
      {"storage_breakdown", L, {}},
      {"folder_sizes", L, {{"path", TEXT}}},
      {"run_tool", L, {{"id", TEXT}}},
      {"win_maint_status", L, {}},
      {"clean_win_updates", L, {}},
      {"win_component_cleanup", L, {}},
      {"wipe_free_space", L, {}},
      {"scan_registry_orphans", L, {}},
      {"clean_registry_orphans", L, {{"keys", TEXTS}}},
      {"security_checkup", L, {}},
      {"malware_status", L, {}},
      {"malware_scan", L, {{"path", TEXT}}},
      {"install_clamav", L, {}},
      {"harden", L, {{"keys", TEXTS}}},
      {"adblock_set", L, {{"enable", FLAG}}},
      {"browser_extensions", L, {}},
      {"scan_threats", L, {}},
      {"app_permissions", L, {}},
      {"quarantine_scan", L, {}},
      {"network_listeners", L, {}},
      {"granted_permissions", L, {}},
      {"system_hijacks", L, {}},
      {"persistence_audit", L, {}},
      {"app_trust", L, {}},
      {"sharing_audit", L, {}},
      {"integrity_audit", L, {}},
      {"recent_downloads", L, {}},
      {"system_extensions", L, {}},
      {"wifi_audit", L, {}},
      {"timemachine_audit", L, {}},
      {"script_persistence", L, {}},
  };
  return all;
}

TEST(CommandTable, HoldsEveryCommandWithItsKindAndArguments) {
  const auto& table = command_table();
  const auto& expected = expected_commands();
  std::set<std::string_view> rows, wanted;
  for (const auto& row : table.rows()) rows.insert(row.name);
  for (const auto& e : expected) wanted.insert(e.name);
  EXPECT_EQ(rows, wanted) << "a command is missing from the table or the table has one too many";

  for (const auto& e : expected) {
    SCOPED_TRACE(e.name);
    const CommandRow* row = table.find(e.name);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->kind, e.kind);
    // Only install_clamav's fixed refusal is given without a worker.
    EXPECT_EQ(row->answered_at_once, std::string_view(e.name) == "install_clamav");
    ASSERT_EQ(row->args.size(), e.args.size());
    for (size_t i = 0; i < e.args.size(); ++i) {
      EXPECT_EQ(row->args[i].key, e.args[i].first);
      EXPECT_EQ(test::arg_kind_name(row->args[i].kind), test::arg_kind_name(e.args[i].second));
    }
  }
}

TEST(CommandTable, OnlyTheTwoOptionalArgumentsHaveDefaults) {
  for (const auto& row : command_table().rows()) {
    for (const auto& a : row.args) {
      std::string where = std::string(row.name) + "." + std::string(a.key);
      if (where == "image_thumb.max") {
        EXPECT_EQ(a.default_value, THUMB_MAX_DEFAULT);
      } else if (where == "find_similar_images.threshold") {
        EXPECT_EQ(a.default_value, SIMILAR_THRESHOLD_DEFAULT);
      } else {
        EXPECT_FALSE(a.default_value) << where;
      }
    }
  }
}

class CommandDefaults : public test::CommandTest {};

// The page asks for thumbnails without `max`: the row must hand the work the default size.
TEST_F(CommandDefaults, AThumbnailWithoutMaxIsTheDefaultSize) {
  const std::string png = fx.home + "/Pictures/wide.png";
  std::filesystem::create_directories(test::native_path(fx.home + "/Pictures"));
  test::save_gradient(png, 400, 100);

  using nlohmann::json;
  auto thumb = [&](json args) {
    auto r = test::call(dispatcher, "image_thumb", args);
    EXPECT_TRUE(r.ok) << r.payload;
    return r.payload;
  };
  const std::string by_default = thumb(json{{"path", png}});
  EXPECT_EQ(by_default, thumb(json{{"path", png}, {"max", THUMB_MAX_DEFAULT}}));
  EXPECT_EQ(by_default, thumb(json{{"path", png}, {"max", nullptr}}));
  EXPECT_NE(by_default, thumb(json{{"path", png}, {"max", 48}}));
}

// find() looks names up by length: every row must be reachable by its own name, and by no
// near miss of it.
TEST(CommandTable, EveryRowIsFoundByItsOwnNameOnly) {
  const auto& table = command_table();
  for (const auto& row : table.rows()) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(table.find(row.name), &row);
    std::string name(row.name);
    EXPECT_EQ(table.find(name + "_"), nullptr);
    EXPECT_EQ(table.find(name.substr(0, name.size() - 1)), nullptr);
    EXPECT_TRUE(std::all_of(name.begin(), name.end(),
                            [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; }));
  }
}

}  // namespace
}  // namespace tolvaris
