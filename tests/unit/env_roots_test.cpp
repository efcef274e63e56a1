// Which home and temporary folders count as usable roots, judged as written and resolved, and
// that every user of the roots refuses what a missing root would have let in.
#include <gtest/gtest.h>

#include <algorithm>

#include "cleanup/junk_catalogue.h"
#include "cleanup/removal.h"
#include "cleanup/smart_care.h"
#include "files/common_dirs.h"
#include "platform/env.h"
#include "platform/paths.h"
#include "support/fixture.h"
#include "system/storage_breakdown.h"

using namespace tolvaris;
namespace fs = std::filesystem;

namespace {

// A fixture with the root it lies on ("/", "C:\\"), a chain of ".." deep enough to climb to it
// and, where a test may make links, a link to "/", one to the home and one to the fixture.
struct Roots {
  test::FixtureHome h;
  std::string root, to_root, dotdots, missing_dotdots;
  Roots() {
    root = h.dir.path();
    while (auto up = parent_path(root)) root = *up;
    dotdots = h.dir.path();
    missing_dotdots = h.dir / "no/such";
    for (std::size_t i = 1; i < path_components(h.dir.path()).size(); ++i) {
      dotdots += test::sys_path("/..");
      missing_dotdots += test::sys_path("/../..");
    }
    if (!test::may_make_links()) return;
    to_root = h.dir / "to-root";
    fs::create_directory_symlink("/", to_root);
    fs::create_directory_symlink(h.home, h.dir / "home-link");
    fs::create_directory_symlink(h.dir.path(), h.dir / "fixture-link");
  }
};

struct RootsCase {
  const char* what;
  std::optional<std::string> home_var, tmp, temp;
  std::optional<std::string> want_home, want_temp, want_temp_var;
};

void expect_roots(Roots& r, const std::vector<RootsCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    r.h.env.set("USERPROFILE", c.home_var);
    r.h.env.set("HOME", c.home_var);
    r.h.env.set("TMP", c.tmp);
    r.h.env.set("TEMP", c.temp);
    EXPECT_EQ(home_dir(), c.want_home);
    EXPECT_EQ(temp_dir(), c.want_temp);
    EXPECT_EQ(temp_env_dir("TEMP"), c.want_temp_var);
  }
}

}  // namespace

TEST(UsableRoots, HomeAndTempAreJudgedAsWrittenAndResolved) {
  Roots r;
  const std::string& home = r.h.home;
  const std::string fallback = test::sys_path(home + "/AppData/Local/Temp");
  expect_roots(r,
               {
                   {"usual profile", home, r.h.temp, r.h.temp, home, r.h.temp, r.h.temp},
                   {"home the root", r.root, r.h.temp, r.h.temp, std::nullopt, r.h.temp, r.h.temp},
                   {"home climbing to / by ..", r.dotdots, r.h.temp, r.h.temp, std::nullopt,
                    r.h.temp, r.h.temp},
                   {"missing parts before ..", r.missing_dotdots, r.h.temp, r.h.temp, std::nullopt,
                    r.h.temp, r.h.temp},
                   {"temp equal to home", home, home, home + "/", home, fallback, std::nullopt},
                   {"temp reaching home by ..", home, r.h.temp + "/../../..",
                    r.h.temp + "/../../..", home, fallback, std::nullopt},
                   {"no home: temp judged alone", std::nullopt, r.h.dir.path(), r.root,
                    std::nullopt, r.h.dir.path(), std::nullopt},
               });
}

TEST(UsableRoots, HomeAndTempAreJudgedThroughTheirLinks) {
  if (!test::may_make_links()) GTEST_SKIP() << test::no_links_here();
  Roots r;
  const std::string& home = r.h.home;
  const std::string fallback = home + "/AppData/Local/Temp";
  expect_roots(
      r,
      {
          {"home as a link to /", r.to_root, r.h.temp, r.h.temp, std::nullopt, r.h.temp, r.h.temp},
          {"home through a link to /", r.to_root + "/usr/..", r.h.temp, r.h.temp, std::nullopt,
           r.h.temp, r.h.temp},
          {"temp as a link to /", home, r.to_root, r.to_root, home, fallback, std::nullopt},
          {"temp a link to home", home, r.h.dir / "home-link", r.h.dir / "home-link", home,
           fallback, std::nullopt},
          {"temp holding home", home, r.h.dir.path(), r.h.dir / "fixture-link", home, fallback,
           std::nullopt},
          {"TMP bad, TEMP good", home, r.h.dir / "home-link/", r.h.temp, home, r.h.temp, r.h.temp},
          {"no home: temp judged alone", std::nullopt, r.h.dir.path(), r.to_root, std::nullopt,
           r.h.dir.path(), std::nullopt},
      });
}

TEST(UsableRoots, AFallbackTempThatResolvesToTheHomeIsMissing) {
  if (!test::may_make_links()) GTEST_SKIP() << test::no_links_here();
  test::FixtureHome h;
  fs::remove(h.temp);
  fs::create_directory_symlink(h.home, h.temp);
  h.env.set("TMP", std::nullopt);
  h.env.set("TEMP", std::nullopt);
  EXPECT_EQ(temp_dir(), std::nullopt);
}

TEST(UsableRoots, ATempThatIsTheHomeOffersAndDeletesNothingOfTheProfile) {
  test::FixtureHome h;
  test::write_sized(h.home + "/Documents/cv.txt", 10);
  test::write_sized(h.home + "/.ssh/id", 10);
  test::write_sized(h.home + "/projects/main.c", 10);
  h.env.set("TMP", h.home);
  h.env.set("TEMP", h.home);
  auto cats = windows_junk_catalogue();
  auto temp = std::find_if(cats.begin(), cats.end(), [](auto& c) { return c.key == "temp"; });
  ASSERT_NE(temp, cats.end());
  EXPECT_EQ(temp->paths, std::vector<std::string>{}) << "only L + Temp is left, and it is empty";
  auto care = run_smart_care({});
  ASSERT_TRUE(care.ok());
  EXPECT_TRUE(fs::exists(h.home + "/.ssh/id"));
  EXPECT_TRUE(fs::exists(h.home + "/projects/main.c"));
  EXPECT_TRUE(fs::exists(h.home + "/Documents/cv.txt"));
}

TEST(UsableRoots, AHomeThatResolvesToRootLeavesEveryUserWithoutIt) {
  Roots r;
  std::string victim = r.h.dir / "outside/keep.txt";
  test::write_sized(victim, 10);
  std::vector<std::string> bads{r.dotdots};
  if (test::may_make_links()) bads.insert(bads.begin(), r.to_root);
  for (const auto& bad : bads) {
    SCOPED_TRACE(bad);
    r.h.env.set("USERPROFILE", bad);
    r.h.env.set("HOME", bad);
    r.h.env.set("TMP", bad);
    r.h.env.set("TEMP", bad);
    r.h.env.set("LOCALAPPDATA", bad);
    r.h.env.set("APPDATA", bad);
    EXPECT_EQ(common_dirs().size(), 0u);
    for (const auto& row : storage_locations()) {
      if (std::string(row.key).rfind("apps", 0) != 0) {
        EXPECT_EQ(row.folder, "") << row.key;
      }
    }
    for (const auto& c : windows_junk_catalogue()) EXPECT_EQ(c.count, 0u) << c.key;
    EXPECT_EQ(delete_paths({victim}), (DeleteCounts{0, Bytes{0}}));
    auto care = run_smart_care({victim});
    ASSERT_FALSE(care.ok());
    EXPECT_EQ(care.error(), "Couldn't locate your home folder.");
    EXPECT_TRUE(fs::exists(victim));
  }
}
