// Names and "inside" as Windows has them: a name that is not text (an unpaired surrogate) is
// shown as U+FFFD, so a path spelt with U+FFFD may stand for it; and the cleanup list's
// de-duplication meets one place spelt in two cases.
#include <gtest/gtest.h>

#include <windows.h>

#include "cleanup/cleanup_scan.h"
#include "platform/paths.h"
#include "support/fixture.h"
#include "support/system.h"

namespace tolvaris {
namespace {

std::wstring wide(const std::string& s) { return test::native_path(s).wstring(); }

TEST(WindowsNames, APathWithTheReplacementCharacterMayNameAnEntryThatIsNotText) {
  test::TempDir dir;
  const std::wstring odd = wide(dir.path()) + L"\\a\xD800z.txt";
  HANDLE h = ::CreateFileW(odd.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE && test::running_under_wine()) {
    GTEST_SKIP() << "wine keeps names as UTF-8 on the Linux side and refuses a name that holds "
                    "an unpaired surrogate, which NTFS takes";
  }
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ::CloseHandle(h);
  const std::string shown = dir.path() + "\\a\xEF\xBF\xBDz.txt";
  EXPECT_TRUE(may_name_another_entry(shown));
  test::write_text(dir.path() + "\\b\xEF\xBF\xBD.txt", "a name that holds U+FFFD itself");
  EXPECT_FALSE(may_name_another_entry(dir.path() + "\\b\xEF\xBF\xBD.txt"));
}

JunkCategory category(const std::string& key, std::vector<std::string> paths) {
  JunkCategory c;
  c.key = key;
  c.safe = true;
  for (auto& p : paths) {
    c.paths.push_back(p);
    c.item_sizes.push_back(Bytes{1});
    c.size += Bytes{1};
  }
  c.count = c.paths.size();
  return c;
}

TEST(WindowsInside, TheCleanupListMeetsOnePlaceSpeltInTwoCases) {
  auto r = dedupe_categories({
      category("temp", {"C:\\Users\\ana\\AppData\\Local\\Temp\\x"}),
      category("caches", {"c:/users/ANA/appdata/local/temp/X/inner", "C:\\Users\\ana\\Caches"}),
  });
  ASSERT_EQ(r.categories.size(), 2u);
  EXPECT_EQ(r.categories[1].paths, std::vector<std::string>{"C:\\Users\\ana\\Caches"});
  EXPECT_EQ(r.total, Bytes{2});
}

}  // namespace
}  // namespace tolvaris
