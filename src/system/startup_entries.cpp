#include "system/startup_entries.h"

#include <algorithm>
#include <charconv>

#include "lib/process.h"
#include "lib/text.h"

namespace tolvaris {

const char* const STARTUP_APPROVED_KEY =
    "HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
// The approval values that set_startup_enabled writes are read in the same run, so a program
// switched off lists as off.
const char* const STARTUP_COMMANDS_SCRIPT =
    "$a=Get-Item -LiteralPath 'HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run' "
    "-ErrorAction SilentlyContinue; "
    "Get-CimInstance Win32_StartupCommand | ForEach-Object { "
    "$v=if ($a) { $a.GetValue($_.Name) }; "
    "$h=if ($v -is [byte[]]) { [BitConverter]::ToString($v) } else { '' }; "
    "\"$($_.Name)|$($_.Command)|$($_.Location)|$h\" }";
const char* const ROOT_TASKS_SCRIPT =
    "Get-ScheduledTask | Where-Object { $_.TaskPath -eq '\\' } | ForEach-Object { \"$($_.TaskName)|$($_.State)\" }";

bool startup_approved(std::string_view bytes) {
  // "03-00-00-…": the first byte decides; an odd one means switched off.
  std::string_view first = trim(bytes.substr(0, bytes.find('-')));
  unsigned value = 0;
  auto r = std::from_chars(first.data(), first.data() + first.size(), value, 16);
  if (first.empty() || r.ec != std::errc() || r.ptr != first.data() + first.size() || value > 0xFF)
    return true;
  return (value & 1) == 0;
}

std::vector<StartupEntry> parse_startup_commands(std::string_view output) {
  std::vector<StartupEntry> out;
  for (auto line : split_lines(output)) {
    size_t a = line.find('|');
    if (a == std::string_view::npos) continue;
    std::string name(trim(line.substr(0, a)));
    if (name.empty()) continue;
    // The command ends at the next bar; the location after it is not used. The approval is
    // the last of four or more fields (a line of three has none: switched on).
    std::string_view rest = line.substr(a + 1);
    std::string detail(trim(rest.substr(0, rest.find('|'))));
    const bool has_approval = std::count(rest.begin(), rest.end(), '|') >= 2;
    const bool enabled = !has_approval || startup_approved(rest.substr(rest.rfind('|') + 1));
    out.push_back(StartupEntry{name, detail, "startup", name, enabled});
  }
  return out;
}

std::vector<StartupEntry> parse_root_tasks(std::string_view output) {
  std::vector<StartupEntry> out;
  for (auto line : split_lines(output)) {
    size_t a = line.find('|');
    std::string name(trim(line.substr(0, a)));
    if (name.empty()) continue;
    std::string state =
        a == std::string_view::npos ? "" : to_lower_unicode(trim(line.substr(a + 1)));
    out.push_back(StartupEntry{name, "Scheduled task", "task", name, state != "disabled"});
  }
  return out;
}

void sort_startup_entries(std::vector<StartupEntry>& entries) {
  std::vector<std::pair<std::string, StartupEntry>> keyed;
  keyed.reserve(entries.size());
  for (auto& e : entries) keyed.emplace_back(to_lower_unicode(e.name), std::move(e));
  // std::string compares bytes as unsigned char, so this is UTF-8 byte order.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  entries.clear();
  for (auto& [k, e] : keyed) entries.push_back(std::move(e));
}

std::vector<StartupEntry> startup_entries() {
  auto out = parse_startup_commands(run_powershell(STARTUP_COMMANDS_SCRIPT));
  auto tasks = parse_root_tasks(run_powershell(ROOT_TASKS_SCRIPT));
  out.insert(out.end(), std::make_move_iterator(tasks.begin()),
             std::make_move_iterator(tasks.end()));
  sort_startup_entries(out);
  return out;
}

std::optional<std::string> startup_switch_script(const std::string& kind, const std::string& id,
                                                 bool enable) {
  if (kind == "startup") {
    // The key is created only when missing: New-Item -Force on an existing key would replace it
    // and lose the approvals of every other startup program.
    return std::string("$b=[byte[]](") +
           (enable ? "02,00,00,00,00,00,00,00,00,00,00,00"
                   : "03,00,00,00,00,00,00,00,00,00,00,00") +
           "); $k='" + STARTUP_APPROVED_KEY +
           "'; if (-not (Test-Path -LiteralPath $k)) { New-Item -Path $k -Force | Out-Null }; "
           "Set-ItemProperty -LiteralPath $k -Name '" +
           ps_quote(id) + "' -Value $b -Type Binary";
  }
  if (kind == "task") {
    // -TaskName takes a wildcard pattern; pick the one task whose name is exactly the id. A
    // refusal stops the script so that it exits non-zero despite the trailing Out-Null.
    return std::string("$t=Get-ScheduledTask -TaskPath '\\' | Where-Object { $_.TaskName -eq '") +
           ps_quote(id) +
           "' }; if (-not $t) { [Console]::Error.WriteLine('No scheduled task named ''" +
           ps_quote(id) + "'' in the root folder.'); exit 1 }; $t | " +
           (enable ? "Enable-ScheduledTask" : "Disable-ScheduledTask") +
           " -ErrorAction Stop | Out-Null";
  }
  return std::nullopt;
}

Result<Nothing> set_startup_enabled(const std::string& kind, const std::string& id, bool enable) {
  auto script = startup_switch_script(kind, id, enable);
  if (!script) return Error{"Unknown startup item."};
  auto r = run_change("powershell", {"-NoProfile", "-Command", *script});
  if (!r) return Error{r.error()};
  return Nothing{};
}

std::vector<StartupItem> list_startup_items() { return {}; }

Nothing disable_startup_item(const std::string&, const std::string&, const std::string&) {
  return Nothing{};
}

}  // namespace tolvaris
