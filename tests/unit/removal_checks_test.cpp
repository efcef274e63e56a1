// Removal checks that only a particular layout shows: a protected folder redirected by a link,
// the temporary folder with no exclusion list around it, roots whose names share a beginning,
// and a sub-folder moved away while its tree is being removed.
#include <gtest/gtest.h>

#include <cctype>

#include "cleanup/removal.h"
#include "support/fixture.h"
#include "support/trash_fixture.h"

using namespace tolvaris;
namespace fs = std::filesystem;

namespace {

using Counts = DeleteCounts;

std::string error_log(const std::string& home) {
  return test::read_text(home + "/.tolvaris/logs/errors.log");
}

}  // namespace

// Links: the fixtures make none under wine, whose links delete their targets.
#ifndef _WIN32
// Folder redirection: the protected folder is a link to where it really lives, so the folder
// that holds its real place holds the protected folder.
TEST(MoveToTrash, KeepsAFolderThatHoldsAProtectedFolderReachedThroughALink) {
  test::TrashHome t;
  REQUIRE_FIXTURE_TRASH(t);
  struct Case {
    const char* what;
    const char* link;    // the protected folder, below the home
    const char* target;  // where it really lives, below the home
    const char* moved;   // what the page asks to move, below the home
  } cases[] = {
      {"Desktop redirected into OneDrive", "Desktop", "OneDrive/Desktop", "OneDrive"},
      {"Documents redirected deeper", "Documents", "Sync/Work/Documents", "Sync"},
      {"the folder between", "Documents", "Sync/Work/Documents", "Sync/Work"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string target = t.home + "/" + c.target;
    test::write_sized(target + "/note.txt", 4);
    fs::create_directory_symlink(target, t.home + "/" + c.link);
    EXPECT_EQ(move_to_trash({t.home + "/" + c.moved}), 0u);
    EXPECT_TRUE(fs::exists(t.home + "/" + c.link + "/note.txt"));
    EXPECT_NE(error_log(t.home).find("[trash refused] holds a protected or excluded folder: " +
                                     t.home + "/" + c.moved + "\n"),
              std::string::npos);
    fs::remove(t.home + "/" + c.link);
    fs::remove_all(t.home + "/" + std::string(c.target).substr(0, std::string(c.target).find('/')));
  }
}
#endif

// No exclusion list, so nothing else refuses it: the temporary folder itself is not deleted,
// wherever it lies and however it is spelt.
TEST(DeletePaths, RefusesTheTemporaryFolderItself) {
  struct Case {
    const char* what;
    bool beside_home;  // else inside it, as AppData/Local/Temp
    const char* suffix;
  } cases[] = {
      {"inside the home", false, ""},
      {"inside the home, with a trailing separator", false, "/"},
      {"inside the home, with a trailing dot", false, "/."},
      {"beside the home", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::FixtureHome h;
    std::string temp = h.temp;
    if (c.beside_home) {
      temp = h.dir / "tmp";
      h.env.set("TMP", temp);
      h.env.set("TEMP", temp);
    }
    test::write_sized(temp + "/a.tmp", 5);
    ASSERT_FALSE(fs::exists(h.home + "/.tolvaris/exclusions.txt"));
    const std::string asked = temp + c.suffix;
    EXPECT_EQ(delete_paths({asked}), (Counts{0, Bytes{0}}));
    EXPECT_TRUE(fs::exists(temp + "/a.tmp"));
    EXPECT_NE(error_log(h.home).find("[delete refused] the temporary folder or above it: " + asked +
                                     "\n"),
              std::string::npos)
        << error_log(h.home);
    // What lies in it still goes.
    EXPECT_EQ(delete_paths({temp + "/a.tmp"}), (Counts{1, Bytes{5}}));
  }
}

// A folder whose name begins like a root's or a protected folder's is not inside it: roots
// and folders are compared by whole names.
TEST(DeletePaths, ANameThatBeginsLikeARootsIsNotInsideIt) {
  test::FixtureHome h;
  const std::string tmp = h.dir / "tmp";
  h.env.set("TMP", tmp);
  h.env.set("TEMP", tmp);
  fs::create_directories(tmp);
  struct Case {
    const char* what;
    std::string path;
    bool deleted;
  } cases[] = {
      {"beside the home, its name longer", h.dir / "home2/a.txt", false},
      {"beside the temporary folder, its name longer", h.dir / "tmp2/a.txt", false},
      {"beside Documents, its name longer", h.home + "/Documents2/a.txt", true},
      {"beside Desktop, its name longer", h.home + "/Desktop Backup", true},
  };
  for (const auto& c : cases) test::write_sized(c.path, 3);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(delete_paths({c.path}).deleted, c.deleted ? 1u : 0u);
    EXPECT_EQ(test::present(c.path), !c.deleted);
  }
}

TEST(MoveToTrash, ANameThatBeginsLikeAKeptFoldersIsNotThatFolder) {
  test::TrashHome t;
  REQUIRE_FIXTURE_TRASH(t);
  REQUIRE_RECYCLE_BIN();
  // The home folder's name begins so.
  const std::string beside = (fs::path(t.home).parent_path() / "hom").string();
  test::write_text(t.home + "/.tolvaris/exclusions.txt", t.home + "/Projects/keep");
  struct Case {
    const char* what;
    std::string path;
  } cases[] = {
      {"beside the home, its name shorter", beside},
      {"beside Documents, its name shorter", t.home + "/Doc"},
      {"beside an excluded folder, its name shorter", t.home + "/Projects/kee"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::write_sized(c.path + "/a.txt", 3);
    EXPECT_EQ(move_to_trash({c.path}), 1u);
    EXPECT_FALSE(test::present(c.path));
  }
  std::error_code ec;
  fs::remove_all(beside, ec);
}

// The walk leaves a sub-folder through "..", which leads elsewhere once the sub-folder was
// moved meanwhile: the removal stops there rather than go on in the folder it was moved into
// (what the walk had entered is emptied: it works on the open handle), and counts as failed.
TEST(DeletePaths, StopsWhenASubFolderIsMovedAwayDuringTheRemoval) {
  test::FixtureHome h;
  const std::string tree = h.temp + "/tree";
  const std::string elsewhere = h.dir / "outside";
  test::write_sized(tree + "/inner/f", 6);
  fs::create_directories(elsewhere);
  int entered = 0;
  RemovalHooks hooks;
  hooks.entered_folder = [&] {
    if (entered++ == 0) fs::rename(tree + "/inner", elsewhere + "/inner");
  };
  EXPECT_EQ(delete_paths_with({tree}, hooks), (Counts{0, Bytes{0}}));
  EXPECT_EQ(entered, 1);
  EXPECT_TRUE(fs::is_directory(elsewhere + "/inner"));
}

#ifdef _WIN32
// Windows compares names without case, as its file systems do: a kept folder spelt in another
// case, or named so on disk, is that folder.
TEST(DeletePaths, AKeptFolderSpeltInAnotherCaseIsThatFolder) {
  test::FixtureHome h;
  auto upper = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  };
  test::write_sized(h.home + "\\Documents\\cv.txt", 3);
  test::write_sized(h.home + "\\desktop\\note.txt", 3);
  test::write_sized(h.temp + "\\kept\\k", 3);
  test::write_sized(h.temp + "\\a.tmp", 3);
  test::write_text(h.home + "\\.tolvaris\\exclusions.txt", upper(h.temp + "\\kept"));
  struct Case {
    const char* what;
    std::string path;
    const char* reason;
  } cases[] = {
      {"inside Documents, spelt in lower case", h.home + "\\documents\\cv.txt",
       "a protected folder or inside one"},
      {"inside Desktop, named in lower case on disk", h.home + "\\desktop\\note.txt",
       "a protected folder or inside one"},
      {"the home, spelt in upper case", upper(h.home), "the home folder or above it"},
      {"the temporary folder, spelt in upper case", upper(h.temp),
       "the temporary folder or above it"},
      {"inside an excluded folder written in upper case", h.temp + "\\kept\\k", "excluded"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(delete_paths({c.path}), (Counts{0, Bytes{0}}));
    EXPECT_TRUE(fs::exists(test::native_path(c.path)));
    EXPECT_NE(error_log(h.home).find(std::string("[delete refused] ") + c.reason + ": " + c.path +
                                     "\n"),
              std::string::npos)
        << error_log(h.home);
  }
  // What is beside them, spelt in another case, still goes.
  EXPECT_EQ(delete_paths({upper(h.temp + "\\a.tmp")}), (Counts{1, Bytes{3}}));
}
#endif
