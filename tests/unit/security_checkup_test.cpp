// The six protection checks and Defender: rating recorded probe output, the exact probes run.
#include <gtest/gtest.h>

#include "security/defender.h"
#include "security/security_checkup.h"
#include "support/fixture.h"

using namespace tolvaris;

namespace {

CheckResult row(const std::vector<CheckResult>& rows, const std::string& key) {
  for (const auto& r : rows) {
    if (r.key == key) return r;
  }
  throw std::runtime_error("no row " + key);
}

}  // namespace

TEST(SecurityCheckupRows, EveryProbeSilentGivesSixRowsOff) {
  auto rows = checkup_rows(CheckupProbes{});
  ASSERT_EQ(rows.size(), 6u);
  const char* keys[] = {"defender", "firewall", "bitlocker", "updates", "uac", "smartscreen"};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(rows[i].key, keys[i]);
    EXPECT_EQ(rows[i].status, "Off");
    EXPECT_FALSE(rows[i].ok);
  }
  EXPECT_EQ(rows[0].label, "Microsoft Defender antivirus");
  EXPECT_EQ(rows[0].detail, "Turn on Microsoft Defender (or your antivirus) in Windows Security.");
  EXPECT_EQ(rows[1].detail, "Turn on the firewall in Windows Security \xE2\x86\x92 Firewall & network protection.");
  EXPECT_EQ(rows[3].detail, "Windows Update service is stopped \xE2\x80\x94 security patches may be missed.");
  EXPECT_EQ(rows[4].label, "User Account Control (UAC)");
}

TEST(SecurityCheckupRows, DefenderDetailFollowsBothProbes) {
  struct Case {
    const char *av, *rtp, *status, *detail;
  };
  const Case cases[] = {
      {"True\r\n", "True\r\n", "On", "Antivirus with real-time protection is active."},
      {"TRUE", "False", "On", "Antivirus is on, but real-time protection is off."},
      {"False", "True", "Off", "Turn on Microsoft Defender (or your antivirus) in Windows Security."},
      {"True\nTrue", "True", "Off", "Turn on Microsoft Defender (or your antivirus) in Windows Security."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.av) + "/" + c.rtp);
    CheckupProbes p;
    p.defender_av = c.av;
    p.defender_rtp = c.rtp;
    const CheckResult d = row(checkup_rows(p), "defender");
    EXPECT_EQ(d.status, c.status);
    EXPECT_EQ(d.ok, std::string(c.status) == "On");
    EXPECT_EQ(d.detail, c.detail);
  }
}

TEST(SecurityCheckupRows, OkTestsOfTheOtherChecks) {
  struct Case {
    const char* key;
    const char* output;
    bool ok;
  };
  const Case cases[] = {
      {"firewall", "False,True,False\r\n", true},
      {"firewall", "False,False,False", false},
      {"bitlocker", "1\r\n", true},
      {"bitlocker", "On", true},
      {"bitlocker", "Off", false},
      {"bitlocker", "0", false},
      {"updates", "Running\r\n", true},
      {"updates", "Stopped", false},
      {"uac", "\r\nHKEY_LOCAL_MACHINE\\...\\System\r\n    EnableLUA    REG_DWORD    0x1\r\n", true},
      {"uac", "    EnableLUA    REG_DWORD    0x0\r\n", false},
      {"uac", "ERROR: The system was unable to find the specified registry key or value.\r\n", false},
      {"smartscreen", "    SmartScreenEnabled    REG_SZ    RequireAdmin\r\n", true},
      {"smartscreen", "    SmartScreenEnabled    REG_SZ    Warn\r\n", true},
      {"smartscreen", "    SmartScreenEnabled    REG_SZ    Prompt\r\n", true},
      {"smartscreen", "    SmartScreenEnabled    REG_SZ    Off\r\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + ": " + c.output);
    CheckupProbes p;
    std::string CheckupProbes::*field = c.key == std::string("firewall")    ? &CheckupProbes::firewall
                                        : c.key == std::string("bitlocker") ? &CheckupProbes::bitlocker
                                        : c.key == std::string("updates")   ? &CheckupProbes::updates
                                        : c.key == std::string("uac")       ? &CheckupProbes::uac
                                                                            : &CheckupProbes::smartscreen;
    p.*field = c.output;
    const CheckResult r = row(checkup_rows(p), c.key);
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.status, c.ok ? "On" : "Off");
  }
}

TEST(SecurityCheckup, RunsSevenProbesInOrder) {
  test::FakePrograms fakes({"powershell", "reg"});
  fakes.prints_when("powershell", "AntivirusEnabled", "True\r\n");
  fakes.prints_when("powershell", "RealTimeProtectionEnabled", "True\r\n");
  fakes.prints_when("powershell", "Get-NetFirewallProfile", "True,True,True\r\n");
  fakes.prints_when("powershell", "Get-BitLockerVolume", "0\r\n");
  fakes.prints_when("powershell", "wuauserv", "Running\r\n");
  fakes.prints_when("reg", "EnableLUA", "    EnableLUA    REG_DWORD    0x1\r\n");
  fakes.prints_when("reg", "SmartScreenEnabled", "    SmartScreenEnabled    REG_SZ    Off\r\n");

  auto rows = security_checkup();
  ASSERT_EQ(rows.size(), 6u);
  std::vector<bool> ok;
  for (const auto& r : rows) ok.push_back(r.ok);
  EXPECT_EQ(ok, (std::vector<bool>{true, true, false, true, true, false}));

  using Argv = std::vector<std::string>;
  auto ps = [](const char* probe) { return Argv{"powershell", "-NoProfile", "-Command", probe}; };
  EXPECT_EQ(fakes.calls(),
            (std::vector<Argv>{
                ps("try{(Get-MpComputerStatus).AntivirusEnabled}catch{''}"),
                ps("try{(Get-MpComputerStatus).RealTimeProtectionEnabled}catch{''}"),
                ps("try{((Get-NetFirewallProfile).Enabled) -join ','}catch{''}"),
                ps("try{(Get-BitLockerVolume -MountPoint $env:SystemDrive).ProtectionStatus}catch{''}"),
                ps("try{(Get-Service wuauserv).Status}catch{''}"),
                {"reg", "query", "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System", "/v",
                 "EnableLUA"},
                {"reg", "query", "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer", "/v",
                 "SmartScreenEnabled"},
            }));
}

TEST(Harden, RefusesEveryListOfKeys) {
  for (const auto& keys : {std::vector<std::string>{}, std::vector<std::string>{"firewall"},
                           std::vector<std::string>{"no-such-key", "'; Remove-Item C:\\ -Recurse"}}) {
    auto r = harden(keys);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Available on macOS only.");
  }
}

TEST(MalwareStatusParse, AnyLineTrueCountsAndTheNoteFollowsAvailability) {
  auto on = parse_malware_status("WARNING: x\r\n  true \r\n", "False\r\n");
  EXPECT_EQ(on.engine, "Microsoft Defender");
  EXPECT_TRUE(on.available);
  EXPECT_FALSE(on.realtime);
  EXPECT_EQ(on.note, "Microsoft Defender's engine (with real-time protection) does the scanning.");

  auto off = parse_malware_status("", "TRUE");
  EXPECT_FALSE(off.available);
  EXPECT_TRUE(off.realtime);
  EXPECT_EQ(off.note, "Turn on Microsoft Defender in Windows Security to enable scanning.");
}

TEST(MalwareStatus, WithoutDefenderCmdletsIsOff) {
  test::FakePrograms fakes({"powershell"});
  fakes.prints("powershell", "");
  auto s = malware_status();
  EXPECT_FALSE(s.available);
  EXPECT_FALSE(s.realtime);
  ASSERT_EQ(fakes.calls().size(), 2u);
  EXPECT_EQ(fakes.calls()[1][3], "try{(Get-MpComputerStatus).RealTimeProtectionEnabled}catch{''}");
}

TEST(MalwareScanParse, ThreatLines) {
  auto found = parse_threat_lines(
      "C:\\a.exe;C:\\b.dll|Trojan:Win32/Foo\r\n"
      "   |Blank:Resource\r\n"
      "no bar here\r\n"
      " file:_C:\\x.js | Bar|Baz \r\n"
      "\r\n");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].file, "C:\\a.exe;C:\\b.dll");
  EXPECT_EQ(found[0].threat, "Trojan:Win32/Foo");
  EXPECT_EQ(found[1].file, "file:_C:\\x.js");
  EXPECT_EQ(found[1].threat, "Bar|Baz");
  EXPECT_TRUE(parse_threat_lines("").empty());
}

TEST(MalwareScan, BlankPathScansDownloadsAndQuotesApostrophes) {
  test::FixtureHome home;
  test::FakePrograms fakes({"powershell"});
  fakes.prints("powershell", "C:\\Users\\me\\Downloads\\x.exe|Adware:Win32/Thing\r\n");

  auto found = malware_scan("  ");
  ASSERT_TRUE(found.ok()) << found.error();
  ASSERT_EQ(found.value().size(), 1u);
  EXPECT_EQ(found.value()[0].threat, "Adware:Win32/Thing");
  EXPECT_TRUE(malware_scan("C:\\Users\\O'Brien\\Docs \xE2\x80\x99x").ok());

  auto calls = fakes.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], (std::vector<std::string>{
                          "powershell", "-NoProfile", "-Command",
                          "Start-MpScan -ScanPath '" + home.home +
                              "/Downloads' -ScanType CustomScan | Out-Null; Get-MpThreat | ForEach-Object { "
                              "\"$(($_.Resources) -join ';')|$($_.ThreatName)\" }"}));
  EXPECT_EQ(calls[1][3],
            "Start-MpScan -ScanPath 'C:\\Users\\O''Brien\\Docs \xE2\x80\x99\xE2\x80\x99x' -ScanType CustomScan | "
            "Out-Null; Get-MpThreat | ForEach-Object { \"$(($_.Resources) -join ';')|$($_.ThreatName)\" }");
  EXPECT_EQ(malware_scan_target(" C:\\x "), " C:\\x ");
}

TEST(InstallClamav, AnswersItsFixedText) {
  auto r = install_clamav();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Not needed \xE2\x80\x94 Windows uses the built-in Microsoft Defender engine.");
}
