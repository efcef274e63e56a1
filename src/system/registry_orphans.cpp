#include "system/registry_orphans.h"

#include <charconv>

#include "lib/data_dir.h"
#include "lib/process.h"
#include "lib/text.h"
#include "lib/walker.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace tolvaris {

const char* const REGISTRY_ORPHAN_SCRIPT =
    "$ErrorActionPreference='SilentlyContinue'; "
    "$paths=@('HKLM:\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\*',"
    "'HKLM:\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\*',"
    "'HKCU:\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\*'); "
    "Get-ItemProperty $paths | Where-Object { $_.DisplayName -and $_.InstallLocation -and "
    "($_.InstallLocation.Trim() -ne '') -and -not (Test-Path -LiteralPath $_.InstallLocation) } | "
    "ForEach-Object { $k=($_.PSPath -replace '.*Registry::',''); \"$($_.DisplayName)||$($_.Publisher)||$k\" }";

std::vector<RegistryOrphan> parse_registry_orphans(std::string_view output) {
  std::vector<RegistryOrphan> out;
  for (auto line : split_lines(output)) {
    std::vector<std::string_view> pieces;
    size_t from = 0;
    while (true) {
      size_t bar = line.find("||", from);
      pieces.push_back(
          line.substr(from, bar == std::string_view::npos ? std::string_view::npos : bar - from));
      if (bar == std::string_view::npos) break;
      from = bar + 2;
    }
    if (pieces.size() != 3 || !pieces[2].starts_with("HKEY_")) continue;
    out.push_back(RegistryOrphan{std::string(trim(pieces[0])), std::string(trim(pieces[1])),
                                 std::string(trim(pieces[2]))});
  }
  return out;
}

std::vector<RegistryOrphan> scan_registry_orphans() {
  return parse_registry_orphans(run_powershell(REGISTRY_ORPHAN_SCRIPT));
}

bool is_safe_registry_key(std::string_view key) {
  if (!key.starts_with("HKEY_")) return false;
  if (key.find_first_of("\n\r\"$%&;<>`|") != std::string_view::npos) return false;
  for (std::string_view q : {"\xE2\x80\x9C", "\xE2\x80\x9D", "\xE2\x80\x9E"}) {  // “ ” „
    if (key.find(q) != std::string_view::npos) return false;
  }
  return true;
}

bool is_uninstall_entry_key(std::string_view key) {
  static constexpr std::string_view parents[] = {
      "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\",
      "HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\",
      "HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\",
  };
  for (auto parent : parents) {
    if (!starts_with_ci(key, parent)) continue;
    std::string_view entry = key.substr(parent.size());
    return !entry.empty() && entry.find('\\') == std::string_view::npos;
  }
  return false;
}

std::string registry_clean_script(const std::string& backup_dir,
                                  const std::vector<std::string>& keys,
                                  const std::string& result_file) {
  // Numbering goes on after the highest backup already in the folder, so an earlier run's
  // backups are never replaced; /y only keeps reg from asking in the hidden window.
  std::string s =
      "$dir='" + ps_quote(backup_dir) +
      "'; New-Item -ItemType Directory -Force -Path $dir | Out-Null; $i=0; $b=0; $d=0; "
      "Get-ChildItem -LiteralPath $dir -Filter 'orphan_*.reg' | ForEach-Object { "
      "if ($_.BaseName -match '^orphan_(\\d{1,9})$') { $n=[int]$Matches[1]; if ($n -ge $i) { $i=$n+1 } } }; ";
  // A key is deleted only once its backup is on disk; the counts go back through the result
  // file, since the elevated run answers nothing else.
  for (const auto& key : keys) {
    const std::string k = "'" + ps_quote(key) + "'";
    s += "reg export " + k +
         " \"$dir\\orphan_$i.reg\" /y | Out-Null; "
         "if ($LASTEXITCODE -eq 0 -and (Test-Path -LiteralPath \"$dir\\orphan_$i.reg\")) { $b++; "
         "reg delete " +
         k + " /f | Out-Null; if ($LASTEXITCODE -eq 0) { $d++ } }; $i++; ";
  }
  s += "[IO.File]::WriteAllText('" + ps_quote(result_file) + "', \"$b $d\")";
  return s;
}

std::optional<RegistryCleanCounts> parse_registry_clean_result(std::string_view text) {
  auto words = split_whitespace(text);
  if (words.size() != 2) return std::nullopt;
  auto number = [](std::string_view w) -> std::optional<std::uint64_t> {
    std::uint64_t v = 0;
    auto r = std::from_chars(w.data(), w.data() + w.size(), v);
    if (r.ec != std::errc() || r.ptr != w.data() + w.size()) return std::nullopt;
    return v;
  };
  auto backed_up = number(words[0]);
  auto deleted = number(words[1]);
  if (!backed_up || !deleted || *deleted > *backed_up) return std::nullopt;
  return RegistryCleanCounts{*backed_up, *deleted};
}

namespace {

// An empty file of our own for the elevated script's counts; removed again by the caller.
Result<std::string> make_result_file() {
  auto temp = temp_dir();
  if (!temp) return Error{"Temporary folder not found."};
  return write_private_file(*temp, "tolvaris-registry-", "");
}

}  // namespace

Result<std::string> clean_registry_orphans(const std::vector<std::string>& keys) {
  return clean_registry_orphans_with(keys, {});
}

Result<std::string> clean_registry_orphans_with(const std::vector<std::string>& keys,
                                                const RegistryOrphanHooks& hooks) {
  std::vector<std::string> safe;
  for (const auto& k : keys) {
    if (is_safe_registry_key(k) && is_uninstall_entry_key(k)) safe.push_back(k);
  }
  if (safe.empty()) return Error{"Nothing to remove."};
  auto home = home_dir();
  if (!home) return Error{"Home folder not found."};
  const std::string backup = join_path(join_path(*home, "Desktop"), REGISTRY_BACKUP_FOLDER);
  auto result_file = make_result_file();
  if (!result_file) return Error{result_file.error()};
  const std::string script = registry_clean_script(backup, safe, result_file.value());
  auto r = hooks.run_elevated ? hooks.run_elevated(script) : run_powershell_elevated(script);
  auto written = read_file(result_file.value());
  static_cast<void>(remove_file(result_file.value()));  // read already: what it said is kept
  if (!r) return Error{r.error()};
  auto counts = written ? parse_registry_clean_result(*written) : std::nullopt;
  if (!counts) return Error{"The registry cleanup did not report what it removed."};
  if (counts->deleted == 0) {
    if (counts->backed_up == 0)
      return Error{"No entry was removed: their .reg backups could not be written."};
    return Error{"No entry was removed: the registry did not allow deleting them."};
  }
  const std::uint64_t n = counts->deleted;
  return "Removed " + std::to_string(n) + " orphaned entr" + (n == 1 ? "y" : "ies") +
         " \xE2\x80\x94 a .reg backup of each is on your Desktop (Tolvaris-Registry-Backup).";
}

}  // namespace tolvaris
