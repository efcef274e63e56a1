// The cleanup scan's de-duplication by path components, and the scan on a fixture profile.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cleanup/cleanup_scan.h"
#include "lib/json.h"
#include "support/fixture.h"

using namespace tolvaris;

namespace {

JunkCategory cat(const std::string& key, bool safe,
                 std::vector<std::pair<std::string, std::uint64_t>> items) {
  JunkCategory c;
  c.key = key;
  c.safe = safe;
  for (auto& [p, s] : items) {
    c.paths.push_back(p);
    c.item_sizes.push_back(Bytes{s});
    c.size += Bytes{s};
  }
  c.count = c.paths.size();
  return c;
}

}  // namespace

TEST(CleanupScan, DropsRepeatedAndNestedItemsAcrossCategories) {
  auto r = dedupe_categories({
      cat("a", true, {{"/h/L/Temp/x", 1}, {"/h/L/Temp/y", 2}, {"/h/L/Temp/x", 1}}),
      cat("b", true, {{"/h/L/INetCache/Office", 10}, {"/h/L/Temp/x/inner", 5}}),
      cat("c", true, {{"/h/L/INetCache/Office/f1", 3}, {"/h/L/INetCache//Office/./f2/", 4}}),
      cat("d", false, {{"/h/L/INetCache", 20}, {"/h/L/Temp/xy", 6}}),
  });
  ASSERT_EQ(r.categories.size(), 3u);  // c drops to 0 bytes and is left out
  EXPECT_EQ(r.categories[0].paths, (std::vector<std::string>{"/h/L/Temp/x", "/h/L/Temp/y"}));
  EXPECT_EQ(r.categories[0].size, Bytes{3});
  EXPECT_EQ(r.categories[0].count, 2u);
  EXPECT_EQ(r.categories[1].paths, (std::vector<std::string>{"/h/L/INetCache/Office"}));
  EXPECT_EQ(r.categories[1].item_sizes, (std::vector<Bytes>{Bytes{10}}));
  // A later parent never drops an earlier child; a sibling with a longer name is not inside.
  EXPECT_EQ(r.categories[2].key, "d");
  EXPECT_EQ(r.categories[2].paths, (std::vector<std::string>{"/h/L/INetCache", "/h/L/Temp/xy"}));
  EXPECT_EQ(r.total, Bytes{3u + 10 + 26});  // unsafe categories count too
}

TEST(CleanupScan, EmptyCatalogueAnswersNothing) {
  auto r = dedupe_categories({cat("a", true, {}), cat("installers", false, {{"/h/D/a.msi", 0}})});
  EXPECT_EQ(r.total, Bytes{0});
  EXPECT_TRUE(r.categories.empty());
}

TEST(CleanupScan, FixtureProfileListsEachTempChildOnceAndDropsOfficeInsideWindowsCaches) {
  test::FixtureHome h;
  for (int i = 0; i < 10; ++i) test::write_sized(h.temp + "/t" + std::to_string(i), 1 << 20);
  test::write_sized(h.local + "/Microsoft/Windows/INetCache/Office/doc.bin", 50);
  test::write_sized(h.roaming + "/Code/Cache/blob", 8);  // app-caches and dev-ide alike
  test::write_sized(h.home + "/Downloads/old.exe", 0);

  auto r = scan_cleanup();
  ASSERT_EQ(r.categories.size(), 3u);
  EXPECT_EQ(r.categories[0].key, "temp");
  EXPECT_EQ(r.categories[0].count, 10u);
  EXPECT_EQ(r.categories[0].size, Bytes{10u << 20});
  EXPECT_EQ(r.categories[1].key, "windows-caches");
  EXPECT_EQ(r.categories[1].paths, (std::vector<std::string>{test::sys_path(
                                       h.local + "/Microsoft/Windows/INetCache/Office")}));
  EXPECT_EQ(r.categories[2].key, "app-caches");
  EXPECT_EQ(r.total, Bytes{(10u << 20) + 50 + 8});
  EXPECT_EQ(
      to_json_text(r.categories[2]),
      "{\"key\":\"app-caches\",\"label\":\"App caches (Slack, Notion, VS Code…)\",\"description\":"
      "\"Render, GPU and web caches that Electron/Chromium apps keep in AppData — Slack, Discord, "
      "Notion, VS Code, Spotify and more. Your accounts, messages and settings aren't touched.\","
      "\"size\":8,\"count\":1,\"safe\":true,\"paths\":[" +
          nlohmann::json(test::sys_path(h.roaming + "/Code/Cache/blob")).dump() + "]}");
}
