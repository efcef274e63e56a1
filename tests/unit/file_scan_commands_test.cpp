// The file-scan commands through the dispatcher: JSON request in, JSON answer out.
#include <gtest/gtest.h>

#include "commands/dispatcher.h"
#include "lib/scan_state.h"
#include "support/call.h"
#include "support/fixture.h"

using namespace tolvaris;
using namespace tolvaris::test;
using nlohmann::json;

namespace {

class FileScanCommands : public CommandTest {};

}  // namespace

TEST_F(FileScanCommands, ScanFolderAnswersTheScanResult) {
  write_sized(fx.home + "/docs/old.bak", 200u * 1000 * 1000);
  write_sized(fx.home + "/docs/notes.txt", 3);
  auto r = call(dispatcher, "scan_folder", json{{"path", fx.home + "/docs"}});
  ASSERT_TRUE(r.ok) << r.payload;
  json j = r.json();
  EXPECT_EQ(j["root"], fx.home + "/docs");
  EXPECT_EQ(j["file_count"], 2);
  EXPECT_EQ(j["dir_count"], 1);
  EXPECT_EQ(j["categories"][0]["key"], "junk");
  EXPECT_EQ(j["categories"][0]["files"][0]["name"], "old.bak");
  EXPECT_EQ(j["categories"][1]["files"][0]["size"], 200u * 1000 * 1000);
  EXPECT_EQ(r.payload.rfind("{\"root\":", 0), 0u);  // keys in record order
}

TEST_F(FileScanCommands, ScanFolderErrorsReachThePageAsText) {
  auto missing = call(dispatcher, "scan_folder", json{{"path", "nowhere/x"}});
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.payload, "Path not found: nowhere/x");
  auto no_key = call(dispatcher, "scan_folder", json::object());
  EXPECT_FALSE(no_key.ok);
  EXPECT_NE(no_key.payload.find("missing required key path"), std::string::npos) << no_key.payload;
}

TEST_F(FileScanCommands, TracesCachesAndLibraryScansAnswerRecords) {
  const std::string chrome = fx.local + "/Google/Chrome/User Data/Default/";
  write_text(chrome + "Preferences", "{}");
  write_sized(chrome + "History", 8);
  auto traces = call(dispatcher, "privacy_traces");
  ASSERT_TRUE(traces.ok) << traces.payload;
  EXPECT_EQ(traces.json()["categories"][0]["label"], "Chrome — History & downloads");

  auto junk = call(dispatcher, "scan_system_junk", json{{"ignored", 1}});
  ASSERT_TRUE(junk.ok) << junk.payload;
  EXPECT_EQ(junk.json()["categories"].size(), 2u);
  EXPECT_EQ(junk.json()["root"], sys_path(fx.home + "/Library"));

  auto privacy = call(dispatcher, "scan_privacy");
  ASSERT_TRUE(privacy.ok) << privacy.payload;
  EXPECT_EQ(privacy.json()["categories"], json::array());

  fx.env.set("USERPROFILE", std::nullopt);
  fx.env.set("HOME", std::nullopt);
  auto no_home = call(dispatcher, "scan_system_junk");
  EXPECT_FALSE(no_home.ok);
  EXPECT_EQ(no_home.payload, "Couldn't locate your home folder.");
}

TEST_F(FileScanCommands, MailBackupsAndSimulatorsAnswerTheirShapes) {
  write_sized(fx.local + "/Microsoft/Olk/Attachments/a.pdf", 2 * 1048576);
  auto mail = call(dispatcher, "mail_attachments");
  ASSERT_TRUE(mail.ok) << mail.payload;
  EXPECT_EQ(mail.json()["count"], 1);
  EXPECT_EQ(mail.json()["files"][0]["name"], "a.pdf");

  fs::create_directories(fx.roaming + "/Apple/MobileSync/Backup/dev1");
  auto backups = call(dispatcher, "list_ios_backups");
  ASSERT_TRUE(backups.ok) << backups.payload;
  EXPECT_EQ(backups.payload,
            "[{\"path\":" + json(sys_path(fx.roaming + "/Apple/MobileSync/Backup/dev1")).dump() +
                ",\"device\":\"iOS device\","
                "\"last_backup\":\"\",\"size\":0,\"encrypted\":false}]");

  // No simulator tool on this machine's PATH as the test sets it.
  TempDir empty_bin;
  fx.env.set("PATH", empty_bin.path());
  auto sims = call(dispatcher, "list_simulators");
  ASSERT_TRUE(sims.ok);
  EXPECT_EQ(sims.payload, "[]");
  auto deleted = call(dispatcher, "delete_simulators", json{{"udids", {"ABC-123"}}});
  ASSERT_TRUE(deleted.ok);
  EXPECT_EQ(deleted.payload, "0");
  auto bad = call(dispatcher, "delete_simulators", json{{"udids", "ABC-123"}});
  EXPECT_FALSE(bad.ok);
}

TEST_F(FileScanCommands, DeleteSimulatorsRunsTheToolPerValidId) {
  FakePrograms fake({"xcrun"});
  fake.prints("xcrun", "");
  auto r = call(dispatcher, "delete_simulators", json{{"udids", {"ABC-123", "x y", "-F"}}});
  ASSERT_TRUE(r.ok) << r.payload;
  EXPECT_EQ(r.payload, "1");
  EXPECT_EQ(fake.calls(),
            (std::vector<std::vector<std::string>>{{"xcrun", "simctl", "delete", "ABC-123"}}));
}
