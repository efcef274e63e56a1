// One application's leftovers and the support files of removed applications.
#include <gtest/gtest.h>

#include "lib/dir_size.h"
#include "lib/scan_state.h"
#include "support/fixture.h"
#include "system/app_leftovers.h"

using namespace tolvaris;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> names(const std::vector<FileItem>& v) {
  std::vector<std::string> out;
  for (const auto& e : v) out.push_back(e.name);
  return out;
}

void write_bundle(const std::string& bundle, const std::string& id) {
  test::write_text(
      bundle + "/Contents/Info.plist",
      "<plist><dict><key>CFBundleName</key><string>X</string><key>CFBundleIdentifier</key>\n"
      "  <string> " +
          id + " </string></dict></plist>");
}

}  // namespace

TEST(ReadBundleId, TheStringAfterTheKey) {
  test::TempDir dir;
  write_bundle(dir / "Editor.app", "com.vendor.editor");
  EXPECT_EQ(read_bundle_id(dir / "Editor.app"), "com.vendor.editor");
  test::write_text(dir / "NoKey.app/Contents/Info.plist", "<string>x</string>");
  EXPECT_EQ(read_bundle_id(dir / "NoKey.app"), "");
  test::write_text(dir / "Open.app/Contents/Info.plist", "CFBundleIdentifier<string>com.a");
  EXPECT_EQ(read_bundle_id(dir / "Open.app"), "");
  test::write_text(dir / "Bad.app/Contents/Info.plist", "CFBundleIdentifier<string>\xFF</string>");
  EXPECT_EQ(read_bundle_id(dir / "Bad.app"), "");
  EXPECT_EQ(read_bundle_id(dir / "Missing.app"), "");
}

TEST(AppLeftovers, WindowsLayoutGivesTheInstallFolderOnly) {
  test::FixtureHome home;
  const std::string app = home.dir / "Program Files/Editor";
  test::write_sized(app + "/editor.exe", 3000);
  test::write_sized(app + "/res/data.bin", 500);
  SCAN_CANCELLED.store(false);
  auto v = app_leftovers(app, "{A1-B2}", "Editor");
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].path, app);
  EXPECT_EQ(v[0].name, "Editor (aplicativo)");
  EXPECT_EQ(v[0].size, Bytes{3500});

  EXPECT_TRUE(app_leftovers("", "{A1-B2}", "Editor").empty());
  EXPECT_TRUE(app_leftovers(home.dir / "Program Files/Gone", "{A1-B2}", "Editor").empty());
}

TEST(AppLeftovers, SupportEntriesCarryingTheIdOrTheName) {
  test::FixtureHome home;
  const std::string lib = home.home + "/Library/";
  test::write_sized(lib + "Caches/com.vendor.maps/cache.db", 100);
  test::write_sized(lib + "Caches/other", 1);
  test::write_sized(lib + "Preferences/com.vendor.maps.plist", 7);
  test::write_sized(lib + "Logs/Apple Maps Helper.log", 9);
  test::write_sized(lib + "WebKit/COM.VENDOR.MAPS/x", 4);
  fs::create_directories(lib + "Containers/com.vendor.maps.empty");

  auto v = app_leftovers("", "com.vendor.maps", "Maps");
  // The folders in their fixed order; within one folder the listing order.
  EXPECT_EQ(names(v), (std::vector<std::string>{"com.vendor.maps", "com.vendor.maps.plist",
                                                "Apple Maps Helper.log", "com.vendor.maps.empty",
                                                "COM.VENDOR.MAPS"}));
  EXPECT_EQ(v[0].size, Bytes{100});
  EXPECT_EQ(v[0].path, test::sys_path(lib + "Caches/com.vendor.maps"));
  EXPECT_EQ(v[1].size, Bytes{7});
  EXPECT_EQ(v[3].size, Bytes{0});  // no size filter

  // A name of two bytes matches nothing; an empty id matches nothing.
  EXPECT_TRUE(app_leftovers("", "", "Ab").empty());
  EXPECT_EQ(names(app_leftovers("", "", "maps")).size(), 5u);
}

TEST(AppLeftovers, WithoutAHomeOnlyTheOwnItem) {
  test::FixtureHome home;
  test::write_sized(home.home + "/Library/Caches/com.vendor.maps/x", 5);
  const std::string app = home.dir / "Apps/Maps";
  test::write_sized(app + "/maps.exe", 10);
  home.env.set("USERPROFILE", std::nullopt);
  home.env.set("HOME", std::nullopt);
  auto v = app_leftovers(app, "com.vendor.maps", "Maps");
  EXPECT_EQ(names(v), (std::vector<std::string>{"Maps (aplicativo)"}));
}

TEST(FindOrphans, CandidatesNoInstalledAppClaims) {
  test::FixtureHome home;
  write_bundle(home.home + "/Applications/Editor.app", "com.vendor.editor");
  write_bundle(home.home + "/Applications/Kit.app", "com.vendor.toolkit");
  fs::create_directories(home.home + "/Applications/Notes.App");  // the extension is case-sensitive
  const std::string lib = home.home + "/Library/";
  struct Case {
    const char* rel;
    bool reported;
  };
  const Case cases[] = {
      {"Preferences/com.other.tool.plist", true},
      {"Preferences/com.vendor.editor.plist", false},  // the id is a prefix of its stem
      {"Caches/com.vendor.editor.agent", false},       //
      {"Caches/com.vendor.edit", false},               // its stem is a prefix of the id
      {"Caches/editor.tools.cache", false},            // the app's name is a prefix
      {"Application Support/tool.plist", false},       // one dot only
      {"Application Support/vendor.tool", false},      //
      {"Preferences/com.apple.finder.plist", false},   // the system's own
      {"Preferences/Com.Apple.Dock.plist", false},     //
      {"Saved Application State/com.vendor.tool.savedState", false},  // stem com.vendor.tool
      {"Saved Application State/com.gone.tool.savedState", true},
      {"HTTPStorages/com.notes.app.cache", true},  // Notes.App is no bundle
      {"Logs/com.gone.tool.log", false},           // not a searched folder
  };
  for (const auto& c : cases) test::write_sized(lib + c.rel, 10);
  SCAN_DONE.store(0);
  auto v = find_orphans();
  std::vector<std::string> got = names(v), expected;
  for (const auto& c : cases) {
    if (c.reported) expected.push_back(fs::path(c.rel).filename().string());
  }
  std::sort(got.begin(), got.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(got, expected);
  EXPECT_EQ(SCAN_DONE.load(), std::size(cases) - 1);  // one per entry of the five folders
  for (const auto& item : v) EXPECT_EQ(item.size, Bytes{10});
}

TEST(FindOrphans, ABundleWithoutANameClaimsNothing) {
  test::FixtureHome home;
  // ".app" has the extension but an empty name; without its own id it names no application.
  fs::create_directories(home.home + "/Applications/.app");
  write_bundle(home.home + "/Applications/Editor.app", "com.vendor.editor");
  test::write_sized(home.home + "/Library/Caches/com.gone.tool.x", 10);
  test::write_sized(home.home + "/Library/Caches/com.vendor.editor.x", 10);
  EXPECT_EQ(names(find_orphans()), (std::vector<std::string>{"com.gone.tool.x"}));
}

TEST(FindOrphans, SizesSkipsEmptyAndKeepsTheLargestSixty) {
  test::FixtureHome home;
  const std::string lib = home.home + "/Library/";
  fs::create_directories(lib + "Caches/com.empty.folder.x");
  test::write_sized(lib + "Caches/com.empty.file.x", 0);
  test::write_sized(lib + "Application Support/com.big.target.x/data", 5000);
#ifdef _WIN32
  // A folder link needs the right to make links, and wine only pretends to make one: without
  // it the link's case is left out.
  std::error_code no_link;
  if (!test::running_under_wine()) {
    fs::create_directory_symlink(lib + "Application Support/com.big.target.x",
                                 lib + "Caches/com.link.to.folder", no_link);
  }
#else
  fs::create_symlink(lib + "Application Support/com.big.target.x",
                     lib + "Caches/com.link.to.folder");
#endif
  test::write_sized(lib + "Caches/com.folder.tree.x/a/b", 300);
  test::write_sized(lib + "Caches/com.folder.tree.x/c", 1);
  test::write_sized(lib + "Caches/com.folder.tree.x/Mobile Documents/d", 1000);
  // 75 files of distinct sizes in one folder, 1..75 bytes.
  for (int i = 1; i <= 75; ++i)
    test::write_sized(lib + "Preferences/com.many.n" + std::to_string(i) + ".plist", i);
  auto v = find_orphans();
  ASSERT_EQ(v.size(), 60u);
  EXPECT_EQ(v[0].name, "com.big.target.x");
  EXPECT_EQ(v[0].size, Bytes{5000});
  EXPECT_EQ(v[1].name, "com.folder.tree.x");
  EXPECT_EQ(v[1].size, Bytes{301});  // the cloud folder is not entered
  EXPECT_EQ(v[1].path, test::sys_path(lib + "Caches/com.folder.tree.x"));
  EXPECT_EQ(v[2].size, Bytes{75});
  EXPECT_EQ(v[59].size, Bytes{18});
  for (const auto& item : v) {
    EXPECT_NE(item.name, "com.link.to.folder");
    EXPECT_EQ(item.name.find("com.empty"), std::string::npos);
  }
}

TEST(FindOrphans, AFolderIsSizedOverItsFirstWalkEntriesOnly) {
  test::FixtureHome home;
  const std::string big = home.home + "/Library/Caches/com.huge.cache.x";
  for (size_t i = 0; i < ORPHAN_WALK_LIMIT + 100; ++i)
    test::write_sized(big + "/f" + std::to_string(i), 1);
  auto v = find_orphans();
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].size, Bytes{ORPHAN_WALK_LIMIT - 1});  // the folder itself is the first entry
}

TEST(FindOrphans, NothingWithoutAHome) {
  test::FixtureHome home;
  test::write_sized(home.home + "/Library/Caches/com.gone.tool.x", 10);
  EXPECT_EQ(find_orphans().size(), 1u);
  home.env.set("USERPROFILE", std::nullopt);
  home.env.set("HOME", std::nullopt);
  EXPECT_TRUE(find_orphans().empty());
}
