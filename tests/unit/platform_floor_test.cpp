// The file-system floor as every feature sees it, on whichever system it is built for: entries
// with their own metadata, folders opened and emptied below a handle, files read at offsets.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>

#include "platform/files.h"
#include "platform/folder.h"
#include "platform/open_file.h"
#include "support/fixture.h"

namespace tolvaris {
namespace {

namespace fs = std::filesystem;

TEST(FileSystemFloor, ListingsGiveEachEntryItsOwnMetadata) {
  test::TempDir s;
  test::write_text(s / "five.txt", "12345");
  fs::create_directories(s / "sub/deeper");
  test::write_text(s / "sub/inner", "x");

  Folder dir = Folder::open(s.path());
  ASSERT_TRUE(dir);
  std::map<std::string, FileInfo> seen;
  std::map<std::string, EntryType> listed;
  {
    FolderListing listing(dir, true);
    ListedEntry e;
    while (listing.next(e)) {
      ASSERT_TRUE(e.info) << e.name;
      seen[std::string(e.name)] = *e.info;
      listed[std::string(e.name)] = e.listed;
    }
    EXPECT_FALSE(listing.error());
  }
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen["five.txt"].type, EntryType::File);
  EXPECT_EQ(seen["five.txt"].size, Bytes{5});
  EXPECT_EQ(seen["sub"].type, EntryType::Dir);
  EXPECT_EQ(listed["sub"], EntryType::Dir);
  // The listing, the entry's own look and the path's look agree on what the entry is.
  for (const auto& [name, info] : seen) {
    SCOPED_TRACE(name);
    auto own = dir.entry_info(name);
    auto by_path = file_info(s / name, false);
    ASSERT_TRUE(own && by_path);
    EXPECT_EQ(own->id, info.id);
    EXPECT_EQ(by_path->id, info.id);
    EXPECT_EQ(by_path->type, info.type);
    EXPECT_EQ(by_path->modified, info.modified);
  }
  EXPECT_NE(seen["five.txt"].id, seen["sub"].id);
  EXPECT_EQ(seen["five.txt"].id.volume, dir.info()->id.volume);
}

TEST(FileSystemFloor, ModificationTimesAndSizesAreThoseTheSystemKeeps) {
  test::TempDir s;
  const std::string big = s / "big";
  test::write_text(big, "");
  fs::resize_file(big, 3u << 20);
  // A whole second: the standard library of the Windows build sets times to the second.
  const auto when = std::chrono::sys_seconds{std::chrono::seconds{1700000000}};
  fs::last_write_time(big, fs::file_time_type::clock::from_sys(when));
  auto info = file_info(big, true);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->size, Bytes{3u << 20});
  EXPECT_EQ(info->modified.sec, 1700000000);
  EXPECT_EQ(info->modified.nsec, 0u);
  SysError why;
  EXPECT_FALSE(file_info(s / "missing", false, &why));
  EXPECT_EQ(why.fault, FsFault::NotFound);
  EXPECT_FALSE(why.text().empty());
  EXPECT_EQ(file_kind(s / "missing", true), FileKind::Missing);
  EXPECT_EQ(file_kind(big, false), FileKind::Regular);
  EXPECT_EQ(file_kind(s.path(), false), FileKind::Folder);
}

TEST(FileSystemFloor, FoldersOpenBelowAHandleAndRefuseWhatIsNoFolder) {
  test::TempDir s;
  fs::create_directories(s / "a/b/c");
  test::write_text(s / "a/file", "f");
  Folder top = Folder::open(s.path());
  ASSERT_TRUE(top);
  Folder c = top.open_below("a/b/c", false);
  ASSERT_TRUE(c);
  EXPECT_EQ(c.info()->id, file_info(s / "a/b/c", false)->id);
  // Climbing back leads to the folder above.
  Folder b = c.parent();
  ASSERT_TRUE(b);
  EXPECT_EQ(b.info()->id, file_info(s / "a/b", false)->id);

  SysError why;
  EXPECT_FALSE(top.open_below("a/file", false, &why));
  EXPECT_EQ(why.fault, FsFault::NotAFolder);
  EXPECT_FALSE(top.open_below("a/none", false, &why));
  EXPECT_EQ(why.fault, FsFault::NotFound);
  EXPECT_FALSE(Folder::open(s / "a/file", &why));
  EXPECT_FALSE(top.entry_info("none", &why));
  EXPECT_EQ(why.fault, FsFault::NotFound);
  // A folder reached name by name from the volume's root is the same folder.
  Folder reached = Folder::reach(fs::path(s / "a/b").make_preferred().string());
  ASSERT_TRUE(reached);
  EXPECT_EQ(reached.info()->id, b.info()->id);
  EXPECT_EQ(reached.mount_key(), top.mount_key());
  EXPECT_EQ(top.mount_key("a"), top.mount_key());
}

TEST(FileSystemFloor, EntriesAreRemovedBelowTheHandleAndAFullFolderStays) {
  test::TempDir s;
  fs::create_directories(s / "full/inner");
  test::write_text(s / "full/inner/x", "x");
  test::write_text(s / "file", "f");
  Folder top = Folder::open(s.path());
  ASSERT_TRUE(top);
  EXPECT_FALSE(top.remove("file", false));
  EXPECT_FALSE(fs::exists(s / "file"));
  SysError busy = top.remove("full", true);
  EXPECT_TRUE(busy);
  EXPECT_NE(busy.fault, FsFault::NotFound);
  EXPECT_FALSE(busy.text().empty());
  EXPECT_TRUE(fs::exists(s / "full/inner/x"));
  EXPECT_EQ(top.remove("gone", false).fault, FsFault::NotFound);

  Folder inner = top.open_below("full/inner", false);
  ASSERT_TRUE(inner);
  EXPECT_FALSE(inner.remove("x", false));
  inner = Folder();
  Folder full = top.open_below("full", false);
  EXPECT_FALSE(full.remove("inner", true));
  full = Folder();
  EXPECT_FALSE(top.remove("full", true));
  EXPECT_FALSE(fs::exists(s / "full"));
  // Emptied, the folder lists nothing and reaches its end without an error.
  FolderListing listing(top, false);
  ListedEntry e;
  EXPECT_FALSE(listing.next(e));
  EXPECT_FALSE(listing.error());
}

TEST(FileSystemFloor, FilesAreReadAtOffsetsAndDescribeWhatWasOpened) {
  test::TempDir s;
  test::write_text(s / "data", "0123456789");
  OpenFile f = OpenFile::open(s / "data", false, ReadPattern::Pieces);
  ASSERT_TRUE(f);
  char buf[8] = {};
  auto n = f.read_at(buf, 4, 3);
  ASSERT_TRUE(n);
  EXPECT_EQ(std::string(buf, *n), "3456");
  n = f.read_at(buf, 8, 8);
  ASSERT_TRUE(n);
  EXPECT_EQ(std::string(buf, *n), "89");
  EXPECT_EQ(f.read_at(buf, 8, 10), std::optional<std::size_t>(0));
  EXPECT_EQ(f.info()->id, file_info(s / "data", false)->id);
  EXPECT_EQ(f.info()->size, Bytes{10});
  SysError why;
  EXPECT_FALSE(OpenFile::open(s / "none", false, ReadPattern::Whole, &why));
  EXPECT_EQ(why.fault, FsFault::NotFound);
}

}  // namespace
}  // namespace tolvaris
