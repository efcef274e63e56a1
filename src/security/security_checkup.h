// The six protection checks of the Protection view, each probed by one PowerShell expression
// or one registry query, and the hardening switch that exists only on another platform.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tolvaris {

struct CheckResult {
  std::string key;
  std::string label;
  std::string status;
  bool ok{false};
  std::string detail;
  static constexpr void fields(auto& r, auto&& f) {
    f("key", r.key);
    f("label", r.label);
    f("status", r.status);
    f("ok", r.ok);
    f("detail", r.detail);
  }
};

// Probe texts, each run as a PowerShell script (run_powershell_program).
extern const char* const DEFENDER_AV_PROBE;
extern const char* const DEFENDER_RTP_PROBE;
extern const char* const FIREWALL_PROBE;
extern const char* const BITLOCKER_PROBE;
extern const char* const UPDATES_PROBE;
// Registry probes, run as "reg" "query" key "/v" value.
extern const char* const UAC_KEY;
extern const char* const UAC_VALUE;
extern const char* const SMARTSCREEN_KEY;
extern const char* const SMARTSCREEN_VALUE;

// A registry query: the value's output, the value absent, or no answer at all.
struct RegRead {
  enum State { Found, Absent, Unreadable };
  State state = Unreadable;
  std::string text;  // reg's standard output when found
};

// What each probe printed (standard output then standard error; "" when it could not run).
struct CheckupProbes {
  std::string defender_av;
  std::string defender_rtp;
  std::string firewall;   // standard output only, and only of a run that exited with 0
  std::string bitlocker;  // standard output only, and only of a run that exited with 0
  std::string updates;
  std::string uac;
  RegRead smartscreen;
};

// A row with status "On"/"Off" and the detail that goes with the flag. A state that cannot be
// read is a row with status "Unknown" (ok false), never "Off".
CheckResult make_check(std::string_view key, std::string_view label, bool ok,
                       std::string_view ok_detail, std::string_view not_ok_detail);

// The firewall row: "On" only when every profile's switch is on; "Off" when none is, "Partly
// off" naming the profiles that are off, "Unknown" when no profile could be read.
CheckResult firewall_check(std::string_view output);

// The six rows, always in the order defender, firewall, bitlocker, updates, uac, smartscreen.
std::vector<CheckResult> checkup_rows(const CheckupProbes& probes);

// Runs the seven probes one after another and rates them.
std::vector<CheckResult> security_checkup();

// Hardening is not offered on Windows: fails with "Available on macOS only." for any keys.
Result<std::string> harden(const std::vector<std::string>& keys);

}  // namespace tolvaris
