// Known adware by name and the privacy declarations of application bundles, on fixture folders
// laid out like a Mac.
#include <gtest/gtest.h>

#include <cctype>
#include <set>

#include "lib/text.h"
#include "security/adware_audit.h"
#include "support/fixture.h"

using namespace tolvaris;

namespace {

std::string info_plist(const std::string& body) {
  return "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict>" + body + "</dict></plist>\n";
}

}  // namespace

TEST(KnownAdwareName, MatchesKeysWithoutRegardToCase) {
  struct Case {
    const char* text;
    const char* name;  // nullptr: no match
  };
  const Case cases[] = {
      {"Genieo.app ", "Genieo"},
      {"com.MacKeeper.helper.plist", "MacKeeper"},
      {"adload-searchmine", "Adload"},
      {"searchmine-adload", "Adload"},
      {"com.trovi.agent", "TroviSearch"},
      {"OSX/Dok", "OSX/Dok"},
      {"Dok", nullptr},
      {"Safari.app com.apple.Safari", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto n = known_adware_name(c.text);
    if (c.name == nullptr) {
      EXPECT_FALSE(n.has_value());
    } else {
      ASSERT_TRUE(n.has_value());
      EXPECT_EQ(*n, c.name);
    }
  }
}

// Every row can be found: its key is lower case (the text is lower-cased before matching), and
// no earlier row's key hides it.
TEST(KnownAdwareName, FindsEveryListedNameByItsKeyInAnyCase) {
  std::set<std::string> names;
  for (const AdwareRow& row : KNOWN_ADWARE) {
    SCOPED_TRACE(row.name);
    const std::string key = row.key;
    EXPECT_FALSE(key.empty());
    EXPECT_EQ(to_lower_ascii(key), key);
    EXPECT_TRUE(names.insert(row.name).second) << "listed twice";
    std::string upper = key;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const std::string& text :
         {key, "com." + upper + ".agent.plist", "/Applications/" + upper + ".app"}) {
      EXPECT_EQ(known_adware_name(text), std::optional<std::string>(row.name)) << text;
    }
  }
}

TEST(ScanThreats, FindsBundlesAgentsAndSupportFilesLargestFirst) {
  test::TempDir root;
  test::TempDir home;
  test::write_sized(root / "Applications/Genieo.app/Contents/MacOS/genieo", 300);
  test::write_text(root / "Applications/Genieo.app/Contents/Info.plist",
                   info_plist("<key>CFBundleIdentifier</key><string>com.example.plain</string>"));
  test::write_text(root / "Applications/Helper.app/Contents/Info.plist",
                   info_plist("<key>CFBundleIdentifier</key><string> com.pirrit.helper </string>"));
  test::write_text(root / "Applications/Upper.APP/x", "vsearch");
  test::write_sized(home / "Library/LaunchAgents/com.MacKeeper.helper.plist", 500);
  test::write_sized(home / "Library/LaunchAgents/com.spigot.agent.PLIST", 999);
  test::write_sized(root / "Library/LaunchDaemons/com.shlayer.d.plist", 700);
  test::write_sized(home / "Library/Application Support/adload-searchmine/data/blob", 2000);
  test::write_sized(home / "Library/Application Support/Conduit.log", 10);
  test::write_sized(home / "Library/Application Support/Clean/deep/genieo.txt", 5);

  auto found = scan_threats_in(MacLayout{root.path(), home.path()});
  std::vector<std::string> got;
  for (const auto& t : found)
    got.push_back(t.name + "|" + t.location + "|" + std::to_string(t.size.count()));
  ASSERT_EQ(found.size(), 6u);
  EXPECT_EQ(got, (std::vector<std::string>{
                     "Adload|Support files|2000",
                     "Shlayer|Startup agent|700",
                     "MacKeeper|Startup agent|500",
                     "Genieo|Application|" + std::to_string(found[3].size.count()),
                     "Pirrit|Application|" + std::to_string(found[4].size.count()),
                     "Conduit|Support files|10",
                 }));
  EXPECT_GT(found[3].size, Bytes{300}) << "a bundle is sized as a folder";
  EXPECT_LT(found[3].size, Bytes{500});
  EXPECT_EQ(found[3].path, root / "Applications/Genieo.app");
  EXPECT_FALSE(found[3].signed_.has_value());
}

TEST(ScanThreats, APathIsReportedOnce) {
  test::TempDir root;
  test::write_sized(root / "Applications/MacKeeper.app/bin", 10);
  // The home and the system root are the same folder, so every app is seen twice.
  auto found = scan_threats_in(MacLayout{root.path(), root.path()});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "MacKeeper");
}

TEST(ScanThreats, NothingOnAMachineWithoutTheFolders) {
  test::TempDir root;
  EXPECT_TRUE(scan_threats_in(MacLayout{root.path(), ""}).empty());
  EXPECT_TRUE(app_permissions_in(MacLayout{root.path(), ""}).empty());
}

TEST(UsageLabels, EachLabelOnceInTableOrder) {
  EXPECT_EQ(usage_labels("NSLocationWhenInUseUsageDescription NSLocationUsageDescription"),
            (std::vector<std::string>{"Location"}));
  EXPECT_EQ(usage_labels(
                "<key>NSMicrophoneUsageDescription</key><key>NSCameraUsageDescription</key>"),
            (std::vector<std::string>{"Camera", "Microphone"}));
  EXPECT_TRUE(usage_labels("nscamerausagedescription").empty());
}

TEST(AppPermissions, ABundleNamedOutsideTheCodePageKeepsItsName) {
  test::TempDir root;
  test::write_text(root / "Applications/Café 日本.app/Contents/Info.plist",
                   info_plist("<key>NSCameraUsageDescription</key>"));
  auto found = app_permissions_in(MacLayout{root.path(), ""});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "Café 日本");
}

TEST(AppPermissions, MostLabelsFirstThenByName) {
  test::TempDir root;
  test::TempDir home;
  const std::string three = info_plist(
      "<key>NSCameraUsageDescription</key><key>NSContactsUsageDescription</key>"
      "<key>NSDownloadsFolderUsageDescription</key>");
  test::write_text(root / "Applications/beta.app/Contents/Info.plist", three);
  test::write_text(home / "Applications/Zulu.app/Contents/Info.plist", three);
  test::write_text(root / "Applications/Alpha.app/Contents/Info.plist",
                   info_plist("<key>NSMicrophoneUsageDescription</key>"));
  test::write_text(root / "Applications/Quiet.app/Contents/Info.plist", info_plist(""));
  test::write_text(root / "Applications/NoPlist.app/readme", "x");
  // A binary property list still shows its key names.
  test::write_text(root / "Applications/Binary.app/Contents/Info.plist",
                   std::string("bplist00\xD1\x01\x02NSAppleEventsUsageDescription\xFF", 41));

  auto found = app_permissions_in(MacLayout{root.path(), home.path()});
  std::vector<std::string> names;
  for (const auto& e : found) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Zulu", "beta", "Alpha", "Binary"}));
  EXPECT_EQ(found[0].perms, (std::vector<std::string>{"Camera", "Contacts", "Downloads"}));
  EXPECT_EQ(found[0].path, home / "Applications/Zulu.app");
  EXPECT_EQ(found[3].perms, (std::vector<std::string>{"Automation"}));
}
