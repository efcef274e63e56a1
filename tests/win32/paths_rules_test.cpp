// The path rules in Windows' forms: "\" and "/" both separate names, a path starts with a drive,
// a share or the long-path prefix, and every rule that decides "inside" compares names as the
// file system does, ordinally without case.
#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/paths.h"
#include "support/fixture.h"

namespace tolvaris {
namespace {

using Parts = std::vector<std::string_view>;

TEST(WindowsPathRules, WithinComparesRootsAndNamesWithoutCase) {
  struct Case {
    const char* inner;
    const char* outer;
    bool within;
  } cases[] = {
      {R"(C:\Users\ana\documents\x)", "C:/Users/Ana/Documents", true},
      {R"(\\?\C:\Users\ana)", R"(C:\Users\ana)", true},
      {R"(C:\Users\ana)", R"(\\?\c:\users\ANA\)", true},
      {R"(c:\users\ana\.\x\)", R"(C:\Users\Ana)", true},
      {R"(C:\Users\Ana)", R"(C:\Users\Ana\x)", false},
      {R"(C:\Workshop)", R"(C:\Work)", false},
      {R"(D:\Users\ana)", R"(C:\Users\ana)", false},
      {R"(C:\x)", R"(C:\)", true},
      {R"(C:\x)", "c:/", true},
      {R"(\\server\share\x)", R"(\\?\UNC\Server\SHARE)", true},
      {R"(//server/share/x)", R"(\\server\share)", true},
      {R"(\\server\share2\x)", R"(\\server\share)", false},
      {R"(\\server\share\x)", R"(C:\)", false},
      {"C:\\Users\\\xC3\x84NA\\x", "c:\\users\\\xC3\xA4na", true},  // ÄNA in äna
      {"C:\\\xCE\xA3\\x", "C:\\\xCF\x83", true},                    // Σ in σ
      {"C:\\\xC3\x84rger", "C:\\Arger", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.inner) + " in " + c.outer);
    EXPECT_EQ(path_within(c.inner, c.outer), c.within);
  }
}

TEST(WindowsPathRules, ComponentsStartWithTheRootInOneSpelling) {
  struct Case {
    const char* path;
    Parts parts;
  } cases[] = {
      {R"(C:\Users\.\ana\\)", {"C:", "Users", "ana"}},
      {"C:/Users/ana", {"C:", "Users", "ana"}},
      {R"(\\?\C:\Users)", {"C:", "Users"}},
      {R"(\\server\share\a)", {R"(\server\share)", "a"}},
      {R"(\\?\UNC\server\share\a)", {R"(\server\share)", "a"}},
      {R"(C:\)", {"C:"}},
      {R"(a\b/c)", {"a", "b", "c"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(path_components(c.path), c.parts);
  }
}

TEST(WindowsPathRules, OneKeyPerPathAndAFolderSortsBeforeItsInside) {
  const std::string key = path_key(R"(C:\USERS\ANA)");
  for (const char* same : {"C:/Users/Ana/", R"(\\?\c:\users\ana)", R"(c:\users\.\ana)"}) {
    SCOPED_TRACE(same);
    EXPECT_EQ(path_key(same), key);
  }
  EXPECT_EQ(key, R"(C:\USERS\ANA)");
  EXPECT_EQ(path_key(R"(\\?\UNC\srv\Share\x)"), R"(\\SRV\SHARE\X)");
  EXPECT_EQ(path_key("c:/"), R"(C:\)");
  EXPECT_EQ(path_key("C:\\\xC3\xA4"), path_key("C:\\\xC3\x84"));

  EXPECT_TRUE(path_less(R"(C:\a)", R"(c:\A\b)"));
  EXPECT_FALSE(path_less(R"(c:\A\b)", R"(C:\a)"));
  EXPECT_FALSE(path_less(R"(C:\a)", R"(c:\A)"));
  EXPECT_FALSE(path_less(R"(c:\A)", R"(C:\a)"));
  EXPECT_TRUE(path_less(R"(C:\Work\x)", R"(C:\workshop)"));
  EXPECT_TRUE(path_less(R"(C:\b)", R"(C:\_)"));  // names compare upper-cased
}

TEST(WindowsPathRules, NamedEntryFileNameAndJoinKeepTheRoot) {
  const std::pair<const char*, const char*> entries[] = {
      {R"(C:\x\)", R"(C:\x)"},
      {R"(C:\x\.)", R"(C:\x)"},
      {"C:/x/./", "C:/x"},
      {R"(C:\)", R"(C:\)"},
      {"C:/", "C:/"},
      {R"(\\?\C:\x\\)", R"(\\?\C:\x)"},
      {R"(\\srv\sh\)", R"(\\srv\sh\)"},
      {R"(\\srv\sh\x\)", R"(\\srv\sh\x)"},
  };
  for (const auto& [path, entry] : entries) {
    SCOPED_TRACE(path);
    EXPECT_EQ(named_entry(path), entry);
  }
  const std::pair<const char*, const char*> names[] = {
      {R"(C:\Users\ana\x.txt)", "x.txt"},
      {"C:/a/b/", "b"},
      {R"(C:\)", ""},
      {R"(\\srv\sh)", ""},
      {R"(\\?\C:\a)", "a"},
      {"a", "a"},
  };
  for (const auto& [path, name] : names) {
    SCOPED_TRACE(path);
    EXPECT_EQ(file_name(path), name);
  }
  EXPECT_EQ(join_path(R"(C:\Users)", "x"), R"(C:\Users\x)");
  EXPECT_EQ(join_path(R"(C:\Users\)", "x"), R"(C:\Users\x)");
  EXPECT_EQ(join_path("C:/Users/", "x"), "C:/Users/x");
  EXPECT_EQ(join_path(R"(C:\)", "x"), R"(C:\x)");
  // A name of several components takes the system's separator, as answers show paths.
  EXPECT_EQ(join_path(R"(C:\Users\ana)", "AppData/Local/Temp"),
            R"(C:\Users\ana\AppData\Local\Temp)");
  EXPECT_EQ(join_path(R"(\\?\C:\Users)", "a/b"), R"(\\?\C:\Users\a\b)");
  EXPECT_EQ(join_path(R"(\\?\C:\x)", "a/b\\c"), R"(\\?\C:\x\a\b\c)");
}

// Removal trusts these two: a path that depends on the current folder is refused, and the
// parent it works in keeps the root's own spelling.
TEST(WindowsPathRules, AbsoluteNeedsAFullRootAndTheParentKeepsIt) {
  for (const char* p : {R"(C:\x)", "c:/x", R"(\\?\C:\x)", R"(\\srv\sh\x)", R"(\\?\UNC\srv\sh)"}) {
    SCOPED_TRACE(p);
    EXPECT_TRUE(is_absolute_path(p));
  }
  for (const char* p : {"C:x", R"(\x)", "/x", "x", ""}) {
    SCOPED_TRACE(p);
    EXPECT_FALSE(is_absolute_path(p));
  }
  const std::pair<const char*, std::optional<std::string>> parents[] = {
      {R"(C:\Users\ana\x\)", R"(C:\Users\ana)"},
      {R"(C:\x)", R"(C:\)"},
      {R"(\\?\C:\x)", R"(\\?\C:\)"},
      {R"(\\srv\sh\x)", R"(\\srv\sh\)"},
      {R"(C:\Users\\x)", R"(C:\Users)"},
      {R"(C:\)", std::nullopt},
      {R"(\\srv\sh)", std::nullopt},
      {"x", ""},
  };
  for (const auto& [path, parent] : parents) {
    SCOPED_TRACE(path);
    EXPECT_EQ(parent_path(path), parent);
  }
}

// Past MAX_PATH the floor takes the long-path form, which the system reads as written: a path
// spelt with doubled separators, "." or ".." still names what its short spelling would.
TEST(WindowsPathRules, ALongPathNamesWhatItsShortSpellingWould) {
  test::TempDir dir;
  // Made through the floor: the standard library's own calls stop at MAX_PATH.
  auto made = write_private_file(dir.path(), std::string(224, 'n'), "x");
  ASSERT_TRUE(made.ok()) << made.error();
  const std::string name(file_name(made.value()));
  for (const std::string& spelt : {dir.path() + "\\\\" + name, dir.path() + "\\.\\" + name,
                                   dir.path() + "\\sub\\..\\" + name, dir.path() + "//" + name}) {
    SCOPED_TRACE(spelt);
    ASSERT_GE(spelt.size(), 260u);
    EXPECT_EQ(file_kind(spelt, false), FileKind::Regular);
  }
}

}  // namespace
}  // namespace tolvaris
