#include "system/maintenance_tools.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "lib/process.h"
#include "lib/text.h"
#include "platform/env.h"

namespace tolvaris {

const char* const UPDATE_CACHE_SIZE_SCRIPT =
    "(Get-ChildItem -LiteralPath \"$env:windir\\SoftwareDistribution\\Download\" -Recurse -Force "
    "-ErrorAction SilentlyContinue | Measure-Object -Property Length -Sum).Sum";
const char* const CLEAN_UPDATE_CACHE_SCRIPT =
    "Stop-Service -Name wuauserv,bits -Force -ErrorAction SilentlyContinue; "
    "Get-ChildItem -LiteralPath \"$env:windir\\SoftwareDistribution\\Download\" -Force "
    "-ErrorAction SilentlyContinue | Remove-Item -Recurse -Force -ErrorAction SilentlyContinue; "
    "Start-Service -Name wuauserv,bits -ErrorAction SilentlyContinue; exit 0";
const char* const UPDATE_SERVICES_DOWN_SCRIPT =
    "@(Get-Service -Name wuauserv,bits -ErrorAction SilentlyContinue | "
    "Where-Object { $_.Status -ne 'Running' }).Count";
const char* const COMPONENT_CLEANUP_SCRIPT =
    "Dism.exe /Online /Cleanup-Image /StartComponentCleanup";
const char* const PURGE_CLIPBOARD_SCRIPT = "Set-Clipboard -Value ' '";
const char* const CLEAR_THUMBNAILS_SCRIPT =
    "Get-ChildItem \"$env:LOCALAPPDATA\\Microsoft\\Windows\\Explorer\\thumbcache_*.db\" "
    "-ErrorAction SilentlyContinue | Remove-Item -Force -ErrorAction SilentlyContinue";
const char* const WIN_MAINT_NOTE =
    "Frees the Windows Update download cache and the component store (WinSxS). Windows re-creates anything "
    "it still needs.";

namespace {

// A whole line as a decimal number: optional sign, digits, point and exponent (1.5E+15 too).
std::optional<double> parse_decimal(std::string_view s) {
  // from_chars also reads "inf", "Infinity" and "NaN"; a sum is only ever written in digits.
  if (s.find_first_not_of("0123456789+-.eE") != std::string_view::npos) return std::nullopt;
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) return std::nullopt;
  }
  double v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || r.ptr != s.data() + s.size()) return std::nullopt;
  if (r.ec == std::errc::result_out_of_range) {
    // Too small is zero; too large is infinite, kept with its sign.
    size_t e = s.find_first_of("eE");
    if (e != std::string_view::npos && e + 1 < s.size() && s[e + 1] == '-') return 0.0;
    return s.front() == '-' ? -HUGE_VAL : HUGE_VAL;
  }
  if (r.ec != std::errc()) return std::nullopt;
  return v;
}

// Fraction dropped; negative and not-a-number give 0, beyond the range the largest value.
std::uint64_t saturate(double v) {
  if (std::isnan(v) || v <= 0) return 0;
  if (v >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(v);
}

}  // namespace

// A tool answers its sentence only when its program ran and exited with 0.
Result<std::string> run_tool(const std::string& id) {
  if (id == "flush_dns") {
    if (!run_succeeds("ipconfig", {"/flushdns"})) return Error{"Couldn't flush the DNS cache."};
    return std::string("DNS cache flushed.");
  }
  if (id == "purge_clipboard") {
    if (!run_powershell_succeeds(PURGE_CLIPBOARD_SCRIPT))
      return Error{"Couldn't clear the clipboard."};
    return std::string("Clipboard cleared.");
  }
  if (id == "restart_explorer") {
    const bool stopped = run_succeeds("taskkill", {"/f", "/im", "explorer.exe"});
    // Started again whatever taskkill did, so the desktop is never left without Explorer. The
    // empty argument is start's window title, so explorer.exe is not taken for one; cmd returns
    // as soon as start has launched it.
    const bool started = run_succeeds("cmd", {"/c", "start", "", "explorer.exe"});
    if (!stopped || !started) return Error{"Couldn't restart Windows Explorer."};
    return std::string("Windows Explorer restarted.");
  }
  if (id == "clear_thumbnails") {
    if (!run_powershell_succeeds(CLEAR_THUMBNAILS_SCRIPT))
      return Error{"Couldn't clear the thumbnail cache."};
    return std::string("Thumbnail cache cleared \xE2\x80\x94 Explorer rebuilds it as you browse.");
  }
  if (id == "flush_font_cache") {
    (void)run_program("net", {"stop", "FontCache"});
    if (!run_succeeds("net", {"start", "FontCache"})) {
      return Error{
          "Couldn't restart the Font Cache service \xE2\x80\x94 it may need administrator rights."};
    }
    return std::string("Font cache service restarted.");
  }
  return Error{"This tool isn't available on Windows."};
}

std::uint64_t parse_update_cache(std::string_view output) {
  for (auto line : split_lines(output)) {
    if (auto v = parse_decimal(trim(line))) return saturate(*v);
  }
  return 0;
}

WinMaintStatus win_maint_status() {
  return WinMaintStatus{true, Bytes{parse_update_cache(run_powershell(UPDATE_CACHE_SIZE_SCRIPT))},
                        WIN_MAINT_NOTE};
}

Result<std::string> clean_win_updates() {
  const Bytes before{parse_update_cache(run_powershell(UPDATE_CACHE_SIZE_SCRIPT))};
  // The elevated script ends with exit 0: a service that will not start again (Windows Update
  // set to Disabled) is reported below as a note, not as a failed cleanup.
  auto r = run_powershell_elevated(CLEAN_UPDATE_CACHE_SCRIPT);
  if (!r) return Error{r.error()};
  // What was cleared is what the folder lost; files in use stay and are not counted.
  const Bytes after{parse_update_cache(run_powershell(UPDATE_CACHE_SIZE_SCRIPT))};
  std::string answer = "Cleared the Windows Update download cache (" +
                       format_size(before > after ? before - after : Bytes{0}) + ").";
  if (parse_update_cache(run_powershell(UPDATE_SERVICES_DOWN_SCRIPT)) > 0) {
    answer +=
        " The update services did not start again \xE2\x80\x94 Windows Update may be turned off.";
  }
  return answer;
}

Result<std::string> win_component_cleanup() {
  auto r = run_powershell_elevated(COMPONENT_CLEANUP_SCRIPT);
  if (!r) return Error{r.error()};
  return std::string(
      "Component store cleanup finished \xE2\x80\x94 superseded update files removed.");
}

Result<std::string> wipe_free_space() {
  // An empty value would make cipher wipe whatever drive is current.
  auto drive = env_var("SystemDrive");
  if (!drive || drive->empty()) drive = "C:";
  auto r = run_change("cipher", {"/w:" + *drive + "\\"});
  if (!r) return Error{r.error()};
  return std::string(
      "Free space wiped \xE2\x80\x94 previously-deleted files can no longer be recovered.");
}

}  // namespace tolvaris
