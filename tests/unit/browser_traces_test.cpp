// Browser trace databases found in fixture profiles.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "files/browser_traces.h"
#include "lib/json.h"
#include "support/fixture.h"

using namespace tolvaris;
using namespace tolvaris::test;

namespace {

std::vector<std::string> keys(const ScanResult& r) {
  std::vector<std::string> out;
  for (const auto& c : r.categories) out.push_back(c.key);
  return out;
}

const ScanCategory* find(const ScanResult& r, const std::string& key) {
  for (const auto& c : r.categories) {
    if (c.key == key) return &c;
  }
  return nullptr;
}

std::vector<std::string> paths(const ScanCategory& c) {
  std::vector<std::string> out;
  for (const auto& f : c.files) out.push_back(f.path);
  return out;
}

}  // namespace

TEST(BrowserTraces, NoBrowserGivesAnEmptyAnswerRootedAtHome) {
  FixtureHome fx;
  auto r = privacy_traces();
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(to_json_text(r.value()),
            "{\"root\":" + nlohmann::json(fx.home).dump() +
                ",\"total_size\":0,\"file_count\":0,\"dir_count\":0,\"by_type\":[],"
                "\"categories\":[]}");
}

TEST(BrowserTraces, WithoutAHomeFolderFails) {
  EnvGuard env;
  env.set("USERPROFILE", std::nullopt);
  env.set("HOME", std::nullopt);
  auto r = privacy_traces();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Home folder not found.");
}

TEST(BrowserTraces, ChromeProfilesAndTheirCompanionFiles) {
  FixtureHome fx;
  const std::string root = sys_path(fx.home + "/AppData/Local/Google/Chrome/User Data");
  write_text(root + "/Default/Preferences", "{}");
  write_sized(root + "/Default/History", 100);
  write_sized(root + "/Default/History-journal", 10);
  write_sized(root + "/Default/History-bak", 10);  // not a companion
  write_sized(root + "/Default/Network/Cookies", 40);
  write_sized(root + "/Default/Network/Cookies-wal", 4);
  write_text(root + "/Profile 1/Preferences", "{}");
  write_sized(root + "/Profile 1/Cookies", 0);
  write_sized(root + "/Profile 1/Web Data-wal", 9);  // companion without its database
  fs::create_directories(root + "/System Profile");
  write_sized(root + "/System Profile/History", 77);  // no Preferences: not a profile
  write_text(root + "/Local State", "{}");

  auto r = privacy_traces();
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(keys(r.value()), (std::vector<std::string>{"chrome-history", "chrome-cookies"}));

  const ScanCategory* history = find(r.value(), "chrome-history");
  ASSERT_NE(history, nullptr);
  EXPECT_EQ(history->label, "Chrome — History & downloads");
  EXPECT_EQ(paths(*history),
            (std::vector<std::string>{sys_path(root + "/Default/History"),
                                      sys_path(root + "/Default/History-journal")}));
  EXPECT_EQ(history->size, Bytes{110});
  EXPECT_EQ(history->files[1].name, "History-journal");

  const ScanCategory* cookies = find(r.value(), "chrome-cookies");
  ASSERT_NE(cookies, nullptr);
  EXPECT_EQ(cookies->label, "Chrome — Cookies & sign-ins");
  EXPECT_EQ(cookies->count, 3u);  // Network/Cookies, its -wal, and the empty Cookies
  EXPECT_EQ(cookies->size, Bytes{44});

  EXPECT_EQ(r.value().file_count, 5u);
  EXPECT_EQ(r.value().total_size, Bytes{154});
}

TEST(BrowserTraces, AnswerOrderFollowsTheBrowsersAndKinds) {
  FixtureHome fx;
  for (const char* rel :
       {"AppData/Local/Google/Chrome/User Data", "AppData/Local/Microsoft/Edge/User Data",
        "AppData/Local/BraveSoftware/Brave-Browser/User Data"}) {
    std::string p = fx.home + "/" + rel + "/Default/";
    write_text(p + "Preferences", "{}");
    for (const char* f : {"Web Data", "Cookies", "History"}) write_sized(p + f, 1);
  }
  const std::string ff = fx.roaming + "/Mozilla/Firefox/Profiles/";
  write_sized(ff + "abc.default/places.sqlite", 1);
  write_sized(ff + "abc.default/cookies.sqlite", 2);
  write_sized(ff + "abc.default/formhistory.sqlite", 3);
  write_sized(ff + "abc.default/formhistory.sqlite-shm", 3);
  write_sized(ff + "no-places/cookies.sqlite", 50);  // not a profile

  auto r = privacy_traces();
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(keys(r.value()),
            (std::vector<std::string>{"chrome-history", "chrome-cookies", "chrome-formdata",
                                      "edge-history", "edge-cookies", "edge-formdata",
                                      "brave-history", "brave-cookies", "brave-formdata",
                                      "firefox-cookies", "firefox-formdata"}));
  EXPECT_EQ(r.value().categories[5].label, "Edge — Autofill & form data");
  EXPECT_EQ(r.value().categories[9].label, "Firefox — Cookies & sign-ins");
  EXPECT_EQ(r.value().categories[9].size, Bytes{2});
  EXPECT_EQ(r.value().categories[10].label, "Firefox — Autofill & form data");
  EXPECT_EQ(r.value().categories[10].count, 2u);
}

TEST(BrowserTraces, ProfilesReachedThroughLinksCount) {
  if (!may_make_links()) GTEST_SKIP() << no_links_here();
  FixtureHome fx;
  TempDir elsewhere;
  write_text(elsewhere / "Default/Preferences", "{}");
  write_sized(elsewhere / "Default/History", 5);
  const std::string root = fx.home + "/AppData/Local/Microsoft/Edge/User Data";
  fs::create_directories(root);
  fs::create_directory_symlink(elsewhere / "Default", root + "/Default");
  auto r = privacy_traces();
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(keys(r.value()), (std::vector<std::string>{"edge-history"}));
}
