// Microsoft Defender: whether it can scan, and a custom scan of one folder with the threats
// Defender has on record.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lib/records.h"
#include "lib/result.h"

namespace tolvaris {

// The two probe outputs (AntivirusEnabled, RealTimeProtectionEnabled) rated: a flag is on when
// some line, trimmed, is "true" in any ASCII case.
MalwareStatus parse_malware_status(std::string_view av_output, std::string_view rtp_output);

MalwareStatus malware_status();

// What is scanned: the path as given, or home + "/Downloads" when it is blank.
std::string malware_scan_target(const std::string& path);

// The scan script for a target; the target sits in a single-quoted string.
std::string malware_scan_script(const std::string& target);

// One finding per line "resources|threat name" with a non-blank first part, in line order.
std::vector<MalwareFinding> parse_threat_lines(std::string_view output);

// Scans the folder and lists every threat Defender reports (its whole history).
Result<std::vector<MalwareFinding>> malware_scan(const std::string& path);

// Windows scans with the built-in engine; there is nothing to install.
Result<Nothing> install_clamav();

}  // namespace tolvaris
