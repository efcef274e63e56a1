// The links rule on Windows, from the attributes and reparse tags the system documents: only a
// name surrogate (symbolic link, junction, volume mount point) is a link; other reparse points
// are what they hold. Wine cannot make junctions, so the rule is tested from the table.
#include <gtest/gtest.h>

#include "platform/win32/wide.h"

namespace tolvaris {
namespace {

TEST(ReparseRules, OnlyNameSurrogatesAreLinks) {
  constexpr DWORD DIR = FILE_ATTRIBUTE_DIRECTORY, RP = FILE_ATTRIBUTE_REPARSE_POINT;
  struct Case {
    const char* what;
    DWORD attributes, tag;
    EntryType want;
  } cases[] = {
      {"a plain file", FILE_ATTRIBUTE_ARCHIVE, 0, EntryType::File},
      {"a read-only file", FILE_ATTRIBUTE_READONLY, 0, EntryType::File},
      {"a folder", DIR, 0, EntryType::Dir},
      {"a symbolic link to a file", RP, IO_REPARSE_TAG_SYMLINK, EntryType::Link},
      {"a symbolic link to a folder", RP | DIR, IO_REPARSE_TAG_SYMLINK, EntryType::Link},
      {"a junction", RP | DIR, IO_REPARSE_TAG_MOUNT_POINT, EntryType::Link},
      {"a cloud placeholder folder", RP | DIR, IO_REPARSE_TAG_CLOUD_6, EntryType::Dir},
      {"a cloud placeholder file", RP, IO_REPARSE_TAG_CLOUD, EntryType::File},
      {"a deduplicated file", RP, IO_REPARSE_TAG_DEDUP, EntryType::File},
      {"an app execution alias", RP, IO_REPARSE_TAG_APPEXECLINK, EntryType::File},
      {"a tag without the reparse attribute", DIR, IO_REPARSE_TAG_MOUNT_POINT, EntryType::Dir},
      {"a device", FILE_ATTRIBUTE_DEVICE, 0, EntryType::Other},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(entry_type_of(c.attributes, c.tag), c.want);
  }
}

TEST(ReparseRules, FileTimesCountFrom1970) {
  EXPECT_EQ(file_time_of(116444736000000000ull), (FileTime{0, 0}));
  EXPECT_EQ(file_time_of(116444736000000000ull + 15), (FileTime{0, 1500}));
  EXPECT_EQ(file_time_of(116444736000000000ull - 10000000), (FileTime{-1, 0}));
  EXPECT_EQ(file_time_of(116444736000000000ull - 1), (FileTime{-1, 999999900}));
}

}  // namespace
}  // namespace tolvaris
