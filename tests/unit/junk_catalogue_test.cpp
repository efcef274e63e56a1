// The junk catalogue on a fixture profile: every category found and sized, the installer rule,
// links left out, missing bases left out and the per-folder worker count.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <set>
#include <unistd.h>

#include "cleanup/junk_catalogue.h"
#include "support/fixture.h"

using namespace tolvaris;
namespace fs = std::filesystem;

namespace {

const JunkCategory& category(const std::vector<JunkCategory>& all, const std::string& key) {
  auto it =
      std::find_if(all.begin(), all.end(), [&](const JunkCategory& c) { return c.key == key; });
  if (it == all.end()) throw std::runtime_error("no category " + key);
  return *it;
}

}  // namespace

TEST(JunkCatalogue, WorkerCountFollowsChildrenAndProcessors) {
  struct Case {
    std::size_t children;
    unsigned processors, want;
  } cases[] = {{100, 16, 8}, {3, 16, 3}, {100, 1, 2}, {100, 0, 4}, {2, 0, 2},
               {1, 8, 0},    {0, 8, 0},  {5, 6, 5},   {9, 6, 6}};
  for (const auto& c : cases) {
    EXPECT_EQ(sizing_workers(c.children, c.processors), c.want)
        << c.children << "/" << c.processors;
  }
}

TEST(JunkCatalogue, FindsAndSizesEveryCategoryInOrder) {
  test::FixtureHome h;
  // One item per category, each in a folder of the category's list.
  struct Case {
    const char* key;
    std::string folder;
    bool safe;
  } cases[] = {
      {"temp", h.temp, true},
      {"browser-caches", test::sys_path(h.local + "/Google/Chrome/User Data/Default/Cache"), true},
      {"windows-caches", test::sys_path(h.local + "/Microsoft/Windows/Explorer"), true},
      {"dev-caches", test::sys_path(h.home + "/.cargo/registry/cache"), true},
      {"app-caches", test::sys_path(h.roaming + "/Slack/Cache"), true},
      {"creative", test::sys_path(h.local + "/Adobe/CameraRaw/Cache"), true},
      {"gaming", test::sys_path(h.local + "/NVIDIA/DXCache"), true},
      {"communication", test::sys_path(h.roaming + "/Spotify/Data"), true},
      {"office", test::sys_path(h.local + "/Microsoft/Office/16.0/OfficeFileCache"), true},
      {"productivity", test::sys_path(h.roaming + "/Evernote/Evernote/Cache"), true},
      {"gamedev-3d", test::sys_path(h.local + "/UnrealEngine/Common/DerivedDataCache"), true},
      {"data-ai", test::sys_path(h.home + "/.conda/pkgs"), false},
      {"dev-ide", test::sys_path(h.local + "/JetBrains"), true},
      {"dev-heavy", test::sys_path(h.home + "/go/pkg/mod"), false},
  };
  std::uint64_t size = 100;
  for (const auto& c : cases)
    test::write_sized(test::sys_path(c.folder + "/item-" + c.key), size++);
  test::write_sized(test::sys_path(h.home + "/Downloads/Setup.EXE"), 7);

  auto all = windows_junk_catalogue();
  std::set<std::string> keys;
  for (const auto& c : all) {
    SCOPED_TRACE(c.key);
    EXPECT_FALSE(c.key.empty());
    EXPECT_TRUE(keys.insert(c.key).second) << "key listed twice";
    EXPECT_FALSE(c.label.empty());
    EXPECT_FALSE(c.description.empty());
    EXPECT_EQ(c.count, c.paths.size());
    ASSERT_EQ(c.item_sizes.size(), c.paths.size());
    EXPECT_EQ(std::accumulate(c.item_sizes.begin(), c.item_sizes.end(), Bytes{0}), c.size);
    for (const auto& p : c.paths) EXPECT_TRUE(p.starts_with(h.home + h.SEP)) << p;
  }
  size = 100;
  std::ptrdiff_t last = -1;
  for (const auto& want : cases) {
    SCOPED_TRACE(want.key);
    const auto& c = category(all, want.key);
    const std::ptrdiff_t at = &c - all.data();
    EXPECT_GT(at, last) << "out of order";
    last = at;
    EXPECT_EQ(c.safe, want.safe);
    std::string item = test::sys_path(want.folder + "/item-" + want.key);
    // The temp folder is listed twice (TEMP and LOCALAPPDATA/Temp are one folder here).
    std::size_t listings = c.key == "temp" ? 2 : 1;
    EXPECT_EQ(std::count(c.paths.begin(), c.paths.end(), item), static_cast<long>(listings));
    EXPECT_EQ(c.size, Bytes{size * listings});
    for (const auto& other : all) {
      if (&other == &c) continue;
      EXPECT_EQ(std::count(other.paths.begin(), other.paths.end(), item), 0)
          << "also in " << other.key;
    }
    ++size;
  }
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.back().key, "installers");
  EXPECT_FALSE(all.back().safe);
  EXPECT_EQ(all.back().paths,
            (std::vector<std::string>{test::sys_path(h.home + "/Downloads/Setup.EXE")}));
  EXPECT_EQ(category(all, "app-caches").label, "App caches (Slack, Notion, VS Code…)");
}

TEST(JunkCatalogue, ItemsAreFolderChildrenSizedWholeAndZeroByteOnesDropped) {
  test::FixtureHome h;
  std::string cache = test::sys_path(h.local + "/Microsoft/Windows/INetCache");
  test::write_sized(cache + "/IE/a.dat", 10);
  test::write_sized(cache + "/IE/deep/b.dat", 5);
  test::write_sized(cache + "/empty.dat", 0);
  fs::create_directories(cache + "/empty-dir");
  test::write_sized(h.dir / "outside/big.bin", 5000);
  test::make_link(h.dir / "outside", cache + "/link");
  test::make_link(h.dir / "outside/big.bin", cache + "/file-link");

  auto c = category(windows_junk_catalogue(), "windows-caches");
  EXPECT_EQ(c.paths, (std::vector<std::string>{test::sys_path(cache + "/IE")}));
  EXPECT_EQ(c.item_sizes, (std::vector<Bytes>{Bytes{15}}));
  EXPECT_EQ(c.size, Bytes{15});
}

TEST(JunkCatalogue, ParallelSizingKeepsListingOrderAndEverySize) {
  test::FixtureHome h;
  std::string dir = test::sys_path(h.local + "/NuGet/Cache");
  for (int i = 0; i < 40; ++i) {
    test::write_sized(dir + "/pkg" + std::to_string(i) + "/a", 1 + i);
    test::write_sized(dir + "/pkg" + std::to_string(i) + "/sub/b", 1000);
  }
  std::vector<std::string> listing;
  for (auto& e : fs::directory_iterator(test::native_path(dir))) {
    listing.push_back(test::utf8_path(e.path()));
  }

  auto c = category(windows_junk_catalogue(), "dev-caches");
  EXPECT_EQ(c.paths, listing);
  ASSERT_EQ(c.item_sizes.size(), listing.size());
  for (std::size_t i = 0; i < listing.size(); ++i) {
    int n = std::stoi(listing[i].substr(listing[i].rfind("pkg") + 3));
    EXPECT_EQ(c.item_sizes[i], Bytes{1000u + 1 + n}) << listing[i];
  }
}

TEST(JunkCatalogue, AppCachesTakeOwnFoldersThenPartitions) {
  test::FixtureHome h;
  std::string app = h.roaming + "/Chat";
  test::write_sized(test::sys_path(app + "/Partitions/main/Cache/p"), 3);
  test::write_sized(test::sys_path(app + "/Cache/own"), 2);
  test::write_sized(test::sys_path(app + "/Service Worker/CacheStorage/sw"), 4);
  test::write_sized(test::sys_path(h.local + "/Tool/GPUCache/g"), 5);
  test::write_sized(h.dir / "elsewhere/Cache/linked", 6);
  const bool linked = test::make_link(h.dir / "elsewhere", h.local + "/LinkedApp");

  auto c = category(windows_junk_catalogue(), "app-caches");
  ASSERT_EQ(c.paths.size(), linked ? 5u : 4u);
  // Within one application folder its own caches come before its partitions'.
  auto pos = [&](const std::string& p) {
    return std::find(c.paths.begin(), c.paths.end(), test::sys_path(p)) - c.paths.begin();
  };
  EXPECT_LT(pos(app + "/Cache/own"), pos(app + "/Service Worker/CacheStorage/sw"));
  EXPECT_LT(pos(app + "/Service Worker/CacheStorage/sw"), pos(app + "/Partitions/main/Cache/p"));
  if (linked) {  // followed
    EXPECT_LT(pos(h.local + "/LinkedApp/Cache/linked"), static_cast<long>(c.paths.size()));
  }
  // APPDATA's applications before LOCALAPPDATA's.
  EXPECT_LT(pos(app + "/Partitions/main/Cache/p"), pos(h.local + "/Tool/GPUCache/g"));
  EXPECT_EQ(c.size, Bytes{3u + 2 + 4 + 5 + (linked ? 6u : 0u)});
}

TEST(JunkCatalogue, InstallerRuleLooksOnlyAtTopLevelSetupFiles) {
  test::FixtureHome h;
  const std::string dl = test::sys_path(h.home + "/Downloads");
  const std::string app = test::sys_path(h.home + "/Desktop/app.msi");
  auto in_dl = [&](const std::string& name) { return test::sys_path(dl + "/" + name); };
  for (const char* n : {"Setup.EXE", "tool.Msi", "disk.iso"}) test::write_sized(in_dl(n), 10);
  test::write_sized(in_dl("a.msi"), 0);
  for (const char* n : {"setup.exe.txt", "readme", ".exe"}) test::write_sized(in_dl(n), 10);
  fs::create_directories(test::native_path(in_dl("x.exe")));
  test::write_sized(in_dl("sub/inner.exe"), 10);
  test::write_sized(app, 4);

  auto c = category(windows_junk_catalogue(), "installers");
  std::vector<std::string> got = c.paths;
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{app, in_dl("Setup.EXE"), in_dl("a.msi"),
                                           in_dl("disk.iso"), in_dl("tool.Msi")}));
  EXPECT_EQ(c.paths.back(), app);  // Downloads first
  EXPECT_EQ(c.size, Bytes{34});
  EXPECT_EQ(c.count, 5u);
}

TEST(JunkCatalogue, MissingBasesAreLeftOutNotResolvedAgainstTheWorkingFolder) {
  test::FixtureHome h;
  test::write_sized(h.dir / "cwd/Spotify/Data/x", 10);
  test::write_sized(h.dir / "cwd/Temp/y", 10);
  std::vector<std::string> every_key;
  for (const auto& c : windows_junk_catalogue()) every_key.push_back(c.key);
  std::string old = fs::current_path().string();
  fs::current_path(h.dir / "cwd");
  h.env.set("APPDATA", std::nullopt);
  h.env.set("LOCALAPPDATA", "relative");
  h.env.set("TEMP", "");
  auto all = windows_junk_catalogue();
  fs::current_path(old);
  std::vector<std::string> keys;
  for (const auto& c : all) {
    keys.push_back(c.key);
    EXPECT_TRUE(c.paths.empty()) << c.key;
  }
  EXPECT_EQ(keys, every_key) << "a category without a base is still listed, empty";
}

// The mail program's attachment caches may hold the only copy of an attachment: no category
// lists them, nor a child that holds one, nor anything inside one (also reached by a link).
TEST(JunkCatalogue, MailAttachmentCachesAreNeverItems) {
  struct Case {
    const char* name;
    const char* key;
    std::string temp;               // TEMP, relative to LOCALAPPDATA; "" leaves it as it is
    std::string explorer_link;      // Microsoft/Windows/Explorer made a link to this; "" none
    std::vector<std::string> want;  // item paths relative to LOCALAPPDATA
  };
  const std::string win = "Microsoft/Windows";
  const Case cases[] = {
      {"the cache itself is a child of INetCache",
       "windows-caches",
       "",
       "",
       {win + "/INetCache/IE", win + "/Explorer/thumbcache_32.db"}},
      {"children that hold a cache", "temp", win, "", {win + "/Explorer"}},
      {"a folder inside a cache", "temp", "Microsoft/Olk/Attachments/sub", "", {}},
      {"a category folder that links to a cache",
       "windows-caches",
       "",
       win + "/INetCache/Content.Outlook",
       {win + "/INetCache/IE"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FixtureHome h;
    for (const std::string& f : std::vector<std::string>{
             win + "/INetCache/Content.Outlook/ABC123/report.pdf", win + "/INetCache/IE/a.dat",
             win + "/Temporary Internet Files/Content.Outlook/XYZ/photo.jpg",
             "Microsoft/Olk/Attachments/sub/x/plan.docx", "Microsoft/Olk/Attachments/sub/y.docx"}) {
      test::write_sized(h.local + "/" + f, 10);
    }
    if (c.explorer_link.empty()) {
      test::write_sized(test::sys_path(h.local + "/" + win + "/Explorer/thumbcache_32.db"), 10);
    } else if (!test::make_link(h.local + "/" + c.explorer_link,
                                test::sys_path(h.local + "/" + win + "/Explorer"))) {
      continue;  // no fixture links on Windows
    }
    if (!c.temp.empty()) h.env.set("TEMP", test::sys_path(h.local + "/" + c.temp));
    auto all = windows_junk_catalogue();
    std::vector<std::string> want;
    for (const auto& w : c.want) want.push_back(test::sys_path(h.local + "/" + w));
    EXPECT_EQ(category(all, c.key).paths, want);
    for (const auto& cat : all) {
      for (const auto& p : cat.paths) {
        EXPECT_EQ(p.find("Content.Outlook"), std::string::npos) << cat.key << ": " << p;
        EXPECT_EQ(p.find(test::sys_path("Olk/Attachments")), std::string::npos)
            << cat.key << ": " << p;
      }
    }
  }
}
