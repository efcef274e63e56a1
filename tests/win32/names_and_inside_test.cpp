// Names and "inside" as Windows has them: a name that is not text (an unpaired surrogate) is
// shown as U+FFFD, so a path spelt with U+FFFD may stand for it; and the cleanup list's
// de-duplication, the exclusions, the temporary folder's rule and the threat scan meet one
// place spelt in two cases.
#include <gtest/gtest.h>

#include <windows.h>

#include "cleanup/cleanup_scan.h"
#include "cleanup/exclusions.h"
#include "lib/text.h"
#include "platform/env.h"
#include "platform/paths.h"
#include "security/adware_audit.h"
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

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

TEST(WindowsInside, AnExclusionCoversItsFolderSpeltInAnotherCase) {
  test::FixtureHome h;
  const std::string projects = h.home + "\\Projects";
  test::fs::create_directories(test::native_path(projects + "\\app"));
  test::fs::create_directories(test::native_path(h.home + "\\Projects2"));
  EXPECT_TRUE(is_excluded(upper(projects) + "\\APP", Exclusions{projects}));
  EXPECT_TRUE(is_excluded(projects + "\\app", Exclusions{to_lower_ascii(projects)}));
  EXPECT_TRUE(is_excluded(h.home + "\\GONE\\x", Exclusions{h.home + "\\gone"})) << "as written";
  EXPECT_FALSE(is_excluded(upper(h.home) + "\\PROJECTS2", Exclusions{projects}));
}

TEST(WindowsInside, ATemporaryFolderThatIsOrHoldsTheHomeInAnotherCaseIsRefused) {
  test::FixtureHome h;
  const std::string gone = h.dir.path() + "\\gone-home";  // resolved only as far as it exists
  struct Case {
    std::string home, tmp;
    bool usable;
  } cases[] = {
      {h.home, upper(h.home), false},       {h.home, to_lower_ascii(h.dir.path()), false},
      {gone, upper(gone), false},           {gone + "\\inner", upper(gone), false},
      {gone, upper(gone) + "\\Temp", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tmp);
    h.env.set("USERPROFILE", c.home);
    h.env.set("TMP", c.tmp);
    EXPECT_EQ(temp_env_dir("TMP"), c.usable ? std::optional<std::string>(c.tmp) : std::nullopt);
  }
}

TEST(WindowsInside, TheThreatScanReportsOnePlaceSpeltInTwoCasesOnce) {
  test::TempDir root;
  test::write_text(root / "Applications/MacKeeper.app/bin", "x");
  auto found = scan_threats_in(MacLayout{root.path(), upper(root.path())});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].path, root / "Applications/MacKeeper.app");
}

}  // namespace
}  // namespace tolvaris
