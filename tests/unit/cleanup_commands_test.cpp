// The cleanup commands through the dispatcher: JSON request in, JSON answer out.
#include <gtest/gtest.h>

#include "commands/dispatcher.h"
#include "lib/scan_state.h"
#include "support/call.h"
#include "support/fixture.h"

using namespace tolvaris;
using namespace tolvaris::test;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

class CleanupCommands : public CommandTest {};

}  // namespace

TEST_F(CleanupCommands, ScanThenFreeUpTheSafeCategories) {
  for (int i = 0; i < 3; ++i) write_sized(fx.temp + "/t" + std::to_string(i) + ".tmp", 1000);
  write_sized(fx.local + "/Microsoft/Windows/INetCache/IE/page.dat", 500);
  write_sized(fx.home + "/Downloads/setup.exe", 70);

  auto scan = call(dispatcher, "scan_cleanup", json{{"ignored", true}});
  ASSERT_TRUE(scan.ok) << scan.payload;
  json j = scan.json();
  EXPECT_EQ(scan.payload.rfind("{\"total\":3570,\"categories\":[{\"key\":\"temp\"", 0), 0u)
      << scan.payload;
  ASSERT_EQ(j["categories"].size(), 3u);
  EXPECT_EQ(j["categories"][0]["count"], 3);  // each temp child once
  EXPECT_EQ(j["categories"][2]["key"], "installers");
  EXPECT_FALSE(j["categories"][2]["safe"]);
  EXPECT_FALSE(j["categories"][0].contains("item_sizes"));

  json safe_paths = json::array();
  for (const auto& c : j["categories"]) {
    if (c["safe"]) {
      for (const auto& p : c["paths"]) safe_paths.push_back(p);
    }
  }
  safe_paths.push_back(sys_path(fx.home + "/Downloads"));  // protected: refused
  auto del = call(dispatcher, "delete_paths", json{{"paths", safe_paths}});
  ASSERT_TRUE(del.ok) << del.payload;
  EXPECT_EQ(del.payload, "[4,3500]");
  EXPECT_FALSE(fs::exists(fx.temp + "/t0.tmp"));
  EXPECT_TRUE(fs::exists(fx.home + "/Downloads/setup.exe"));

  auto again = call(dispatcher, "scan_cleanup");
  EXPECT_EQ(again.payload.rfind("{\"total\":70,", 0), 0u) << again.payload;
}

TEST_F(CleanupCommands, ArgumentsAreCheckedAndEmptyListsAnswerZero) {
  EXPECT_EQ(call(dispatcher, "delete_paths", json{{"paths", json::array()}}).payload, "[0,0]");
  EXPECT_EQ(call(dispatcher, "move_to_trash", json{{"paths", json::array()}}).payload, "0");
  auto bad = call(dispatcher, "delete_paths", json{{"paths", fx.temp}});
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(call(dispatcher, "restore_removals", json{{"trashed", {"/nowhere"}}}).payload, "[0,0]");
  EXPECT_EQ(call(dispatcher, "trash_items").payload, "[]");
  EXPECT_EQ(call(dispatcher, "scan_dev_junk").payload, "[]");
}

TEST_F(CleanupCommands, HistoriesAndExclusionsRoundTrip) {
  EXPECT_EQ(call(dispatcher, "record_cleanup", json{{"bytes", 0}}).payload, "null");
  auto history = call(dispatcher, "cleanup_history");
  ASSERT_TRUE(history.ok);
  EXPECT_EQ(history.json().size(), 1u);
  EXPECT_EQ(history.json()[0]["bytes"], 0);
  EXPECT_EQ(call(dispatcher, "clear_removals").payload, "null");
  EXPECT_EQ(call(dispatcher, "recent_removals").payload, "[]");

  EXPECT_EQ(call(dispatcher, "add_exclusion", json{{"path", fx.temp + "/"}}).payload,
            json::array({fx.temp}).dump());
  write_sized(fx.temp + "/x.tmp", 10);
  EXPECT_EQ(call(dispatcher, "delete_paths", json{{"paths", {fx.temp + "/x.tmp"}}}).payload,
            "[0,0]");
  EXPECT_EQ(call(dispatcher, "get_exclusions").payload, json::array({fx.temp}).dump());
  EXPECT_EQ(call(dispatcher, "remove_exclusion", json{{"path", fx.temp}}).payload, "[]");
}

TEST_F(CleanupCommands, SmartCareAndStorageSenseAnswerTheirRecordsAndTexts) {
  FakePrograms fake({"reg", "powershell"});
  write_sized(fx.temp + "/a.tmp", 64);
  auto care = call(dispatcher, "run_smart_care", json{{"duplicatePaths", json::array()}});
  EXPECT_EQ(care.payload, R"({"deleted":1,"moved":0,"failed":0,"freed":64})");
  EXPECT_EQ(call(dispatcher, "set_auto_empty_trash", json{{"enable", false}}).payload,
            "\"Auto-empty Recycle Bin turned off.\"");
  fake.prints("powershell", "2 500");
  auto empty = call(dispatcher, "empty_trash");
  EXPECT_FALSE(empty.ok);
  EXPECT_EQ(empty.payload, "Couldn't empty the Recycle Bin — some items may be locked or in use.");
  EXPECT_EQ(call(dispatcher, "trash_info").payload, R"({"available":true,"size":500,"count":2})");
}
