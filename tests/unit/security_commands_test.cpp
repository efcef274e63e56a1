// The security and protection commands through the dispatcher: JSON in, JSON or error text out.
#include <gtest/gtest.h>

#include "commands/dispatcher.h"
#include "support/call.h"
#include "support/fixture.h"

namespace tolvaris {
namespace {

using nlohmann::json;
using test::call;

class SecurityCommandsTest : public ::testing::Test {
 protected:
  test::FixtureHome home;
  test::FakeApp app;
  Dispatcher dispatcher{app};
};

TEST_F(SecurityCommandsTest, AdblockStatusIsOffWithoutAHostsFile) {
  auto r = call(dispatcher, "adblock_status");
  ASSERT_TRUE(r.ok) << r.payload;
  EXPECT_EQ(r.payload, R"({"enabled":false,"count":159})");
}

TEST_F(SecurityCommandsTest, SecurityCheckupWithAFakePowerShell) {
  test::FakePrograms fakes({"powershell", "reg"});
  fakes.prints_when("powershell", "AntivirusEnabled", "True\r\n");
  fakes.prints_when("powershell", "RealTimeProtectionEnabled", "False\r\n");
  fakes.prints_when("powershell", "Get-NetFirewallProfile",
                    "Domain=True,Private=True,Public=True\r\n");
  auto r = call(dispatcher, "security_checkup", json{{"unrelated", 1}});
  ASSERT_TRUE(r.ok) << r.payload;
  json rows = r.json();
  ASSERT_EQ(rows.size(), 6u);
  const std::string first =
      R"([{"key":"defender","label":"Microsoft Defender antivirus","status":"On","ok":true,)"
      R"("detail":"Antivirus is on, but real-time protection is off."},)";
  EXPECT_EQ(r.payload.substr(0, first.size()), first);
  EXPECT_EQ(rows[1]["ok"], true);
  // The fakes print nothing: BitLocker's state is unknown, the rest reads as off.
  EXPECT_EQ(rows[2]["status"], "Unknown");
  for (size_t i = 3; i < 6; ++i) EXPECT_EQ(rows[i]["status"], "Off") << rows[i]["key"];
  EXPECT_EQ(fakes.calls().size(), 7u);
}

TEST_F(SecurityCommandsTest, FixedAnswers) {
  auto clam = call(dispatcher, "install_clamav");
  EXPECT_FALSE(clam.ok);
  EXPECT_EQ(clam.payload,
            "Not needed \xE2\x80\x94 Windows uses the built-in Microsoft Defender engine.");

  auto harden = call(dispatcher, "harden", json{{"keys", {"firewall"}}});
  EXPECT_FALSE(harden.ok);
  EXPECT_EQ(harden.payload, "Available on macOS only.");
  auto no_keys = call(dispatcher, "harden");
  EXPECT_FALSE(no_keys.ok);
  EXPECT_NE(no_keys.payload.find("missing required key keys"), std::string::npos)
      << no_keys.payload;

  for (const char* name :
       {"quarantine_scan", "network_listeners", "granted_permissions", "system_hijacks",
        "persistence_audit", "app_trust", "sharing_audit", "integrity_audit", "recent_downloads",
        "system_extensions", "wifi_audit", "timemachine_audit", "script_persistence",
        "browser_extensions", "scan_threats", "app_permissions"}) {
    auto r = call(dispatcher, name, json{{"unrelated", true}});
    EXPECT_TRUE(r.ok) << name;
    EXPECT_EQ(r.payload, "[]") << name;
  }
}

TEST_F(SecurityCommandsTest, AdblockSetReadsItsFlagBeforeAnyWork) {
  test::FakePrograms fakes({"powershell"});
  for (const json& args : {json::object(), json{{"enable", 1}}, json{{"enable", "true"}}}) {
    auto r = call(dispatcher, "adblock_set", args);
    EXPECT_FALSE(r.ok) << args.dump();
  }
  EXPECT_TRUE(fakes.calls().empty());
  EXPECT_FALSE(test::fs::exists(home.temp + "/tolvaris-hosts"));
}

TEST_F(SecurityCommandsTest, SaveSecurityReportAnswersThePath) {
  test::fs::create_directories(home.home + "/Desktop");
  auto r = call(dispatcher, "save_security_report", json{{"html", "<html></html>"}});
  ASSERT_TRUE(r.ok) << r.payload;
  std::string path = r.json().get<std::string>();
  EXPECT_EQ(path.rfind(test::sys_path(home.home + "/Desktop/Tolvaris-Security-Report-"), 0), 0u)
      << path;
  EXPECT_EQ(test::read_text(path), "<html></html>");
}

TEST_F(SecurityCommandsTest, MalwareStatusWithoutDefender) {
  test::FakePrograms fakes({"powershell"});
  auto r = call(dispatcher, "malware_status");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.payload,
            R"({"engine":"Microsoft Defender","available":false,"realtime":false,)"
            R"("note":"Turn on Microsoft Defender in Windows Security to enable scanning."})");
}

}  // namespace
}  // namespace tolvaris
