#include "security/defender.h"

#include "lib/process.h"
#include "lib/text.h"
#include "platform/env.h"
#include "security/security_checkup.h"

namespace tolvaris {

namespace {

bool some_line_true(std::string_view out) {
  for (auto line : split_lines(out)) {
    if (to_lower_ascii(trim(line)) == "true") return true;
  }
  return false;
}

}  // namespace

MalwareStatus parse_malware_status(std::string_view av_output, std::string_view rtp_output) {
  MalwareStatus s;
  s.engine = "Microsoft Defender";
  s.available = some_line_true(av_output);
  s.realtime = some_line_true(rtp_output);
  s.note = s.available ? "Microsoft Defender's engine (with real-time protection) does the scanning."
                       : "Turn on Microsoft Defender in Windows Security to enable scanning.";
  return s;
}

MalwareStatus malware_status() {
  std::string av = run_powershell(DEFENDER_AV_PROBE);
  std::string rtp = run_powershell(DEFENDER_RTP_PROBE);
  return parse_malware_status(av, rtp);
}

std::string malware_scan_target(const std::string& path) {
  if (!trim(path).empty()) return path;
  auto home = home_dir();
  return home ? *home + "/Downloads" : path;
}

std::string malware_scan_script(const std::string& target) {
  return "Start-MpScan -ScanPath '" + ps_quote(target) +
         "' -ScanType CustomScan | Out-Null; Get-MpThreat | ForEach-Object { "
         "\"$(($_.Resources) -join ';')|$($_.ThreatName)\" }";
}

std::vector<MalwareFinding> parse_threat_lines(std::string_view output) {
  std::vector<MalwareFinding> out;
  for (auto line : split_lines(output)) {
    size_t bar = line.find('|');
    if (bar == std::string_view::npos) continue;
    std::string_view file = trim(line.substr(0, bar));
    if (file.empty()) continue;
    out.push_back(MalwareFinding{std::string(file), std::string(trim(line.substr(bar + 1)))});
  }
  return out;
}

Result<std::vector<MalwareFinding>> malware_scan(const std::string& path) {
  auto output = run_powershell_checked(malware_scan_script(malware_scan_target(path)));
  if (!output) return Error{output.error()};
  return parse_threat_lines(output.value());
}

Result<Nothing> install_clamav() {
  return Error{"Not needed \xE2\x80\x94 Windows uses the built-in Microsoft Defender engine."};
}

}  // namespace tolvaris
