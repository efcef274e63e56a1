// The user's folders, canonical paths and mounts on Windows: environment values as the system
// holds them (UTF-16), the temporary folder the system reports under the home rule, the
// extended-length final path, and volumes as the mounts of the never-cross rule.
#include <gtest/gtest.h>

#include <windows.h>

#include "platform/env.h"
#include "platform/folder.h"
#include "platform/mounts.h"
#include "platform/paths.h"
#include "support/fixture.h"

namespace tolvaris {
namespace {

namespace fs = std::filesystem;

constexpr const char* TEST_VAR = "TOLVARIS_TEST_VALUE";

TEST(WindowsEnv, ValuesAreTextOrNone) {
  test::EnvGuard env;
  env.set(TEST_VAR, std::nullopt);
  EXPECT_EQ(env_var(TEST_VAR), std::nullopt);
  env.set(TEST_VAR, "caf\xC3\xA9 \xF0\x9F\x98\x80");
  EXPECT_EQ(env_var(TEST_VAR), "caf\xC3\xA9 \xF0\x9F\x98\x80");
  env.set(TEST_VAR, std::string(300, 'x'));
  EXPECT_EQ(env_var(TEST_VAR), std::string(300, 'x'));
  ASSERT_TRUE(::SetEnvironmentVariableW(L"TOLVARIS_TEST_VALUE", L"a\xD800z"));
  EXPECT_EQ(env_var(TEST_VAR), std::nullopt) << "an unpaired surrogate is no text";
  EXPECT_EQ(env_var_shown(TEST_VAR), "a\xEF\xBF\xBDz") << "shown, for the message that says so";
  env.set(TEST_VAR, std::nullopt);
  EXPECT_EQ(env_var_shown(TEST_VAR), std::nullopt);
}

TEST(WindowsEnv, BasesAreDrivePathsOrSharesBelowTheirRoot) {
  test::TempDir dir;
  const std::pair<std::string, bool> cases[] = {
      {dir.path(), true},
      {dir.path() + "\\", true},
      {"C:\\", false},
      {"C:/", false},
      {"C:", false},
      {"C:\\\\", false},
      {"C:\\Windows\\..", false},
      {"C:\\Windows\\..\\.", false},
      {"\\\\server\\share", false},
      {"\\\\server\\share\\", false},
      {"\\Windows", false},
      {"Windows", false},
      {"", false},
  };
  for (const auto& [path, usable] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(usable_base(path), usable);
  }
}

TEST(WindowsEnv, ProgramFoldersAreTheOnesTheSystemNames) {
  test::FixtureHome h;
  const std::string native = h.dir / "Programs", x86 = h.dir / "Programs (x86)";
  h.env.set("ProgramFiles", native);
  h.env.set("ProgramFiles(x86)", x86);
  EXPECT_EQ(program_folders().native, native);
  EXPECT_EQ(program_folders().x86, x86);
  // Unset or unusable: the usual places, never a folder under the working folder.
  h.env.set("ProgramFiles", std::nullopt);
  h.env.set("ProgramFiles(x86)", "Programs");
  EXPECT_EQ(program_folders().native, "C:\\Program Files");
  EXPECT_EQ(program_folders().x86, "C:\\Program Files (x86)");
}

TEST(WindowsEnv, TheTemporaryFolderIsTheSystemsUnderTheHomeRule) {
  test::FixtureHome h;
  const std::string fallback = path_key(h.home + "/AppData/Local/Temp");
  struct Case {
    const char* what;
    std::optional<std::string> tmp, temp;
    std::string want;  // a path key; empty for none
  } cases[] = {
      {"TMP", h.temp, std::nullopt, path_key(h.temp)},
      {"TMP with a trailing separator", h.temp + "\\", h.home, path_key(h.temp)},
      {"TEMP when TMP is unset", std::nullopt, h.local, path_key(h.local)},
      {"TMP is the home", h.home, h.temp, fallback},
      {"TMP holds the home", h.dir.path(), h.temp, fallback},
      {"neither: the profile's own", std::nullopt, std::nullopt, fallback},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    h.env.set("TMP", c.tmp);
    h.env.set("TEMP", c.temp);
    auto t = temp_dir();
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(path_key(*t), c.want) << *t;
    EXPECT_NE(t->back(), '\\');
  }
}

TEST(WindowsPaths, CanonicalIsTheSystemsExtendedLengthFinalPath) {
  test::TempDir dir;
  fs::create_directories(test::native_path(dir / "sub/inner"));
  auto c = canonical_path(dir / "sub/inner/../.");
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(c->rfind("\\\\?\\", 0), 0u) << *c;
  EXPECT_EQ(path_key(*c), path_key(dir / "sub")) << *c;
  EXPECT_EQ(canonical_path(dir / "missing"), std::nullopt);
  EXPECT_EQ(canonical_path(""), std::nullopt);
  EXPECT_EQ(canonical_or_same(dir / "missing"), dir / "missing");
}

// Removal reaches the folder of a canonical path one name at a time from its drive's root.
TEST(WindowsPaths, AFolderIsReachedFromItsDriveInEveryFormOfThePath) {
  test::TempDir dir;
  test::write_text(dir / "sub/inner/x.txt", "x");
  const std::string canonical = *canonical_path(dir / "sub/inner");
  for (const std::string& path : {dir / "sub/inner", canonical, canonical + "\\"}) {
    SCOPED_TRACE(path);
    SysError why;
    Folder f = Folder::reach(path, &why);
    ASSERT_TRUE(f) << why.text();
    EXPECT_TRUE(f.entry_info("x.txt").has_value());
  }
  for (const std::string& path :
       {std::string("C:"), std::string("C:inner"), std::string("\\inner"), std::string("inner")}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(Folder::reach(path)) << "a path that depends on the current folder";
  }
}

TEST(WindowsMounts, AVolumesRootIsAMountAndAFolderOnItIsNot) {
  test::TempDir dir;
  fs::create_directories(test::native_path(dir / "a/b"));
  const std::string root = std::string(path_components(dir.path())[0]) + "\\";
  EXPECT_TRUE(is_mount_root(root));
  EXPECT_FALSE(is_mount_root(dir.path()));
  EXPECT_FALSE(is_mount_root(dir / "a/b"));
  EXPECT_TRUE(is_mount_root(dir / "missing")) << "what cannot be told counts as a mount";
  EXPECT_TRUE(on_mount_of(dir / "a/b", dir.path()));
  EXPECT_TRUE(on_mount_of(*canonical_path(dir / "a/b"), dir.path()));
  EXPECT_FALSE(on_mount_of(dir / "missing", dir.path()));
  EXPECT_FALSE(on_mount_of(dir.path(), dir / "a"));
  EXPECT_FALSE(holds_mount_point(dir.path()));
}

}  // namespace
}  // namespace tolvaris
