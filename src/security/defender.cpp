#include "security/defender.h"

#include <algorithm>
#include <charconv>
#include <optional>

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
  s.note = s.available
               ? "Microsoft Defender's engine (with real-time protection) does the scanning."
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
  // Get-MpThreat alone is Defender's whole history; the detections carry their time and the
  // items they were found in, so the parser can keep only what this scan found in the folder.
  return "$t0=[DateTimeOffset]::UtcNow.ToUnixTimeSeconds(); \"start|$t0\"; "
         "Start-MpScan -ScanPath '" +
         ps_quote(target) +
         "' -ScanType CustomScan | Out-Null; "
         "$n=@{}; Get-MpThreat | ForEach-Object { $n[[string]$_.ThreatID]=$_.ThreatName }; "
         "Get-MpThreatDetection | ForEach-Object { $d=$_.InitialDetectionTime; "
         "$s=if ($d) { ([DateTimeOffset]$d).ToUnixTimeSeconds() } else { '' }; "
         "\"threat|$s|$($n[[string]$_.ThreatID])\"; foreach ($r in $_.Resources) { \"resource|$r\" } }";
}

namespace {

// Windows path components, lower-cased: "\" and "/" both separate, empty and "." pieces
// drop out and ".." goes up one.
std::vector<std::string> windows_components(std::string_view path) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find_first_of("\\/", i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view part = path.substr(i, j - i);
    if (part == "..") {
      if (!out.empty()) out.pop_back();
    } else if (!part.empty() && part != ".") {
      out.push_back(to_lower_unicode(part));
    }
    i = j + 1;
  }
  return out;
}

std::optional<std::int64_t> unix_seconds(std::string_view s) {
  s = trim(s);
  std::int64_t v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace

bool resource_in_folder(std::string_view resource, std::string_view folder) {
  // "file:_C:\x.exe", "containerfile:_C:\a.zip", "webfile:_C:\x.exe|https://…|pid:…",
  // "file:_C:\a.zip->inner.exe": the item is the path after the kind, up to a bar or "->".
  std::string_view item = trim(resource);
  if (size_t kind = item.find(":_"); kind != std::string_view::npos) item.remove_prefix(kind + 2);
  item = item.substr(0, item.find('|'));
  item = item.substr(0, item.find("->"));
  const auto outer = windows_components(folder);
  const auto inner = windows_components(item);
  if (outer.empty() || inner.size() < outer.size()) return false;
  return std::equal(outer.begin(), outer.end(), inner.begin());
}

std::vector<MalwareFinding> parse_scan_findings(std::string_view output, std::string_view folder) {
  struct Detection {
    bool current = false;  // made since the scan started
    std::string threat;
    std::vector<std::string_view> inside;
  };
  std::optional<std::int64_t> start;
  std::vector<Detection> detections;
  for (auto line : split_lines(output)) {
    if (line.starts_with("start|")) {
      if (!start) start = unix_seconds(line.substr(6));
    } else if (line.starts_with("threat|")) {
      std::string_view rest = line.substr(7);
      size_t bar = rest.find('|');
      auto when = unix_seconds(rest.substr(0, bar));
      Detection d;
      d.current = start && when && *when >= *start;
      d.threat = bar == std::string_view::npos ? "" : std::string(trim(rest.substr(bar + 1)));
      detections.push_back(std::move(d));
    } else if (line.starts_with("resource|") && !detections.empty()) {
      std::string_view resource = trim(line.substr(9));
      if (!resource.empty() && resource_in_folder(resource, folder))
        detections.back().inside.push_back(resource);
    }
  }
  std::vector<MalwareFinding> out;
  for (const auto& d : detections) {
    if (!d.current || d.inside.empty()) continue;
    std::string file;
    for (auto r : d.inside) {
      if (!file.empty()) file += ';';
      file += r;
    }
    out.push_back(MalwareFinding{std::move(file), d.threat});
  }
  return out;
}

Result<std::vector<MalwareFinding>> malware_scan(const std::string& path) {
  const std::string target = malware_scan_target(path);
  auto output = run_powershell_checked(malware_scan_script(target));
  if (!output) return Error{output.error()};
  return parse_scan_findings(output.value(), target);
}

Result<Nothing> install_clamav() {
  return Error{"Not needed \xE2\x80\x94 Windows uses the built-in Microsoft Defender engine."};
}

}  // namespace tolvaris
