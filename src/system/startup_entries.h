// What starts at logon: the system's startup commands and the root folder's scheduled tasks,
// and switching one of them on or off.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tolvaris {

struct StartupEntry {
  std::string name;
  std::string detail;
  std::string kind;
  std::string id;
  bool enabled{false};
  static constexpr void fields(auto& r, auto&& f) {
    f("name", r.name);
    f("detail", r.detail);
    f("kind", r.kind);
    f("id", r.id);
    f("enabled", r.enabled);
  }
};

struct StartupItem {
  std::string name;
  std::string path;
  std::string kind;
  static constexpr void fields(auto& r, auto&& f) {
    f("name", r.name);
    f("path", r.path);
    f("kind", r.kind);
  }
};

// One "Name|Command|Scope|Value|Approval" line per startup command. Scope names where Windows
// keeps the entry's switch ("user-run", "user-folder", "machine-run", "machine-run32",
// "machine-folder"; empty for a place that has none), Value the approval value's name there,
// and Approval its bytes in hex ("03-00-…"), empty when it has none.
extern const char* const STARTUP_COMMANDS_SCRIPT;
// One "TaskName|State" line per task of the root task folder.
extern const char* const ROOT_TASKS_SCRIPT;

// An approval value's hex bytes: switched on unless the first byte is odd; no value is on.
bool startup_approved(std::string_view bytes);
std::vector<StartupEntry> parse_startup_commands(std::string_view output);
std::vector<StartupEntry> parse_root_tasks(std::string_view output);
// Lower-cased names compared byte by byte (a prefix first); stable.
void sort_startup_entries(std::vector<StartupEntry>& entries);

std::vector<StartupEntry> startup_entries();

// A startup command's id is "scope:value" (its switch's place and value name); one with no
// known place is ":name". The PowerShell script that switches one item; none for an unknown
// kind or an id that names no place where the switch can be written.
std::optional<std::string> startup_switch_script(const std::string& kind, const std::string& id,
                                                 bool enable);
// Fails with "Unknown startup item.", "This startup item can't be switched on or off here.",
// PowerShell's start error or its trimmed error output. A machine-wide entry is switched
// through the elevated runner (the user sees the administrator prompt).
Result<Nothing> set_startup_enabled(const std::string& kind, const std::string& id, bool enable);

// Another platform's layout of the Startup view: inert here.
std::vector<StartupItem> list_startup_items();
Nothing disable_startup_item(const std::string& kind, const std::string& name,
                             const std::string& path);

}  // namespace tolvaris
