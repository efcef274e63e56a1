// Mail attachment caches, device backups and the simulator tool's devices.
#include <gtest/gtest.h>

#include "files/device_backups.h"
#include "files/mail_attachments.h"
#include "files/simulators.h"
#include "lib/json.h"
#include "lib/scan_state.h"
#include "support/fixture.h"

using namespace tolvaris;
using namespace tolvaris::test;

namespace {

const std::string OUTLOOK = "/Microsoft/Windows/INetCache/Content.Outlook";
const std::string OLK = "/Microsoft/Olk/Attachments";

std::string plist(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + body +
         "</dict>\n</plist>\n";
}

}  // namespace

TEST(MailAttachments, UnsetOrUnusableLocalAppDataAnswersNothing) {
  FixtureHome fx;
  write_sized(fx.local + OLK + "/a.pdf", 2 * MAIL_MIN_BYTES);
  for (std::optional<std::string> v : {std::optional<std::string>{}, std::optional<std::string>{""},
                                       std::optional<std::string>{"AppData/Local"}}) {
    fx.env.set("LOCALAPPDATA", v);
    EXPECT_EQ(to_json_text(mail_attachments()), "{\"total\":0,\"count\":0,\"files\":[]}");
  }
}

TEST(MailAttachments, CountsFilesOfAtLeastOneMebibyte) {
  FixtureHome fx;
  write_sized(fx.local + OUTLOOK + "/ABC123/just-under.pdf", MAIL_MIN_BYTES - 1);
  write_sized(fx.local + OUTLOOK + "/ABC123/exactly.pdf", MAIL_MIN_BYTES);
  write_sized(fx.local + OLK + "/one-more.docx", MAIL_MIN_BYTES + 1);
  TempDir outside;
  write_sized(outside / "huge.zip", 50 * MAIL_MIN_BYTES);
  make_link(outside.path(), fx.local + OLK + "/linked");

  MailAttachments m = mail_attachments();
  EXPECT_EQ(m.count, 2u);
  EXPECT_EQ(m.total, Bytes{2 * MAIL_MIN_BYTES + 1});
  ASSERT_EQ(m.files.size(), 2u);
  EXPECT_EQ(m.files[0].name, "one-more.docx");
  EXPECT_EQ(m.files[0].path, sys_path(fx.local + OLK + "/one-more.docx"));
  EXPECT_EQ(m.files[1].name, "exactly.pdf");
}

TEST(MailAttachments, ListsTheTwoHundredLargestButCountsAll) {
  FixtureHome fx;
  std::uint64_t sum = 0;
  for (int i = 0; i < 250; ++i) {
    std::uint64_t size = MAIL_MIN_BYTES + static_cast<std::uint64_t>(i);
    write_sized(fx.local + OLK + "/f" + std::to_string(i), size);
    sum += size;
  }
  MailAttachments m = mail_attachments();
  EXPECT_EQ(m.count, 250u);
  EXPECT_EQ(m.total, Bytes{sum});
  ASSERT_EQ(m.files.size(), MAIL_TOP_FILES);
  EXPECT_EQ(m.files.front().size, Bytes{MAIL_MIN_BYTES + 249});
  EXPECT_EQ(m.files.back().size, Bytes{MAIL_MIN_BYTES + 50});
}

TEST(MailAttachments, AnExhaustedBudgetLooksAtNoFurtherEntry) {
  FixtureHome fx;
  write_sized(fx.local + OUTLOOK + "/a.pdf", 2 * MAIL_MIN_BYTES);
  MailAttachments m = mail_attachments_in(fx.local, std::chrono::seconds(0));
  EXPECT_EQ(m.count, 0u);
  EXPECT_TRUE(m.files.empty());
}

TEST(DeviceBackups, ReadsTheBackupPropertyListsAndSizes) {
  FixtureHome fx;
  const std::string root = sys_path(fx.roaming + "/Apple Computer/MobileSync/Backup");
  write_text(root + "/0001/Info.plist",
             plist("<key>Device Name</key>\n<string>Ana &apos;s phone</string>\n"
                   "<key>Last Backup Date</key>\n<date>2024-03-01T10:00:00Z</date>\n"));
  write_text(root + "/0001/Manifest.plist", plist("<key>IsEncrypted</key>\n<true/>\n"));
  write_sized(root + "/0001/data", 5000);
  write_sized(root + "/0002/data", 9000);  // no property lists at all
  write_sized(root + "/not-a-backup.txt", 1);
  write_sized(fx.home + "/Apple/MobileSync/Backup/0003/data", 10);

  begin_scan();
  auto list = list_ios_backups();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].path, sys_path(root + "/0002"));
  EXPECT_EQ(list[0].device, "iOS device");
  EXPECT_EQ(list[0].last_backup, "");
  EXPECT_FALSE(list[0].encrypted);
  EXPECT_EQ(list[0].size, Bytes{9000});
  EXPECT_EQ(list[1].device, "Ana &apos;s phone");
  EXPECT_EQ(list[1].last_backup, "2024-03-01T10:00:00Z");
  EXPECT_TRUE(list[1].encrypted);
  EXPECT_GT(list[1].size, Bytes{5000});  // the data and both property lists
  EXPECT_EQ(list[2].path, sys_path(fx.home + "/Apple/MobileSync/Backup/0003"));
  EXPECT_GE(SCAN_DONE.load(), 5u);
}

TEST(DeviceBackups, EncryptedFlagForms) {
  FixtureHome fx;
  struct Case {
    const char* value;  // the element after the key; nullptr for no key
    bool encrypted;
  };
  const Case cases[] = {{"<true/>", true},
                        {"<string>TRUE</string>", true},
                        {"<integer>1</integer>", true},
                        {"<string>yes</string>", false},
                        {"<integer>0</integer>", false},
                        {"<false/>", false},
                        {nullptr, false}};
  const std::string root = fx.home + "/Apple/MobileSync/Backup/b";
  for (const Case& c : cases) {
    write_text(root + "/Manifest.plist",
               plist(c.value ? std::string("<key>IsEncrypted</key>") + c.value + "\n" : ""));
    auto list = list_ios_backups();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].encrypted, c.encrypted) << (c.value ? c.value : "(missing)");
  }
}

TEST(DeviceBackups, RootsOnAnUnsetAppDataAreLeftOutNotTakenFromTheWorkingFolder) {
  FixtureHome fx;
  fx.env.set("APPDATA", std::nullopt);
  EXPECT_EQ(backup_roots(),
            (std::vector<std::string>{sys_path(fx.home + "/Apple/MobileSync/Backup")}));
  fx.env.set("APPDATA", "relative/AppData");
  EXPECT_EQ(backup_roots().size(), 1u);
  fx.env.set("USERPROFILE", std::nullopt);
  fx.env.set("HOME", std::nullopt);
  EXPECT_TRUE(list_ios_backups().empty());
}

TEST(Simulators, RuntimeLabels) {
  const std::pair<const char*, const char*> cases[] = {
      {"com.apple.CoreSimulator.SimRuntime.iOS-17-2", "iOS 17.2"},
      {"com.apple.CoreSimulator.SimRuntime.watchOS-10-0-1", "watchOS 10.0.1"},
      {"com.vendor.Runtime", "Runtime"},
      {"plain-key", "plain key"},
      {"trailing.", ""},
  };
  for (auto [key, label] : cases) EXPECT_EQ(runtime_label(key), label) << key;
}

TEST(Simulators, ParsesTheDeviceListInRuntimeOrderThenLargestFirst) {
  const char* out = R"({"devices":{
    "com.apple.CoreSimulator.SimRuntime.iOS-17-2":[
      {"udid":"AAA-1","name":"iPhone 15","state":"Shutdown","dataPathSize":100,
       "lastBootedAt":"2024-01-02T03:04:05Z","isAvailable":true},
      {"udid":"AAA-2","name":"iPad","state":"Booted","dataPathSize":500,"isAvailable":"yes"},
      7],
    "com.apple.CoreSimulator.SimRuntime.iOS-16-0":[
      {"udid":"BBB-1","name":"Old","dataPathSize":100},
      {"udid":"BBB-2","dataPathSize":-5},
      {"udid":"BBB-3","dataPathSize":2.5}],
    "com.apple.CoreSimulator.SimRuntime.tvOS-17-0":{"not":"a list"}}})";
  auto list = parse_simulators(out);
  ASSERT_EQ(list.size(), 6u);
  EXPECT_EQ(to_json_text(list[0]),
            "{\"udid\":\"AAA-2\",\"name\":\"iPad\",\"os\":\"iOS 17.2\",\"state\":\"Booted\","
            "\"size\":500,\"last_booted\":\"\",\"available\":false}");
  // Equal sizes: runtime keys ascending (iOS-16-0 before iOS-17-2), then list order.
  EXPECT_EQ(list[1].udid, "BBB-1");
  EXPECT_EQ(list[1].os, "iOS 16.0");
  EXPECT_EQ(list[2].udid, "AAA-1");
  EXPECT_TRUE(list[2].available);
  EXPECT_EQ(list[2].last_booted, "2024-01-02T03:04:05Z");
  EXPECT_EQ(list[3].size, Bytes{0});  // negative size
  EXPECT_EQ(list[4].size, Bytes{0});  // not an integer
  EXPECT_EQ(to_json_text(list[5]),
            "{\"udid\":\"\",\"name\":\"\",\"os\":\"iOS 17.2\",\"state\":\"\",\"size\":0,"
            "\"last_booted\":\"\",\"available\":false}");

  for (const char* bad : {"", "not json", "[]", "{\"devices\":[]}", "{}"}) {
    EXPECT_TRUE(parse_simulators(bad).empty()) << bad;
  }
}

TEST(Simulators, WithoutTheToolTheListIsEmptyAndNothingIsDeleted) {
  FakePrograms fake({"other-program"});  // PATH leads to no xcrun
  EnvGuard env;
  env.set("PATH", fake.scenario() + "/none");
  EXPECT_TRUE(list_simulators().empty());
  EXPECT_EQ(delete_simulators({"ABC-123", ""}), 0u);
  EXPECT_EQ(delete_simulators({}), 0u);
}

TEST(Simulators, ListsThroughTheToolWithTheExactArguments) {
  FakePrograms fake({"xcrun"});
  fake.prints("xcrun", R"({"devices":{"r.iOS-18-0":[{"udid":"X1","dataPathSize":3}]}})");
  auto list = list_simulators();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].os, "iOS 18.0");
  EXPECT_EQ(fake.calls(), (std::vector<std::vector<std::string>>{
                              {"xcrun", "simctl", "list", "devices", "--json"}}));
}

TEST(Simulators, DeletesOnlyWellFormedIdsOneArgumentEach) {
  FakePrograms fake({"xcrun"});
  fake.prints("xcrun", "");
  fake.prints_when("xcrun", "DEAD-BEEF", "", 1);  // the tool refuses this one
  std::uint32_t n = delete_simulators(
      {"ABC-123", "xyz", "AB 12", "ab;rm -rf x", "--all", "-1", "DEAD-BEEF", "0f0f-A1"});
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(fake.calls(),
            (std::vector<std::vector<std::string>>{{"xcrun", "simctl", "delete", "ABC-123"},
                                                   {"xcrun", "simctl", "delete", "DEAD-BEEF"},
                                                   {"xcrun", "simctl", "delete", "0f0f-A1"}}));
}
