#include "system/startup_entries.h"

#include <algorithm>
#include <charconv>

#include "lib/process.h"
#include "lib/text.h"

namespace tolvaris {

// Windows keeps each entry's switch at a place its location calls for: the user's Run entries
// under the user's StartupApproved\Run, the machine's under the machine's (Run32 for the 32-bit
// Run key), Startup-folder shortcuts under StartupApproved\StartupFolder by the shortcut's file
// name. The script names that place by a scope word, reads the approval there and prints
// "Name|Command|Scope|Value|Approval"; an entry elsewhere (RunOnce, another user's hive) has an
// empty scope.
const char* const STARTUP_COMMANDS_SCRIPT =
    "$me=[Security.Principal.WindowsIdentity]::GetCurrent().User.Value; "
    "$sa='\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\'; "
    "$run='\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run'; "
    "$keys=@{ 'user-run'='HKCU:' + $sa + 'Run'; 'machine-run'='HKLM:' + $sa + 'Run'; "
    "'machine-run32'='HKLM:' + $sa + 'Run32'; 'user-folder'='HKCU:' + $sa + 'StartupFolder'; "
    "'machine-folder'='HKLM:' + $sa + 'StartupFolder' }; "
    "Get-CimInstance Win32_StartupCommand | ForEach-Object { "
    "$l=[string]$_.Location; $n=[string]$_.Name; $c=[string]$_.Command; $v=$n; "
    "$s=if ($l -eq ('HKU\\' + $me + $run) -or $l -eq ('HKCU' + $run)) { 'user-run' } "
    "elseif ($l -eq ('HKLM' + $run)) { 'machine-run' } "
    "elseif ($l -eq 'HKLM\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run') { 'machine-run32' } "
    "elseif ($l -eq 'Startup') { 'user-folder' } "
    "elseif ($l -eq 'Common Startup') { 'machine-folder' } else { '' }; "
    "if ($s -like '*-folder') { $v=$c.Substring($c.LastIndexOf('\\') + 1); "
    "if ($v -notlike '*.lnk') { $v=$n + '.lnk' } }; "
    "$k=if ($s) { $keys[$s] } else { '' }; "
    "$a=if ($k) { Get-Item -LiteralPath $k -ErrorAction SilentlyContinue } else { $null }; "
    "$b=if ($a) { $a.GetValue($v) } else { $null }; "
    "$h=if ($b -is [byte[]]) { [BitConverter]::ToString($b) } else { '' }; "
    "\"$n|$c|$s|$v|$h\" }";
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

namespace {

struct ApprovalPlace {
  std::string_view scope;
  const char* key;
  bool machine;  // under HKLM: only an administrator may write it
};

constexpr ApprovalPlace APPROVAL_PLACES[] = {
    {"user-run",
     "HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run", false},
    {"user-folder",
     "HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\StartupFolder",
     false},
    {"machine-run",
     "HKLM:\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run", true},
    {"machine-run32",
     "HKLM:\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run32", true},
    {"machine-folder",
     "HKLM:\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\StartupFolder",
     true},
};

const ApprovalPlace* approval_place(std::string_view scope) {
  for (const auto& p : APPROVAL_PLACES) {
    if (p.scope == scope) return &p;
  }
  return nullptr;
}

std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (std::size_t bar; (bar = line.find('|', start)) != std::string_view::npos; start = bar + 1)
    out.push_back(line.substr(start, bar - start));
  out.push_back(line.substr(start));
  return out;
}

}  // namespace

std::vector<StartupEntry> parse_startup_commands(std::string_view output) {
  std::vector<StartupEntry> out;
  for (auto line : split_lines(output)) {
    const auto f = fields(line);
    if (f.size() < 2) continue;
    std::string name(trim(f[0]));
    if (name.empty()) continue;
    // The command ends at the next bar. Scope, value and approval are the last three fields of
    // five or more (a bar in the command adds fields in the middle).
    std::string detail(trim(f[1]));
    bool enabled = true;
    std::string id = ":" + name;  // no known place: cannot be switched here
    if (f.size() >= 5) {
      const std::string_view scope = trim(f[f.size() - 3]);
      const std::string_view value = f[f.size() - 2];
      enabled = startup_approved(f.back());
      if (approval_place(scope) != nullptr && !value.empty())
        id = std::string(scope) + ":" + std::string(value);
    }
    out.push_back(StartupEntry{name, detail, "startup", id, enabled});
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

namespace {

std::string approval_script(std::string_view key, std::string_view value, bool enable) {
  // The key is created only when missing: New-Item -Force on an existing key would replace it
  // and lose the approvals of every other startup program.
  return std::string("$b=[byte[]](") +
         (enable ? "02,00,00,00,00,00,00,00,00,00,00,00" : "03,00,00,00,00,00,00,00,00,00,00,00") +
         "); $k='" + std::string(key) +
         "'; if (-not (Test-Path -LiteralPath $k)) { New-Item -Path $k -Force | Out-Null }; "
         "Set-ItemProperty -LiteralPath $k -Name '" +
         ps_quote(value) + "' -Value $b -Type Binary";
}

}  // namespace

std::optional<std::string> startup_switch_script(const std::string& kind, const std::string& id,
                                                 bool enable) {
  if (kind == "startup") {
    const std::size_t colon = id.find(':');
    if (colon == std::string::npos) return std::nullopt;
    const ApprovalPlace* place = approval_place(std::string_view(id).substr(0, colon));
    const std::string_view value = std::string_view(id).substr(colon + 1);
    if (place == nullptr || value.empty()) return std::nullopt;
    return approval_script(place->key, value, enable);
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
  if (kind != "startup" && kind != "task") return Error{"Unknown startup item."};
  auto script = startup_switch_script(kind, id, enable);
  if (!script) return Error{"This startup item can't be switched on or off here."};
  // A machine-wide entry's switch is under HKLM: it is written with administrator rights.
  if (kind == "startup" && approval_place(std::string_view(id).substr(0, id.find(':')))->machine)
    return run_powershell_elevated(*script);
  auto r = run_powershell_change(*script);
  if (!r) return Error{r.error()};
  return Nothing{};
}

std::vector<StartupItem> list_startup_items() { return {}; }

Nothing disable_startup_item(const std::string&, const std::string&, const std::string&) {
  return Nothing{};
}

}  // namespace tolvaris
