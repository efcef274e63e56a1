// The Storage view's rows: the eight locations, the Recycle Bin, the rest, and the deadline.
#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>

#include "support/fixture.h"
#include "system/storage_breakdown.h"

using namespace tolvaris;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> keys(const StorageBreakdown& b) {
  std::vector<std::string> out;
  for (const auto& c : b.categories) out.push_back(c.key);
  return out;
}

std::uint64_t size_of(const StorageBreakdown& b, const std::string& key) {
  for (const auto& c : b.categories) {
    if (c.key == key) return c.size.count();
  }
  return ~0ull;
}

// Sizes by the folder's last component; existing folders only reach the sizer.
StorageBreakdownHooks sized_by_name(std::map<std::string, std::uint64_t> by_name,
                                    std::uint64_t used, std::uint64_t bin = 0) {
  StorageBreakdownHooks opt;
  opt.sizer = [by_name](const std::string& folder) {
    auto it = by_name.find(fs::path(folder).filename().string());
    return Bytes{it == by_name.end() ? 0 : it->second};
  };
  opt.disk = [used] { return DiskUsage{Bytes{used + 1000}, Bytes{1000}, Bytes{used}, 0}; };
  opt.recycle_bin_bytes = [bin] { return Bytes{bin}; };
  return opt;
}

// Where the system names its program folders (Windows), they are missing fixture folders, so
// no test sizes the machine's own.
void missing_program_folders(test::FixtureHome& home) {
  home.env.set("ProgramFiles", home.dir / "Program Files");
  home.env.set("ProgramFiles(x86)", home.dir / "Program Files (x86)");
}

}  // namespace

TEST(StorageBreakdown, RowsSortedBySizeWithTrashAndSystem) {
  test::FixtureHome home;
  missing_program_folders(home);
  for (const char* d : {"Documents", "Downloads", "Pictures", "Music", "Videos"})
    fs::create_directory(home.home + "/" + d);
  auto b = storage_breakdown_with(
      sized_by_name({{"Documents", 300}, {"Downloads", 500}, {"Pictures", 300}, {"Temp", 50}},
                    10000, 1));
  EXPECT_EQ(b.total, Bytes{11000});
  EXPECT_EQ(b.free, Bytes{1000});
  EXPECT_EQ(b.used, Bytes{10000});
  EXPECT_EQ(keys(b),
            (std::vector<std::string>{"system", "downloads", "documents", "photos", "caches",
                                      "trash", "apps", "apps86", "music", "videos"}));
  EXPECT_EQ(size_of(b, "system"), 10000u - 1151);
  EXPECT_EQ(size_of(b, "trash"), 1u);
  const StorageCategory& caches = b.categories[4];
  EXPECT_EQ(caches.label, "Caches & junk");
  EXPECT_EQ(caches.action, "cleanup");
  EXPECT_EQ(caches.hint, "Regenerable caches \xE2\x80\x94 safe to clear");
  const StorageCategory& sys = b.categories[0];
  EXPECT_EQ(sys.label, "System & other");
  EXPECT_EQ(sys.action, "tools");
  EXPECT_EQ(sys.hint, "macOS/Windows, snapshots & data not in the folders above");
}

TEST(StorageBreakdown, LocationTable) {
  test::FixtureHome home;
  auto rows = storage_locations();
  ASSERT_EQ(rows.size(), 8u);
  const char* expect[][5] = {
      {"apps", "C:\\Program Files", "Applications", "apps",
       "Review & uninstall apps you don't use"},
      {"apps86", "C:\\Program Files (x86)", "Applications (x86)", "apps", "32-bit apps"},
      {"documents", "/Documents", "Documents", "space", "Explore what's taking space"},
      {"downloads", "/Downloads", "Downloads", "large", "Find big & old downloads"},
      {"photos", "/Pictures", "Pictures", "dupes", "Find duplicate & look-alike photos"},
      {"music", "/Music", "Music", "space", "Explore your music library"},
      {"videos", "/Videos", "Videos", "large", "Big video files"},
      {"caches", "/AppData/Local/Temp", "Caches & junk", "cleanup",
       "Regenerable caches \xE2\x80\x94 safe to clear"},
  };
  for (size_t i = 0; i < 8; ++i) {
    SCOPED_TRACE(expect[i][0]);
    EXPECT_STREQ(rows[i].key, expect[i][0]);
    std::string folder = expect[i][1];
    if (folder[0] == '/') folder = test::sys_path(home.home + folder);
    EXPECT_EQ(rows[i].folder, folder);
    EXPECT_STREQ(rows[i].label, expect[i][2]);
    EXPECT_STREQ(rows[i].action, expect[i][3]);
    EXPECT_STREQ(rows[i].hint, expect[i][4]);
  }
}

TEST(StorageBreakdown, TrashRowOnlyWhenTheBinHoldsBytesAndSystemNeverBelowZero) {
  std::vector<StorageCategory> rows = {{"documents", "Documents", Bytes{700}, "space", ""},
                                       {"music", "Music", Bytes{0}, "space", ""},
                                       {"videos", "Videos", Bytes{0}, "large", ""}};
  auto empty_bin =
      storage_breakdown_from(DiskUsage{Bytes{1000}, Bytes{500}, Bytes{500}, 50}, rows, Bytes{0});
  EXPECT_EQ(keys(empty_bin), (std::vector<std::string>{"documents", "music", "videos", "system"}));
  EXPECT_EQ(size_of(empty_bin, "system"), 0u);  // 700 is more than the 500 used

  auto one_byte =
      storage_breakdown_from(DiskUsage{Bytes{1000}, Bytes{200}, Bytes{800}, 80}, rows, Bytes{1});
  EXPECT_EQ(keys(one_byte),
            (std::vector<std::string>{"documents", "system", "trash", "music", "videos"}));
  EXPECT_EQ(size_of(one_byte, "system"), 99u);
}

TEST(StorageBreakdown, AFolderLateForTheDeadlineCountsZero) {
  test::FixtureHome home;
  missing_program_folders(home);
  fs::create_directory(home.home + "/Documents");
  fs::create_directory(home.home + "/Music");
  struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false, finished = false;
  };
  auto gate = std::make_shared<Gate>();
  auto opt = sized_by_name({}, 5000);
  // Long enough for the quick folders on a loaded machine; the gated one never makes it.
  opt.deadline = std::chrono::seconds(2);
  opt.sizer = [gate](const std::string& folder) {
    if (!folder.ends_with(test::sys_path("/Documents"))) return Bytes{40};
    std::unique_lock lock(gate->m);
    gate->cv.wait(lock, [&] { return gate->open; });
    gate->finished = true;
    gate->cv.notify_all();
    return Bytes{4000};
  };
  auto b = storage_breakdown_with(opt);
  {
    std::unique_lock lock(gate->m);
    gate->open = true;
    gate->cv.notify_all();
    gate->cv.wait(lock, [&] { return gate->finished; });
  }
  EXPECT_EQ(size_of(b, "documents"), 0u);
  EXPECT_EQ(size_of(b, "music"), 40u);
  EXPECT_EQ(size_of(b, "caches"), 40u);
  EXPECT_EQ(size_of(b, "system"), 5000u - 80);
  // Zero rows keep table order behind the others.
  EXPECT_EQ(keys(b), (std::vector<std::string>{"system", "music", "caches", "apps", "apps86",
                                               "documents", "downloads", "photos", "videos"}));
}

TEST(StorageBreakdown, WithoutAHomeThePersonalRowsAreNotSized) {
  test::FixtureHome home;
  home.env.set("USERPROFILE", std::nullopt);
  home.env.set("HOME", std::nullopt);
  home.env.set("LOCALAPPDATA", std::nullopt);
  missing_program_folders(home);
  auto seen = std::make_shared<std::vector<std::string>>();
  auto mtx = std::make_shared<std::mutex>();
  auto opt = sized_by_name({}, 100);
  opt.sizer = [seen, mtx](const std::string& folder) {
    std::lock_guard lock(*mtx);
    seen->push_back(folder);
    return Bytes{1};
  };
  for (const auto& row : storage_locations()) {
    if (std::string(row.key) != "apps" && std::string(row.key) != "apps86") {
      EXPECT_EQ(row.folder, "") << row.key;
    }
  }
  auto b = storage_breakdown_with(opt);
  EXPECT_EQ(size_of(b, "system"), 100u);
  std::lock_guard lock(*mtx);
  for (const auto& f : *seen)
    EXPECT_TRUE(f.starts_with("C:\\")) << f;  // never a folder under the working folder
}

TEST(StorageBreakdown, MeasuresTheFixtureHomeAndTheDrive) {
  test::FixtureHome home;
  test::write_sized(home.home + "/Documents/report.pdf", 4096);
  test::write_sized(home.home + "/Documents/sub/notes.txt", 4);
  test::write_sized(home.temp + "/cache.bin", 1000);
  missing_program_folders(home);
  test::FakePrograms fakes({"powershell"});
  fakes.prints_when("powershell", "Get-PSDrive", "900000 100000\r\n");
  fakes.prints_when("powershell", "Shell.Application", "3 6000\r\n");
  auto b = storage_breakdown();
  EXPECT_EQ(b.total, Bytes{1000000});
  EXPECT_EQ(size_of(b, "documents"), 4100u);
  EXPECT_EQ(size_of(b, "caches"), 1000u);
  EXPECT_EQ(size_of(b, "trash"), 6000u);
  EXPECT_EQ(size_of(b, "system"), 900000u - 11100);
  auto calls = fakes.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_NE(calls[0][3].find("Get-PSDrive"), std::string::npos);
  EXPECT_NE(calls[1][3].find("Shell.Application"), std::string::npos);
  EXPECT_EQ(keys(b)[0], "system");
  EXPECT_EQ(keys(b)[1], "trash");
  EXPECT_EQ(keys(b)[2], "documents");
}
