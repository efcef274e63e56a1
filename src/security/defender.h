// Microsoft Defender: whether it can scan, and a custom scan of one folder with the threats
// that scan found there.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tolvaris {

struct MalwareStatus {
  std::string engine;
  bool available{false};
  bool realtime{false};
  std::string note;
  static constexpr void fields(auto& r, auto&& f) {
    f("engine", r.engine);
    f("available", r.available);
    f("realtime", r.realtime);
    f("note", r.note);
  }
};

struct MalwareFinding {
  std::string file;
  std::string threat;
  static constexpr void fields(auto& r, auto&& f) {
    f("file", r.file);
    f("threat", r.threat);
  }
};

// The two probe outputs (AntivirusEnabled, RealTimeProtectionEnabled) rated: a flag is on when
// some line, trimmed, is "true" in any ASCII case.
MalwareStatus parse_malware_status(std::string_view av_output, std::string_view rtp_output);

MalwareStatus malware_status();

// What is scanned: the path as given, or home + "/Downloads" when it is blank.
std::string malware_scan_target(const std::string& path);

// The scan script for a target; the target sits in a single-quoted string. It prints
// "start|<unix seconds>" before the scan, then per detection Defender has on record
// "threat|<unix seconds of its first detection>|<threat name>" followed by one
// "resource|<item>" line per item it was found in.
std::string malware_scan_script(const std::string& target);

// Whether a detection's item ("file:_C:\Users\me\x.exe", ...) lies in the folder or is it,
// compared by path components without regard to case, as Windows does.
bool resource_in_folder(std::string_view resource, std::string_view folder);

// What this scan found in the folder: the detections made since the scan started, each with
// its items inside the folder joined by ";"; detections with none are left out.
std::vector<MalwareFinding> parse_scan_findings(std::string_view output, std::string_view folder);

// Scans the folder and lists what the scan found in it.
Result<std::vector<MalwareFinding>> malware_scan(const std::string& path);

// Windows scans with the built-in engine; there is nothing to install.
Result<Nothing> install_clamav();

}  // namespace tolvaris
