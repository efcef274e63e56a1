// The applications, updates and maintenance commands through the dispatcher.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "commands/dispatcher.h"
#include "support/call.h"
#include "support/fixture.h"

namespace tolvaris {
namespace {

using nlohmann::json;
using test::call;

class AppsCommandsTest : public ::testing::Test {
 protected:
  test::FixtureHome home;
  test::FakePrograms fakes{
      {"powershell", "winget", "cmd", "cipher", "ipconfig", "net", "taskkill"}};
  test::FakeApp app;
  Dispatcher dispatcher{app};
};

TEST_F(AppsCommandsTest, ListAppsAnswersEntriesLargestFirst) {
  fakes.prints(
      "powershell",
      "{\"name\":\"Small\",\"size\":1024,\"path\":\"\",\"id\":\"S\",\"date\":\"\"}\r\n"
      "{\"name\":\"Big \\\"Pro\\\"\",\"size\":2097152,\"path\":\"C:\\\\Big\",\"id\":\"{B}\",\"date\":\"\","
      "\"key\":\"HKLM:\\\\SOFTWARE\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\{B}\"}\r\n");
  auto r = call(dispatcher, "list_apps");
  ASSERT_TRUE(r.ok) << r.payload;
  EXPECT_EQ(
      r.payload,
      "[{\"name\":\"Big \\\"Pro\\\"\",\"path\":\"C:\\\\Big\",\"size\":2097152,\"bundle_id\":\"{B}\",\"icon\":\"\","
      "\"last_used\":\"\",\"unused\":false,"
      "\"key\":\"HKLM:\\\\SOFTWARE\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\{B}\"},"
      "{\"name\":\"Small\",\"path\":\"\",\"size\":1024,\"bundle_id\":\"S\",\"icon\":\"\",\"last_used\":\"\","
      "\"unused\":false,\"key\":\"\"}]");
  auto progress = call(dispatcher, "scan_progress");
  ASSERT_TRUE(progress.ok);
  EXPECT_EQ(progress.json()["total"], 2);
}

TEST_F(AppsCommandsTest, FailuresOfTheWorkReachThePageUnchanged) {
  struct Case {
    const char* name;
    json args;
    const char* error;
  };
  const Case cases[] = {
      {"clean_registry_orphans", json{{"keys", json::array()}}, "Nothing to remove."},
      {"update_software",
       json{{"id", "Vendor.Photo"}, {"manager", "brew"}, {"include_unknown", false}},
       "Unsupported package manager on this platform."},
      {"run_tool", json{{"id", "wipe_free_space"}}, "This tool isn't available on Windows."},
      {"uninstall_windows_app", json{{"key", "   "}}, "Missing app id."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = call(dispatcher, c.name, c.args);
    ASSERT_TRUE(r.handled);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.payload, c.error);
  }
  EXPECT_TRUE(fakes.calls().empty());
}

TEST_F(AppsCommandsTest, ArgumentsAreReadInOrder) {
  auto r = call(dispatcher, "update_software", json{{"id", "Vendor.Photo"}});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(
      r.payload,
      "invalid args `manager` for command `update_software`: command update_software missing required key "
      "manager");
  auto keys =
      call(dispatcher, "clean_registry_orphans", json{{"keys", json::array({"HKEY_X", 1})}});
  EXPECT_FALSE(keys.ok);
  EXPECT_NE(keys.payload.find("`keys`"), std::string::npos) << keys.payload;
  EXPECT_TRUE(fakes.calls().empty());
}

TEST_F(AppsCommandsTest, UpdatesAndMaintenanceAnswers) {
  fakes.prints("winget",
               "Name       Id            Version  Available  Source\r\n"
               "---------------------------------------------------\r\n"
               "Photo Tool Vendor.Photo   2.4.0    2.5.1      winget\r\n"
               "1 upgrades available.\r\n");
  auto updates = call(dispatcher, "software_updates");
  ASSERT_TRUE(updates.ok) << updates.payload;
  EXPECT_EQ(updates.payload,
            "[{\"name\":\"Photo Tool\",\"id\":\"Vendor.Photo\",\"current\":\"2.4.0\","
            "\"available\":\"2.5.1\",\"manager\":\"winget\",\"updatable\":true,"
            "\"include_unknown\":false}]");
  auto updated =
      call(dispatcher, "update_software",
           json{{"id", "Vendor.Photo"}, {"manager", "winget"}, {"include_unknown", false}});
  ASSERT_TRUE(updated.ok) << updated.payload;
  EXPECT_EQ(updated.payload, "\"Updated Vendor.Photo.\"");

  fakes.prints("powershell", "1.5E+3\r\n");
  auto status = call(dispatcher, "win_maint_status");
  ASSERT_TRUE(status.ok) << status.payload;
  EXPECT_EQ(
      status.payload,
      "{\"supported\":true,\"update_cache\":1500,\"note\":\"Frees the Windows Update download cache and the "
      "component store (WinSxS). Windows re-creates anything it still needs.\"}");

  fakes.prints("powershell", "Editor||Vendor||HKEY_CURRENT_USER\\Software\\Editor\r\n");
  auto orphans = call(dispatcher, "scan_registry_orphans");
  ASSERT_TRUE(orphans.ok) << orphans.payload;
  EXPECT_EQ(
      orphans.payload,
      "[{\"name\":\"Editor\",\"publisher\":\"Vendor\",\"key\":\"HKEY_CURRENT_USER\\\\Software\\\\Editor\"}]");

  auto flushed = call(dispatcher, "run_tool", json{{"id", "flush_dns"}});
  ASSERT_TRUE(flushed.ok);
  EXPECT_EQ(flushed.payload, "\"DNS cache flushed.\"");
  auto opened = call(dispatcher, "open_system_updater");
  ASSERT_TRUE(opened.ok) << opened.payload;
  EXPECT_EQ(opened.payload, "null");
  // cmd was left to run on its own; let it log before the fixture goes.
  for (int i = 0; i < 2000 && fakes.calls().size() < 6; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(fakes.calls().back(), test::cmd_call({"/c start ms-settings:windowsupdate"}));
}

TEST_F(AppsCommandsTest, LeftoversAndOrphansOnAWindowsProfile) {
  const std::string app = home.dir / "Program Files/Editor";
  test::write_sized(app + "/editor.exe", 2048);
  auto left = call(dispatcher, "app_leftovers",
                   json{{"appPath", app}, {"bundleId", "{E}"}, {"name", "Editor"}});
  ASSERT_TRUE(left.ok) << left.payload;
  EXPECT_EQ(left.payload,
            "[{\"path\":" + json(app).dump() + ",\"name\":\"Editor (aplicativo)\",\"size\":2048}]");
  auto orphans = call(dispatcher, "find_orphans");
  ASSERT_TRUE(orphans.ok);
  EXPECT_EQ(orphans.payload, "[]");
}

}  // namespace
}  // namespace tolvaris
