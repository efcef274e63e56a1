#include "system/apps.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "lib/process.h"
#include "lib/scan_state.h"
#include "lib/text.h"

namespace tolvaris {

const char* const UNINSTALL_ROOTS[3] = {
    "HKLM:\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
    "HKLM:\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
    "HKCU:\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"};

// Each entry names the key it was read from: its root, as written here, and its sub-key name.
// A repeated display name is dropped, first root first; the row that stays is one entry whole,
// so it acts on the key it shows.
const char* const LIST_APPS_SCRIPT =
    "$roots = @('HKLM:\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall',"
    "'HKLM:\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall',"
    "'HKCU:\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall')\n"
    "$seen = @{}\n"
    "foreach ($r in $roots) {\n"
    "  Get-ItemProperty \"$r\\*\" -ErrorAction SilentlyContinue |\n"
    "    Where-Object { $_.DisplayName -and $_.SystemComponent -ne 1 -and ($_.UninstallString -or $_.InstallLocation) } |\n"
    "    ForEach-Object {\n"
    "      $n = ([string]$_.DisplayName).Trim()\n"
    "      if (-not $n -or $seen.ContainsKey($n)) { return }\n"
    "      $seen[$n] = $true\n"
    "      $sz = 0\n"
    "      if ($_.EstimatedSize) { try { $sz = [int64]$_.EstimatedSize * 1024 } catch { $sz = 0 } }\n"
    "      [pscustomobject]@{ name = $n; size = $sz; path = [string]$_.InstallLocation; "
    "id = [string]$_.PSChildName; date = [string]$_.InstallDate; "
    "key = $r + '\\' + [string]$_.PSChildName } | ConvertTo-Json -Compress\n"
    "    }\n"
    "}\n";

std::vector<AppEntry> parse_app_list(std::string_view output) {
  std::vector<AppEntry> out;
  for (auto raw : split_lines(output)) {
    std::string_view line = trim(raw);
    if (line.empty() || line.front() != '{') continue;
    auto j = nlohmann::json::parse(line, nullptr, false);
    if (!j.is_object()) continue;
    auto name = j.find("name");
    if (name == j.end() || !name->is_string() || name->get_ref<const std::string&>().empty())
      continue;
    auto text = [&](const char* key) -> std::string {
      auto it = j.find(key);
      return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    std::uint64_t size = 0;
    if (auto s = j.find("size"); s != j.end() && s->is_number_unsigned())
      size = s->get<std::uint64_t>();
    AppEntry e;
    e.name = name->get<std::string>();
    e.path = text("path");
    e.size = Bytes{size};
    e.bundle_id = text("id");
    e.key = text("key");
    out.push_back(std::move(e));
  }
  return out;
}

void sort_apps_by_size(std::vector<AppEntry>& apps) {
  std::stable_sort(apps.begin(), apps.end(),
                   [](const AppEntry& a, const AppEntry& b) { return a.size > b.size; });
}

std::vector<AppEntry> list_apps() {
  auto apps = parse_app_list(run_powershell(LIST_APPS_SCRIPT));
  sort_apps_by_size(apps);
  SCAN_TOTAL.store(apps.size(), std::memory_order_relaxed);
  return apps;
}

bool is_uninstall_key(std::string_view key) {
  for (const char* root : UNINSTALL_ROOTS) {
    std::string_view r(root);
    if (key.size() <= r.size() + 1 || !key.starts_with(r) || key[r.size()] != '\\') continue;
    std::string_view name = key.substr(r.size() + 1);
    // A sub-key name holds no separator: one could only reach another key ("..\..\Run").
    return name.find_first_of("\\/") == std::string_view::npos && name != "." && name != "..";
  }
  return false;
}

std::string uninstall_lookup_script(const std::string& key) {
  return "$k = '" + ps_quote(key) + "'\n" +
         "if (Test-Path -LiteralPath $k) {\n"
         "  $p = Get-ItemProperty -LiteralPath $k\n"
         "  $cmd = if ($p.QuietUninstallString) { $p.QuietUninstallString } else { $p.UninstallString }\n"
         "  if ($cmd) { Write-Output $cmd }\n"
         "}\n";
}

Result<std::string> uninstall_windows_app(const std::string& key) {
  if (trim(key).empty()) return Error{"Missing app id."};
  // Only the key a listed row was read from: never another hive's key of the same name.
  if (!is_uninstall_key(key)) return Error{"Invalid uninstall key."};
  const Error not_found{"Couldn't find this app's uninstaller in the registry."};
  // Only what a clean run printed is a command: error text must never reach cmd.
  ProgramRun lookup = run_powershell_program(uninstall_lookup_script(key));
  if (lookup.refused) return Error{lookup.start_error};
  if (!lookup.started || lookup.exit_code != 0) return not_found;
  std::string cmd(trim(lookup.out));
  if (cmd.empty()) return not_found;
  // The registered command is run as written; cmd gets it as one argument after /c.
  auto started = start_detached("cmd", {"/c", cmd});
  if (!started) return Error{started.error()};
  return std::string(
      "Uninstaller launched \xE2\x80\x94 follow its prompts to finish removing the app.");
}

}  // namespace tolvaris
