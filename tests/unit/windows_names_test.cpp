// Names beyond ASCII through the stand-in Windows PowerShell, which writes the console's OEM
// code page unless a script asks for UTF-8: they come back intact and go back out unchanged.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "security/defender.h"
#include "support/fixture.h"
#include "system/apps.h"

using namespace tolvaris;

namespace {
const std::string JOSE = "C:\\Users\\Jos\xC3\xA9\\Downloads";  // José
const std::string WECHAT = "\xE5\xBE\xAE\xE4\xBF\xA1";         // 微信
}  // namespace

TEST(WindowsNames, AThreatUnderANonAsciiFolderIsFoundInEveryCodePage) {
  test::FakePrograms fakes({"powershell"});
  fakes.prints("powershell", "start|100\r\nthreat|200|Trojan:Win32/Caf\xC3\xA9\r\nresource|file:_" +
                                 JOSE + "\\invoice.exe\r\n");
  for (int cp : {437, 850, 936}) {
    SCOPED_TRACE(cp);
    fakes.code_page(cp);
    auto r = malware_scan(JOSE);
    ASSERT_TRUE(r.ok()) << r.error();
    ASSERT_EQ(r.value().size(), 1u) << "a threat in the scanned folder must not read as clean";
    EXPECT_EQ(r.value()[0].file, "file:_" + JOSE + "\\invoice.exe");
    EXPECT_EQ(r.value()[0].threat, "Trojan:Win32/Caf\xC3\xA9");
  }
}

TEST(WindowsNames, AppNamesAndTheirUninstallCommandArriveIntact) {
  // The user's uninstall root, as JSON writes it and as text.
  const std::string user_root_json =
      "HKCU:\\\\SOFTWARE\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall";
  const std::string user_root = UNINSTALL_ROOTS[2];
  test::FixtureHome home;
  test::FakePrograms fakes({"powershell", "cmd"});
  fakes.code_page(936);
  fakes.prints_when(
      "powershell", "ConvertTo-Json",
      "{\"name\":\"" + WECHAT + "\",\"size\":0,\"path\":\"C:\\\\Program Files\\\\" + WECHAT +
          "\",\"id\":\"WeChat " + WECHAT + "\",\"date\":\"\",\"key\":\"" + user_root_json +
          "\\\\WeChat " + WECHAT +
          "\"}\r\n"
          "{\"name\":\"Caf\xC3\xA9 Manager\",\"size\":0,\"path\":\"\",\"id\":\"Cafe\","
          "\"date\":\"\"}\r\n");
  fakes.prints_when("powershell", "UninstallString",
                    "\"C:\\Program Files\\" + WECHAT + "\\uninst.exe\" /S\r\n");
  auto apps = list_apps();
  ASSERT_EQ(apps.size(), 2u);
  EXPECT_EQ(apps[0].name, WECHAT);
  EXPECT_EQ(apps[0].bundle_id, "WeChat " + WECHAT);
  EXPECT_EQ(apps[1].name, "Caf\xC3\xA9 Manager");

  // The id goes back into the lookup as it came, and the command reaches cmd whole.
  auto r = uninstall_windows_app(apps[0].key);
  ASSERT_TRUE(r.ok()) << r.error();
  std::vector<std::vector<std::string>> calls;
  for (int i = 0; i < 2000 && calls.size() < 3; ++i) {
    calls = fakes.calls();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_NE(calls[1][3].find("$k = '" + user_root + "\\WeChat " + WECHAT + "'"), std::string::npos)
      << calls[1][3];
  EXPECT_EQ(calls[2],
            test::cmd_call({"/c", "\"C:\\Program Files\\" + WECHAT + "\\uninst.exe\" /S"}));
}
