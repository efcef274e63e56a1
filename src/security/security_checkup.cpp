#include "security/security_checkup.h"

#include "lib/process.h"
#include "lib/text.h"

namespace tolvaris {

const char* const DEFENDER_AV_PROBE = "try{(Get-MpComputerStatus).AntivirusEnabled}catch{''}";
const char* const DEFENDER_RTP_PROBE =
    "try{(Get-MpComputerStatus).RealTimeProtectionEnabled}catch{''}";
// Each profile with its switch, e.g. "Domain=True,Private=True,Public=False": the profile names
// and the switch's values are the same in every display language.
const char* const FIREWALL_PROBE =
    "try{(Get-NetFirewallProfile | ForEach-Object { $_.Name + '=' + $_.Enabled }) -join ','}"
    "catch{''}";
// The shell's property of the drive, which a standard user may read (Get-BitLockerVolume needs
// administrator rights and fails without them).
const char* const BITLOCKER_PROBE =
    "try{(New-Object -ComObject Shell.Application).NameSpace($env:SystemDrive + '\\').Self."
    "ExtendedProperty('System.Volume.BitLockerProtection')}catch{''}";
const char* const UPDATES_PROBE = "try{(Get-Service wuauserv).Status}catch{''}";
const char* const UAC_KEY = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
const char* const UAC_VALUE = "EnableLUA";
const char* const SMARTSCREEN_KEY = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer";
const char* const SMARTSCREEN_VALUE = "SmartScreenEnabled";

namespace {

bool contains(std::string_view text, std::string_view needle) {
  return text.find(needle) != std::string_view::npos;
}

// The whole output, trimmed, is "true" in any ASCII case.
bool whole_text_true(std::string_view out) { return to_lower_ascii(trim(out)) == "true"; }

std::string reg_query(const char* key, const char* value) {
  return run_capture("reg", {"query", key, "/v", value});
}

// reg exits 1 when the value (or its key) does not exist.
RegRead reg_read(const char* key, const char* value) {
  ProgramRun r = run_program("reg", {"query", key, "/v", value});
  if (r.started && r.exit_code == 0) return RegRead{RegRead::Found, r.out};
  if (r.started && r.exit_code == 1) return RegRead{RegRead::Absent, ""};
  return RegRead{RegRead::Unreadable, ""};
}

// A row whose state could not be read: neither on nor off.
CheckResult unknown_check(std::string_view key, std::string_view label, std::string_view detail) {
  return CheckResult{std::string(key), std::string(label), "Unknown", false, std::string(detail)};
}

// Standard output of a run that exited with 0, else "": error text is never a status.
std::string clean_output(const char* probe) {
  ProgramRun r = run_powershell_program(probe);
  return r.started && r.exit_code == 0 ? r.out : "";
}

// "the Public profile", "the Domain and Public profiles", "the Domain, Private and Public
// profiles".
std::string profile_list(const std::vector<std::string>& names) {
  std::string out = "the ";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += i + 1 == names.size() ? " and " : ", ";
    out += names[i];
  }
  return out + (names.size() == 1 ? " profile" : " profiles");
}

}  // namespace

CheckResult firewall_check(std::string_view out) {
  static constexpr std::string_view label = "Windows Firewall";
  std::vector<std::string> off;
  size_t profiles = 0;
  for (auto field : split(trim(out), ',')) {
    size_t eq = field.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view name = trim(field.substr(0, eq));
    if (name.empty()) continue;
    ++profiles;
    if (to_lower_ascii(trim(field.substr(eq + 1))) != "true") off.emplace_back(name);
  }
  if (profiles == 0)
    return unknown_check("firewall", label, "The state of the firewall could not be read.");
  if (off.empty())
    return make_check("firewall", label, true, "Incoming connections are filtered.", "");
  if (off.size() == profiles) {
    return make_check(
        "firewall", label, false, "",
        "Turn on the firewall in Windows Security \xE2\x86\x92 Firewall & network protection.");
  }
  // Some profiles filter and others do not: the network in use may be one that is open.
  return CheckResult{"firewall", std::string(label), "Partly off", false,
                     "The firewall is off for " + profile_list(off) +
                         ". Turn it on in Windows Security \xE2\x86\x92 Firewall & network "
                         "protection."};
}

CheckResult make_check(std::string_view key, std::string_view label, bool ok,
                       std::string_view ok_detail, std::string_view not_ok_detail) {
  return CheckResult{std::string(key), std::string(label), ok ? "On" : "Off", ok,
                     std::string(ok ? ok_detail : not_ok_detail)};
}

std::vector<CheckResult> checkup_rows(const CheckupProbes& p) {
  std::vector<CheckResult> rows;
  const bool av = whole_text_true(p.defender_av);
  const bool rtp = whole_text_true(p.defender_rtp);
  rows.push_back(
      CheckResult{"defender", "Microsoft Defender antivirus", av ? "On" : "Off", av,
                  !av    ? "Turn on Microsoft Defender (or your antivirus) in Windows Security."
                  : !rtp ? "Antivirus is on, but real-time protection is off."
                         : "Antivirus with real-time protection is active."});

  rows.push_back(firewall_check(p.firewall));

  // The shell's protection number: 1 on, 6 on and locked; 2 off, 0 not protected. Anything
  // else (no value, a failed run, a state in between) cannot be read as either.
  const std::string_view status = trim(p.bitlocker);
  if (status == "1" || status == "6" || status == "0" || status == "2") {
    rows.push_back(make_check(
        "bitlocker", "BitLocker disk encryption", status == "1" || status == "6",
        "Your system drive is encrypted.",
        "Turn on BitLocker or Device Encryption to protect your data if the PC is lost."));
  } else {
    rows.push_back(unknown_check("bitlocker", "BitLocker disk encryption",
                                 "The encryption state of the system drive could not be read."));
  }

  rows.push_back(
      make_check("updates", "Windows Update", contains(to_lower_unicode(p.updates), "running"),
                 "Windows Update is active.",
                 "Windows Update service is stopped \xE2\x80\x94 security patches may be missed."));

  rows.push_back(make_check("uac", "User Account Control (UAC)", contains(p.uac, "0x1"),
                            "Apps must ask before making system changes.",
                            "UAC is off \xE2\x80\x94 software could change your system silently."));

  // Without the value Windows uses its default, which screens.
  const std::string screen = to_lower_unicode(p.smartscreen.text);
  const bool screened = p.smartscreen.state == RegRead::Absent || contains(screen, "warn") ||
                        contains(screen, "requireadmin") || contains(screen, "prompt");
  if (p.smartscreen.state == RegRead::Unreadable) {
    rows.push_back(
        unknown_check("smartscreen", "SmartScreen", "The SmartScreen setting could not be read."));
  } else {
    rows.push_back(
        make_check("smartscreen", "SmartScreen", screened,
                   "Downloads and apps are screened for threats.",
                   "Enable SmartScreen in Windows Security \xE2\x86\x92 App & browser control."));
  }
  return rows;
}

std::vector<CheckResult> security_checkup() {
  CheckupProbes p;
  p.defender_av = run_powershell(DEFENDER_AV_PROBE);
  p.defender_rtp = run_powershell(DEFENDER_RTP_PROBE);
  p.firewall = clean_output(FIREWALL_PROBE);
  p.bitlocker = clean_output(BITLOCKER_PROBE);
  p.updates = run_powershell(UPDATES_PROBE);
  p.uac = reg_query(UAC_KEY, UAC_VALUE);
  p.smartscreen = reg_read(SMARTSCREEN_KEY, SMARTSCREEN_VALUE);
  return checkup_rows(p);
}

Result<std::string> harden(const std::vector<std::string>& /*keys*/) {
  return Error{"Available on macOS only."};
}

}  // namespace tolvaris
