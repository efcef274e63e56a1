// The system and startup commands through the dispatcher: JSON in, JSON or error text out.
#include <gtest/gtest.h>

#include "commands/dispatcher.h"
#include "support/call.h"
#include "support/fixture.h"

namespace tolvaris {
namespace {

using nlohmann::json;
using test::call;

class SystemCommandsTest : public ::testing::Test {
 protected:
  // A machine without PowerShell or taskkill; the fakes' interpreter stays reachable.
  void SetUp() override { env.set("PATH", no_programs.path() + ":/usr/bin:/bin"); }
  test::TempDir no_programs;
  test::EnvGuard env;
  test::FakeApp app;
  Dispatcher dispatcher{app};
};

TEST_F(SystemCommandsTest, MeasurementsAnswerZerosWithoutPowerShell) {
  struct Case {
    const char* name;
    const char* answer;
  };
  const Case cases[] = {
      {"memory_status",
       R"({"total":0,"used":0,"free":0,"swap_used":0,"pressure":"Normal","ok":true})"},
      {"disk_usage", R"({"total":0,"free":0,"used":0,"percent":0})"},
      {"system_monitor", R"({"cpu":0.0,"mem_used":0,"mem_total":0,"procs":[]})"},
      {"focus_state", R"({"cpu":0.0,"mem_used":0,"mem_total":0,"apps":[]})"},
      {"top_processes", R"({"cpu":[],"mem":[]})"},
      {"uptime_info", R"({"days":0,"hours":0,"ok":true})"},
      {"startup_entries", "[]"},
      {"list_startup_items", "[]"},
      {"health_score",
       "{\"score\":100,\"grade\":\"Excellent\",\"factors\":["
       "{\"key\":\"disk\",\"label\":\"Disk space\",\"status\":\"good\",\"detail\":\"Disk usage unavailable\","
       "\"go\":\"space\"},"
       "{\"key\":\"memory\",\"label\":\"Memory pressure\",\"status\":\"good\","
       "\"detail\":\"Normal \xE2\x80\x94 no swapping\",\"go\":\"monitor\"},"
       "{\"key\":\"startup\",\"label\":\"Startup load\",\"status\":\"good\",\"detail\":\"0 items launch at login\","
       "\"go\":\"startup\"}]}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = call(dispatcher, c.name, json{{"unrelated", 1}});
    ASSERT_TRUE(r.ok) << r.payload;
    EXPECT_EQ(r.payload, c.answer);
  }
}

TEST_F(SystemCommandsTest, QuittingProcesses) {
  auto forced = call(dispatcher, "force_quit", json{{"pids", json::array()}});
  EXPECT_FALSE(forced.ok);
  EXPECT_EQ(forced.payload, "Couldn't quit \xE2\x80\x94 it may be a protected system process.");
  auto closed = call(dispatcher, "focus_quit", json{{"pids", json::array()}});
  ASSERT_TRUE(closed.ok);
  EXPECT_EQ(closed.payload, "0");

  test::FakePrograms fakes({"taskkill", "powershell"});
  fakes.prints("taskkill", "SUCCESS\r\n", 0);
  fakes.prints_when("powershell", "Get-Process",
                    "1|C:\\Windows\r\n12|a|1|1|C:\\a.exe\r\n4294967295|b|1|1|C:\\b.exe\r\n");
  for (json bad :
       {json{{"pids", {-1}}}, json{{"pids", {1.5}}}, json{{"pids", 4}}, json::object()}) {
    auto r = call(dispatcher, "force_quit", bad);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.payload.starts_with("invalid args `pids` for command `force_quit`: "))
        << r.payload;
  }
  EXPECT_TRUE(fakes.calls().empty());
  auto two = call(dispatcher, "focus_quit", json{{"pids", {12, 4294967295u}}});
  ASSERT_TRUE(two.ok);
  EXPECT_EQ(two.payload, "2");
  EXPECT_EQ(fakes.calls().back(), (std::vector<std::string>{"taskkill", "/PID", "4294967295"}));
}

TEST_F(SystemCommandsTest, FolderSizesOfTheHomeFolder) {
  test::FixtureHome home;
  test::write_sized(home.home + "/Documents/a.txt", 10);
  auto r = call(dispatcher, "folder_sizes", json{{"path", ""}});
  ASSERT_TRUE(r.ok) << r.payload;
  json v = r.json();
  EXPECT_EQ(v["current"], home.home);
  EXPECT_EQ(v["total"], 10);
  EXPECT_EQ(v["entries"][0]["name"], "Documents");
  EXPECT_EQ(v["entries"][0]["is_dir"], true);

  auto missing = call(dispatcher, "folder_sizes", json::object());
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(
      missing.payload,
      "invalid args `path` for command `folder_sizes`: command folder_sizes missing required key path");
  auto gone = call(dispatcher, "folder_sizes", json{{"path", home.home + "/nope"}});
  EXPECT_FALSE(gone.ok);
  EXPECT_EQ(gone.payload, "Path not found: " + home.home + "/nope");
}

TEST_F(SystemCommandsTest, StorageBreakdownAlwaysHasTheSystemRow) {
  test::FixtureHome home;
  auto r = call(dispatcher, "storage_breakdown");
  ASSERT_TRUE(r.ok) << r.payload;
  json v = r.json();
  EXPECT_EQ(v["total"], 0);
  ASSERT_EQ(v["categories"].size(), 9u);  // no Recycle Bin row for an empty bin
  EXPECT_EQ(v["categories"].back()["key"], "system");
}

TEST_F(SystemCommandsTest, StartupSwitchArguments) {
  auto unknown = call(dispatcher, "set_startup_enabled",
                      json{{"kind", "Startup"}, {"id", "A"}, {"enable", true}});
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.payload, "Unknown startup item.");
  auto no_kind = call(dispatcher, "set_startup_enabled", json{{"enable", true}});
  EXPECT_TRUE(no_kind.payload.starts_with("invalid args `kind` for command `set_startup_enabled`"))
      << no_kind.payload;
  auto numeric =
      call(dispatcher, "set_startup_enabled", json{{"kind", "task"}, {"id", "A"}, {"enable", 1}});
  EXPECT_TRUE(
      numeric.payload.starts_with("invalid args `enable` for command `set_startup_enabled`"))
      << numeric.payload;

  test::FakePrograms fakes({"powershell"});
  fakes.prints("powershell", "", 0);
  auto on = call(dispatcher, "set_startup_enabled",
                 json{{"kind", "task"}, {"id", "Backup"}, {"enable", true}});
  ASSERT_TRUE(on.ok) << on.payload;
  EXPECT_EQ(on.payload, "null");
  ASSERT_EQ(fakes.calls().size(), 1u);
  EXPECT_NE(fakes.calls()[0][3].find("Enable-ScheduledTask"), std::string::npos);

  auto inert =
      call(dispatcher, "disable_startup_item", json{{"kind", "a"}, {"name", "b"}, {"path", "c"}});
  ASSERT_TRUE(inert.ok);
  EXPECT_EQ(inert.payload, "null");
  auto no_path = call(dispatcher, "disable_startup_item", json{{"kind", "a"}, {"name", "b"}});
  EXPECT_EQ(
      no_path.payload,
      "invalid args `path` for command `disable_startup_item`: command disable_startup_item missing required key "
      "path");
}

}  // namespace
}  // namespace tolvaris
