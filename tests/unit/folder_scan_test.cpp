// The Large Files scan: category boundaries, extension keys, links, caps and cancellation.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "files/folder_scan.h"
#include "files/top_files.h"
#include "lib/json.h"
#include "lib/scan_state.h"
#include "lib/walker.h"
#include "support/fixture.h"
#include "support/system.h"

using namespace tolvaris;
using namespace tolvaris::test;

namespace {

// The system clock's time now, as a file's modification time is kept.
FileTime time_now() {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  return FileTime{ns / 1000000000, static_cast<std::uint32_t>(ns % 1000000000)};
}

FileTime seconds_before(const FileTime& now, std::int64_t secs, long extra_ns = 0) {
  std::int64_t sec = now.sec - secs, nsec = static_cast<std::int64_t>(now.nsec) - extra_ns;
  if (nsec < 0) {
    nsec += 1000000000;
    --sec;
  }
  return FileTime{sec, static_cast<std::uint32_t>(nsec)};
}

const ScanCategory& category(const ScanResult& r, const std::string& key) {
  for (const auto& c : r.categories) {
    if (c.key == key) return c;
  }
  throw std::runtime_error("no category " + key);
}

bool lists(const ScanCategory& c, const std::string& name) {
  return std::any_of(c.files.begin(), c.files.end(),
                     [&](const FileItem& f) { return f.name == name; });
}

std::vector<std::string> names(const std::vector<FileItem>& files) {
  std::vector<std::string> out;
  for (const auto& f : files) out.push_back(f.name);
  return out;
}

class FolderScan : public ::testing::Test {
 protected:
  void SetUp() override { begin_scan(); }
  void TearDown() override { begin_scan(); }
  TempDir dir;
};

}  // namespace

TEST(ExtensionKey, LowerCasesTheLastExtensionByUnicodeRules) {
  struct Case {
    const char* name;
    const char* key;
  };
  const Case cases[] = {
      {"report.LOG", "log"},
      {"data.TMP", "tmp"},
      {"archive.tar.gz", "gz"},
      {"Makefile", "(sem extensão)"},
      {".bashrc", "(sem extensão)"},
      {"..hidden", "hidden"},
      {"trailing.", ""},
      {"Foto.JPÉG", "jpég"},
      {"ΑΡΧΕΙΟ.ΤΕΞ", "τεξ"},
      {"bad.\xff\xfe", "(sem extensão)"},
      {"a\xff.txt", "txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(extension_key(c.name), c.key) << c.name;
}

TEST(TopFiles, KeepsTheLargestAndEqualSizesInOfferOrder) {
  TopFiles top(3);
  const std::pair<const char*, std::uint64_t> offers[] = {{"a", 5}, {"b", 1}, {"c", 5}, {"d", 9},
                                                          {"e", 5}, {"f", 2}, {"g", 9}};
  for (auto [n, s] : offers) top.offer(FileItem{n, n, Bytes{s}});
  EXPECT_EQ(names(top.take()), (std::vector<std::string>{"d", "g", "a"}));

  TopFiles none(0);
  none.offer(FileItem{"x", "x", Bytes{1}});
  EXPECT_TRUE(none.take().empty());
}

TEST_F(FolderScan, SizeAgeAndExtensionBoundaries) {
  const FileTime now = time_now();
  const FileTime recent = seconds_before(now, 60);
  struct Case {
    const char* name;
    std::uint64_t size;
    FileTime mtime;
    bool junk, large, old;
  };
  const Case cases[] = {
      {"exactly-100MiB.bin", 104857600, recent, false, true, false},
      {"one-byte-short.bin", 104857599, recent, false, false, false},
      {"report.LOG", 10, recent, true, false, false},
      {"data.TMP", 11, recent, true, false, false},
      {"download.crdownload", 12, recent, true, false, false},
      {"archive.tar.gz", 13, recent, false, false, false},
      {"Makefile", 14, recent, false, false, false},
      {".bashrc", 15, recent, false, false, false},
      {"exactly-a-year.txt", 16, seconds_before(now, OLD_FILE_SECS), false, false, false},
      {"a-year-and-1ns.txt", 17, seconds_before(now, OLD_FILE_SECS, 1), false, false, true},
      {"future.txt", 18, FileTime{now.sec + 86400, 0}, false, false, false},
      {"backup.bak", 200u * 1000 * 1000, seconds_before(now, 3 * 365 * 86400), true, true, true},
  };
  for (const Case& c : cases) {
    write_sized(dir / c.name, c.size);
    set_modified(dir / c.name, c.mtime);
  }

  auto r = scan_folder_at(dir.path(), now);
  ASSERT_TRUE(r.ok()) << r.error();
  const ScanResult& s = r.value();
  for (const Case& c : cases) {
    EXPECT_EQ(lists(category(s, "junk"), c.name), c.junk) << c.name;
    EXPECT_EQ(lists(category(s, "large"), c.name), c.large) << c.name;
    EXPECT_EQ(lists(category(s, "old"), c.name), c.old) << c.name;
  }
  std::uint64_t total = 0;
  for (const Case& c : cases) total += c.size;
  EXPECT_EQ(s.total_size, Bytes{total});
  EXPECT_EQ(s.file_count, std::size(cases));
  EXPECT_EQ(s.dir_count, 1u);
  EXPECT_EQ(category(s, "junk").count, 4u);
  EXPECT_EQ(category(s, "junk").size, Bytes{10u + 11 + 12 + 200u * 1000 * 1000});
  EXPECT_EQ(category(s, "large").count, 2u);
  EXPECT_EQ(names(category(s, "large").files),
            (std::vector<std::string>{"backup.bak", "exactly-100MiB.bin"}));
  EXPECT_EQ(category(s, "old").count, 2u);

  // Extension totals, largest first: the two bin files together, then bak, then the small ones.
  ASSERT_GE(s.by_type.size(), 2u);
  EXPECT_EQ(s.by_type[0].ext, "bin");
  EXPECT_EQ(s.by_type[0].count, 2u);
  EXPECT_EQ(s.by_type[1].ext, "bak");
  auto no_ext = std::find_if(s.by_type.begin(), s.by_type.end(),
                             [](const TypeStat& t) { return t.ext == "(sem extensão)"; });
  ASSERT_NE(no_ext, s.by_type.end());
  EXPECT_EQ(no_ext->count, 2u);
  EXPECT_EQ(no_ext->size, Bytes{29});
}

TEST_F(FolderScan, EmptyFolderAnswersThreeEmptyCategoriesWithTheirLabels) {
  auto r = scan_folder(dir.path());
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value().root, dir.path());
  EXPECT_EQ(r.value().file_count, 0u);
  EXPECT_EQ(r.value().dir_count, 1u);
  EXPECT_TRUE(r.value().by_type.empty());
  EXPECT_EQ(to_json_text(r.value().categories),
            "[{\"key\":\"junk\",\"label\":\"Lixo (cache, temporários, logs)\",\"size\":0,"
            "\"count\":0,\"files\":[]},{\"key\":\"large\",\"label\":\"Arquivos grandes (acima de "
            "100 MB)\",\"size\":0,\"count\":0,\"files\":[]},{\"key\":\"old\",\"label\":\"Arquivos "
            "antigos (sem uso há mais de 1 ano)\",\"size\":0,\"count\":0,\"files\":[]}]");
}

TEST_F(FolderScan, MissingPathFailsWithThePathAsPassed) {
  auto r = scan_folder("no/such/folder/");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Path not found: no/such/folder/");
}

TEST_F(FolderScan, AFilePathIsOneFile) {
  write_sized(dir / "one.log", 7);
  auto r = scan_folder(dir / "one.log");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value().file_count, 1u);
  EXPECT_EQ(r.value().dir_count, 0u);
  EXPECT_EQ(category(r.value(), "junk").files.at(0).path, dir / "one.log");
}

TEST_F(FolderScan, LinksAreCountedAsEntriesButNeverEnteredBelowTheRoot) {
  if (auto why = no_symlinks()) GTEST_SKIP() << *why;
  TempDir outside;
  write_sized(outside / "big.bin", 300u * 1024 * 1024);
  write_sized(dir / "tree/real.txt", 5);
  make_symlink(outside.path(), dir / "tree/out");
  make_symlink(dir / "tree", dir / "tree/loop");
  make_symlink(outside / "big.bin", dir / "tree/file-link.bin");

  auto r = scan_folder(dir / "tree");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value().file_count, 1u);
  EXPECT_EQ(r.value().total_size, Bytes{5});
  EXPECT_EQ(r.value().dir_count, 1u);
  EXPECT_EQ(SCAN_DONE.load(), 5u);  // root, real.txt and the three links
}

TEST_F(FolderScan, ARootThatIsALinkAnswersTheFolderItPointsTo) {
  if (auto why = no_symlinks()) GTEST_SKIP() << *why;
  write_sized(dir / "target/a.txt", 3);
  write_sized(dir / "target/sub/b.txt", 4);
  make_symlink(dir / "target", dir / "junction");
  auto r = scan_folder(dir / "junction");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value().file_count, 2u);
  EXPECT_EQ(r.value().total_size, Bytes{7});
  EXPECT_EQ(r.value().dir_count, 1u);  // sub only, not the junction
}

TEST_F(FolderScan, ManyJunkFilesAreAllCountedAndTheLargestFiftyListed) {
  const int n = 4200;  // past the old soft cap of 4096
  std::uint64_t sum = 0;
  for (int i = 0; i < n; ++i) {
    write_sized(dir / ("f" + std::to_string(i) + ".log"), static_cast<std::uint64_t>(i));
    sum += static_cast<std::uint64_t>(i);
  }
  auto r = scan_folder(dir.path());
  ASSERT_TRUE(r.ok());
  const ScanCategory& junk = category(r.value(), "junk");
  EXPECT_EQ(junk.count, static_cast<std::uint64_t>(n));
  EXPECT_EQ(junk.size, Bytes{sum});
  ASSERT_EQ(junk.files.size(), SCAN_TOP_FILES);
  for (std::size_t i = 0; i < junk.files.size(); ++i) {
    EXPECT_EQ(junk.files[i].size, Bytes{static_cast<std::uint64_t>(n - 1 - static_cast<int>(i))});
  }
  EXPECT_EQ(SCAN_DONE.load(), static_cast<std::uint64_t>(n + 1));
}

TEST_F(FolderScan, ACancelledScanAnswersWhatItGatheredNotAnError) {
  write_sized(dir / "a.log", 1);
  cancel_scan();
  auto r = scan_folder(dir.path());
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value().file_count, 0u);
  EXPECT_EQ(r.value().categories.size(), 3u);
  EXPECT_EQ(SCAN_DONE.load(), 0u);
}

TEST_F(FolderScan, KeepsTheTwelveLargestExtensions) {
  for (int i = 0; i < 15; ++i) write_sized(dir / ("f.e" + std::to_string(i)), 100 + i);
  auto r = scan_folder(dir.path());
  ASSERT_TRUE(r.ok());
  const auto& types = r.value().by_type;
  ASSERT_EQ(types.size(), TYPE_STATS_TOP);
  EXPECT_EQ(types.front().ext, "e14");
  EXPECT_EQ(types.back().ext, "e3");
}

TEST_F(FolderScan, ListsEqualSizesInWalkOrderAcrossHundredsOfFolders) {
  // 400 folders of junk files in three sizes only: the fifty listed are decided by ties.
  for (int a = 0; a < 20; ++a) {
    for (int b = 0; b < 20; ++b) {
      std::string d = dir / ("a" + std::to_string(a) + "/b" + std::to_string(b));
      for (int f = 0; f < 3; ++f)
        write_sized(d + "/f" + std::to_string(f) + ".tmp", 10 * ((a + b + f) % 3));
      if (b % 7 == 0) write_sized(d + "/deeper/x.log", 20);
    }
  }
  // The reference: the sequential walk, every junk file, a stable sort, the first fifty.
  std::vector<FileItem> all;
  std::uint64_t dirs = 0;
  walk(dir.path(), [&](const WalkEntry& e) {
    dirs += e.type == EntryType::Dir;
    if (e.type == EntryType::File) {
      all.push_back(FileItem{std::string(e.path), std::string(e.name), e.info.size});
    }
    return WalkAction::Continue;
  });
  std::stable_sort(all.begin(), all.end(),
                   [](const FileItem& x, const FileItem& y) { return x.size > y.size; });
  all.resize(SCAN_TOP_FILES);

  auto r = scan_folder(dir.path());
  ASSERT_TRUE(r.ok());
  const ScanCategory& junk = category(r.value(), "junk");
  EXPECT_EQ(junk.count, 400u * 3 + 60);
  ASSERT_EQ(junk.files.size(), SCAN_TOP_FILES);
  for (std::size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(junk.files[i].path, all[i].path);
    EXPECT_EQ(junk.files[i].size, all[i].size);
  }
  EXPECT_EQ(r.value().dir_count, dirs);
  EXPECT_EQ(r.value().file_count, 400u * 3 + 60);
}
