// The Library cache and log scan and the browser cache folders.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "files/library_scans.h"
#include "files/top_files.h"
#include "lib/json.h"
#include "lib/scan_state.h"
#include "support/fixture.h"

using namespace tolvaris;
using namespace tolvaris::test;

namespace {

class LibraryScans : public ::testing::Test {
 protected:
  void SetUp() override { begin_scan(); }
  void TearDown() override { begin_scan(); }
  FixtureHome fx;
};

}  // namespace

TEST_F(LibraryScans, AUsualWindowsProfileHasNothingToReport) {
  auto junk = scan_system_junk();
  ASSERT_TRUE(junk.ok());
  EXPECT_EQ(to_json_text(junk.value()),
            "{\"root\":" + nlohmann::json(sys_path(fx.home + "/Library")).dump() +
                ",\"total_size\":0,\"file_count\":0,\"dir_count\":0,\"by_type\":[],"
                "\"categories\":[{\"key\":\"caches\",\"label\":\"Caches de aplicativos\","
                "\"size\":0,\"count\":0,\"files\":[]},{\"key\":\"logs\",\"label\":\"Logs\","
                "\"size\":0,\"count\":0,\"files\":[]}]}");
  auto privacy = scan_privacy();
  ASSERT_TRUE(privacy.ok());
  EXPECT_EQ(privacy.value().root, sys_path(fx.home + "/Library"));
  EXPECT_TRUE(privacy.value().categories.empty());
}

TEST_F(LibraryScans, WithoutAHomeFolderTheTwoScansFailWithTheirOwnTexts) {
  fx.env.set("USERPROFILE", std::nullopt);
  fx.env.set("HOME", std::nullopt);
  auto junk = scan_system_junk();
  ASSERT_FALSE(junk.ok());
  EXPECT_EQ(junk.error(), "Couldn't locate your home folder.");
  auto privacy = scan_privacy();
  ASSERT_FALSE(privacy.ok());
  EXPECT_EQ(privacy.error(), "Home folder not found.");
}

TEST_F(LibraryScans, SystemJunkCountsEveryFileAndListsTheLargestFifty) {
  const std::string caches = fx.home + "/Library/Caches";
  std::uint64_t sum = 0;
  for (int i = 0; i < 300; ++i) {
    write_sized(caches + "/app" + std::to_string(i % 7) + "/c" + std::to_string(i), i + 1);
    sum += static_cast<std::uint64_t>(i + 1);
  }
  write_sized(fx.home + "/Library/Logs/x.log", 9);
  TempDir outside;
  write_sized(outside / "huge", 1u << 30);
  make_link(outside.path(), caches + "/linked");

  auto r = scan_system_junk();
  ASSERT_TRUE(r.ok());
  const ScanCategory& c = r.value().categories.at(0);
  EXPECT_EQ(c.count, 300u);
  EXPECT_EQ(c.size, Bytes{sum});
  ASSERT_EQ(c.files.size(), SCAN_TOP_FILES);
  EXPECT_EQ(c.files.front().size, Bytes{300});
  EXPECT_EQ(c.files.front().name, "c299");
  EXPECT_EQ(c.files.back().size, Bytes{251});
  EXPECT_EQ(r.value().categories.at(1).count, 1u);
  EXPECT_EQ(r.value().file_count, 301u);
  EXPECT_EQ(r.value().total_size, Bytes{sum + 9});
  EXPECT_EQ(SCAN_DONE.load(), 301u);  // files only, not folders or the link
}

TEST_F(LibraryScans, ALinkedCategoryFolderIsEntered) {
  TempDir elsewhere;
  write_sized(elsewhere / "a.log", 4);
  fs::create_directories(native_path(fx.home + "/Library"));
  if (!make_link(elsewhere.path(), fx.home + "/Library/Logs")) GTEST_SKIP() << no_links_here();
  auto r = scan_system_junk();
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value().categories.at(1).count, 1u);
  EXPECT_EQ(r.value().categories.at(1).files.at(0).path, sys_path(fx.home + "/Library/Logs/a.log"));
}

TEST_F(LibraryScans, ACancelledJunkScanStillAnswersBothCategories) {
  write_sized(fx.home + "/Library/Caches/a", 4);
  cancel_scan();
  auto r = scan_system_junk();
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r.value().categories.size(), 2u);
  EXPECT_EQ(r.value().file_count, 0u);
}

TEST_F(LibraryScans, BrowserCachesAreSizedPerFolderAndEmptyOnesLeftOut) {
  const std::string lib = fx.home + "/Library/";
  write_sized(lib + "Caches/Google/Chrome/a/b", 100);
  write_sized(lib + "Application Support/Google/Chrome/Default/Code Cache/js/1", 20);
  write_sized(lib + "Caches/Firefox/empty", 0);  // holds only an empty file
  write_sized(lib + "Caches/com.apple.Safari/x", 0);
  write_sized(lib + "Caches/BraveSoftware/y", 7);

  auto r = scan_privacy();
  ASSERT_TRUE(r.ok());
  const auto& cats = r.value().categories;
  ASSERT_EQ(cats.size(), 2u);
  EXPECT_EQ(cats[0].key, "chrome");
  EXPECT_EQ(cats[0].label, "Google Chrome");
  EXPECT_EQ(cats[0].count, 2u);
  EXPECT_EQ(cats[0].size, Bytes{120});
  EXPECT_EQ(cats[0].files[0].path, sys_path(lib + "Caches/Google/Chrome"));
  EXPECT_EQ(cats[0].files[1].name, "Code Cache");
  EXPECT_EQ(cats[1].key, "brave");
  EXPECT_EQ(r.value().file_count, 3u);  // cache folders, not the files inside
  EXPECT_EQ(r.value().total_size, Bytes{127});
}
