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

TEST(SecurityCheckupRows, EveryProbeSilentGivesSixRowsNoneOn) {
  auto rows = checkup_rows(CheckupProbes{});
  ASSERT_EQ(rows.size(), 6u);
  const char* keys[] = {"defender", "firewall", "bitlocker", "updates", "uac", "smartscreen"};
  // What could not be read at all is unknown, never off.
  const char* status[] = {"Off", "Unknown", "Unknown", "Off", "Off", "Unknown"};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(rows[i].key, keys[i]);
    EXPECT_EQ(rows[i].status, status[i]) << keys[i];
    EXPECT_FALSE(rows[i].ok);
  }
  EXPECT_EQ(rows[0].label, "Microsoft Defender antivirus");
  EXPECT_EQ(rows[0].detail, "Turn on Microsoft Defender (or your antivirus) in Windows Security.");
  EXPECT_EQ(rows[1].detail, "The state of the firewall could not be read.");
  EXPECT_EQ(rows[2].detail, "The encryption state of the system drive could not be read.");
  EXPECT_EQ(rows[3].detail,
            "Windows Update service is stopped \xE2\x80\x94 security patches may be missed.");
  EXPECT_EQ(rows[4].label, "User Account Control (UAC)");
  EXPECT_EQ(rows[5].detail, "The SmartScreen setting could not be read.");
}

TEST(SecurityCheckupRows, DefenderDetailFollowsBothProbes) {
  struct Case {
    const char *av, *rtp, *status, *detail;
  };
  const Case cases[] = {
      {"True\r\n", "True\r\n", "On", "Antivirus with real-time protection is active."},
      {"TRUE", "False", "On", "Antivirus is on, but real-time protection is off."},
      {"False", "True", "Off",
       "Turn on Microsoft Defender (or your antivirus) in Windows Security."},
      {"True\nTrue", "True", "Off",
       "Turn on Microsoft Defender (or your antivirus) in Windows Security."},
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
      {"updates", "Running\r\n", true},
      {"updates", "Stopped", false},
      {"uac", "\r\nHKEY_LOCAL_MACHINE\\...\\System\r\n    EnableLUA    REG_DWORD    0x1\r\n", true},
      {"uac", "    EnableLUA    REG_DWORD    0x0\r\n", false},
      {"uac", "ERROR: The system was unable to find the specified registry key or value.\r\n",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + ": " + c.output);
    CheckupProbes p;
    std::string CheckupProbes::*field =
        c.key == std::string("updates") ? &CheckupProbes::updates : &CheckupProbes::uac;
    p.*field = c.output;
    const CheckResult r = row(checkup_rows(p), c.key);
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.status, c.ok ? "On" : "Off");
  }
}

TEST(SecurityCheckupRows, FirewallIsOnOnlyWhenEveryProfileIs) {
  const std::string fix = "Windows Security \xE2\x86\x92 Firewall & network protection.";
  struct Case {
    const char* output;
    const char* status;
    std::string detail;
  };
  const Case cases[] = {
      {"Domain=True,Private=True,Public=True\r\n", "On", "Incoming connections are filtered."},
      {"Domain=True,Private=True,Public=False\r\n", "Partly off",
       "The firewall is off for the Public profile. Turn it on in " + fix},
      {"Domain=False,Private=True,Public=False", "Partly off",
       "The firewall is off for the Domain and Public profiles. Turn it on in " + fix},
      {"Domain=False, Private=NotConfigured ,Public=False", "Off",
       "Turn on the firewall in " + fix},
      // nothing, or no profile with its switch: the state is not known
      {"", "Unknown", "The state of the firewall could not be read."},
      {"True,True,False", "Unknown", "The state of the firewall could not be read."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    CheckupProbes p;
    p.firewall = c.output;
    const CheckResult r = row(checkup_rows(p), "firewall");
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.ok, std::string(c.status) == "On");
    EXPECT_EQ(r.detail, c.detail);
    EXPECT_EQ(r.label, "Windows Firewall");
  }
}

TEST(SecurityCheckupRows, BitLockerByTheShellsProtectionNumber) {
  const std::pair<const char*, const char*> cases[] = {
      {"1\r\n", "On"},  {"6", "On"},                         // protected and locked
      {"2\r\n", "Off"}, {"0", "Off"},      {"", "Unknown"},  // no value, or a run that failed
      {"3", "Unknown"}, {"On", "Unknown"}, {"10", "Unknown"},
  };
  for (auto [output, status] : cases) {
    SCOPED_TRACE(output);
    CheckupProbes p;
    p.bitlocker = output;
    const CheckResult r = row(checkup_rows(p), "bitlocker");
    EXPECT_EQ(r.status, status);
    EXPECT_EQ(r.ok, std::string(status) == "On");
  }
}

TEST(SecurityCheckupRows, SmartScreenWithoutItsValueIsTheDefaultOn) {
  struct Case {
    RegRead read;
    const char* status;
  };
  const Case cases[] = {
      {{RegRead::Found, "    SmartScreenEnabled    REG_SZ    RequireAdmin\r\n"}, "On"},
      {{RegRead::Found, "    SmartScreenEnabled    REG_SZ    Warn\r\n"}, "On"},
      {{RegRead::Found, "    SmartScreenEnabled    REG_SZ    Prompt\r\n"}, "On"},
      {{RegRead::Found, "    SmartScreenEnabled    REG_SZ    Off\r\n"}, "Off"},
      {{RegRead::Absent, ""}, "On"},
      {{RegRead::Unreadable, ""}, "Unknown"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.read.text + " / " + std::to_string(c.read.state));
    CheckupProbes p;
    p.smartscreen = c.read;
    const CheckResult r = row(checkup_rows(p), "smartscreen");
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.ok, std::string(c.status) == "On");
  }
}

TEST(SecurityCheckup, RunsSevenProbesInOrder) {
  test::FakePrograms fakes({"powershell", "reg"});
  fakes.prints_when("powershell", "AntivirusEnabled", "True\r\n");
  fakes.prints_when("powershell", "RealTimeProtectionEnabled", "True\r\n");
  fakes.prints_when("powershell", "Get-NetFirewallProfile",
                    "Domain=True,Private=True,Public=True\r\n");
  fakes.prints_when("powershell", "System.Volume.BitLockerProtection", "2\r\n");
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
  EXPECT_EQ(
      fakes.calls(),
      (std::vector<Argv>{
          ps("try{(Get-MpComputerStatus).AntivirusEnabled}catch{''}"),
          ps("try{(Get-MpComputerStatus).RealTimeProtectionEnabled}catch{''}"),
          ps("try{(Get-NetFirewallProfile | ForEach-Object { $_.Name + '=' + $_.Enabled }) -join "
             "','}catch{''}"),
          ps("try{(New-Object -ComObject Shell.Application).NameSpace($env:SystemDrive + '\\')."
             "Self.ExtendedProperty('System.Volume.BitLockerProtection')}catch{''}"),
          ps("try{(Get-Service wuauserv).Status}catch{''}"),
          {"reg", "query", "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System",
           "/v", "EnableLUA"},
          {"reg", "query", "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer", "/v",
           "SmartScreenEnabled"},
      }));
}

TEST(SecurityCheckup, ProbesAStandardUserCanRunAndShowsWhatCannotBeReadAsUnknown) {
  struct Case {
    const char* what;
    const char* out;
    int exit_code;
    const char* err;
    const char* status;
  };
  const Case cases[] = {
      {"encrypted", "1\r\n", 0, "", "On"},
      {"the property fails to read", "", 1,
       "Exception calling \"ExtendedProperty\" with \"1\" argument(s): \"Access is denied.\"\r\n",
       "Unknown"},
      {"a number from a failing run", "1\r\n", 1, "", "Unknown"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::FakePrograms fakes({"powershell", "reg"});
    // Get-BitLockerVolume needs administrator rights: unelevated it fails as it does here.
    fakes.prints_when("powershell", "Get-BitLockerVolume", "", 1);
    fakes.prints("powershell", c.out, c.exit_code, c.err);
    // reg exits 1 when SmartScreenEnabled is absent, as on many Windows 10/11 machines.
    fakes.prints_when("reg", "SmartScreenEnabled", "", 1);
    auto rows = security_checkup();
    EXPECT_EQ(row(rows, "bitlocker").status, c.status);
    EXPECT_EQ(row(rows, "smartscreen").status, "On");
    for (const auto& call : fakes.calls()) {
      EXPECT_EQ(call.back().find("Get-BitLockerVolume"), std::string::npos);
    }
  }
}

TEST(Harden, RefusesEveryListOfKeys) {
  for (const auto& keys :
       {std::vector<std::string>{}, std::vector<std::string>{"firewall"},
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

TEST(MalwareScanResources, InsideTheFolderByComponentsIgnoringCase) {
  const std::string folder = "C:\\Users\\me\\Downloads";
  struct Case {
    const char* resource;
    bool inside;
  };
  const Case cases[] = {
      {"file:_C:\\Users\\me\\Downloads\\crack.exe", true},
      {"file:_c:\\users\\ME\\downloads\\Sub\\x.js", true},
      {"containerfile:_C:\\Users\\me\\Downloads\\tools.zip", true},
      {"file:_C:\\Users\\me\\Downloads\\tools.zip->(Zip)\\bin\\x.exe", true},
      {"webfile:_C:\\Users\\me\\Downloads\\setup.exe|https://example.test/setup.exe|pid:4120,ProcessStart:1",
       true},
      {"file:_C:/Users/me/Downloads/mixed.exe", true},
      {"C:\\Users\\me\\Downloads\\plain.exe", true},
      {"file:_C:\\Users\\me\\Downloads", true},             // the folder itself
      {"file:_C:\\Users\\me\\DownloadsOld\\x.exe", false},  // a sibling that shares the prefix
      {"file:_C:\\Users\\me\\x.exe", false},
      {"file:_C:\\Users\\me\\Downloads\\..\\x.exe", false},
      {"file:_D:\\Users\\me\\Downloads\\x.exe", false},
      {"regkey:_HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\\\Bad", false},
      {"process:_pid:4120,ProcessStart:133472", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.resource);
    EXPECT_EQ(resource_in_folder(c.resource, folder), c.inside);
  }
  // The folder's own spelling does not matter either.
  EXPECT_TRUE(
      resource_in_folder("file:_C:\\Users\\me\\Downloads\\x.exe", "c:\\users\\me\\downloads\\"));
  EXPECT_TRUE(
      resource_in_folder("file:_C:\\Users\\me\\Downloads\\x.exe", "C:/Users/me/./Downloads"));
  EXPECT_TRUE(resource_in_folder("file:_/home/me/Downloads/x.exe", "/home/me/Downloads"));
  // No folder contains everything.
  EXPECT_FALSE(resource_in_folder("file:_C:\\x.exe", ""));
  EXPECT_FALSE(resource_in_folder("file:_C:\\x.exe", "\\"));
}

TEST(MalwareScanParse, OnlyWhatThisScanFoundInTheFolder) {
  const std::string folder = "C:\\Users\\me\\Downloads";
  // Recorded shape: the start, then Defender's whole detection history.
  const std::string output =
      "start|1765000000\r\n"
      "threat|1700000000|Trojan:Win32/Old.A\r\n"  // found long ago, in this folder
      "resource|file:_C:\\Users\\me\\Downloads\\old.exe\r\n"
      "threat|1765000042|Trojan:Win32/Wacatac.B!ml\r\n"
      "resource|file:_C:\\Users\\me\\Downloads\\crack.exe\r\n"
      "resource|file:_C:\\Windows\\Temp\\dropped.dll\r\n"
      "resource|file:_C:\\Users\\me\\Downloads\\crack\\payload.dll\r\n"
      "threat|1765000050|PUA:Win32/Presenoker\r\n"  // found now, elsewhere (real-time protection)
      "resource|file:_C:\\Program Files\\Tool\\bundle.exe\r\n"
      "threat|1765000000|Adware:Win32/Thing|x\r\n"  // the start's own second counts
      "resource|containerfile:_C:\\Users\\me\\Downloads\\pack.zip\r\n"
      "threat||Trojan:Win32/NoTime\r\n"
      "resource|file:_C:\\Users\\me\\Downloads\\notime.exe\r\n"
      "threat|1765000060|Trojan:Win32/NoItems\r\n"
      "Get-MpThreatDetection : Access denied|C:\\Users\\me\\Downloads\\x.exe\r\n";
  auto found = parse_scan_findings(output, folder);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].threat, "Trojan:Win32/Wacatac.B!ml");
  EXPECT_EQ(
      found[0].file,
      "file:_C:\\Users\\me\\Downloads\\crack.exe;file:_C:\\Users\\me\\Downloads\\crack\\payload.dll");
  EXPECT_EQ(found[1].threat, "Adware:Win32/Thing|x");
  EXPECT_EQ(found[1].file, "containerfile:_C:\\Users\\me\\Downloads\\pack.zip");

  struct Case {
    const char* what;
    std::string output;
  };
  const Case nothing[] = {
      {"no output (PowerShell missing)", ""},
      {"no start, so nothing is known to be new",
       "threat|1765000042|Trojan:Win32/X\r\nresource|file:_C:\\Users\\me\\Downloads\\x.exe\r\n"},
      {"an unreadable start",
       "start|soon\r\nthreat|1765000042|T\r\nresource|file:_C:\\Users\\me\\Downloads\\x.exe\r\n"},
      {"resources before any threat",
       "start|1\r\nresource|file:_C:\\Users\\me\\Downloads\\x.exe\r\n"},
      {"the old line form", "C:\\Users\\me\\Downloads\\x.exe|Trojan:Win32/X\r\n"},
  };
  for (const auto& c : nothing) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(parse_scan_findings(c.output, folder).empty());
  }
}

TEST(MalwareScan, BlankPathScansDownloadsAndQuotesApostrophes) {
  test::FixtureHome home;
  test::FakePrograms fakes({"powershell"});
  fakes.prints("powershell",
               "start|1765000000\r\n"
               "threat|1765000001|Adware:Win32/Thing\r\n"
               "resource|file:_" +
                   home.home +
                   "/Downloads/x.exe\r\n"
                   "threat|1765000002|Trojan:Win32/Elsewhere\r\n"
                   "resource|file:_C:\\Users\\O'Brien\\Docs \xE2\x80\x99x\\y.exe\r\n");

  auto found = malware_scan("  ");
  ASSERT_TRUE(found.ok()) << found.error();
  ASSERT_EQ(found.value().size(), 1u);
  EXPECT_EQ(found.value()[0].threat, "Adware:Win32/Thing");
  EXPECT_EQ(found.value()[0].file, "file:_" + home.home + "/Downloads/x.exe");
  auto other = malware_scan("C:\\Users\\O'Brien\\Docs \xE2\x80\x99x");
  ASSERT_TRUE(other.ok()) << other.error();
  ASSERT_EQ(other.value().size(), 1u);
  EXPECT_EQ(other.value()[0].threat, "Trojan:Win32/Elsewhere");

  auto calls = fakes.calls();
  ASSERT_EQ(calls.size(), 2u);
  const std::string tail =
      "' -ScanType CustomScan | Out-Null; "
      "$n=@{}; Get-MpThreat | ForEach-Object { $n[[string]$_.ThreatID]=$_.ThreatName }; "
      "Get-MpThreatDetection | ForEach-Object { $d=$_.InitialDetectionTime; "
      "$s=if ($d) { ([DateTimeOffset]$d).ToUnixTimeSeconds() } else { '' }; "
      "\"threat|$s|$($n[[string]$_.ThreatID])\"; foreach ($r in $_.Resources) { \"resource|$r\" } }";
  const std::string head =
      "$t0=[DateTimeOffset]::UtcNow.ToUnixTimeSeconds(); \"start|$t0\"; Start-MpScan -ScanPath '";
  EXPECT_EQ(calls[0], (std::vector<std::string>{"powershell", "-NoProfile", "-Command",
                                                head + home.home + "/Downloads" + tail}));
  EXPECT_EQ(calls[1][3], head + "C:\\Users\\O''Brien\\Docs \xE2\x80\x99\xE2\x80\x99x" + tail);
  EXPECT_EQ(malware_scan_target(" C:\\x "), " C:\\x ");
}

TEST(InstallClamav, AnswersItsFixedText) {
  auto r = install_clamav();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(),
            "Not needed \xE2\x80\x94 Windows uses the built-in Microsoft Defender engine.");
}
