// A fixture home whose freedesktop trash lies inside the fixture, so a test that moves items
// to the Recycle Bin never reaches the real one. GLib reads HOME and XDG_DATA_HOME once per
// process, so the folders are one per process; a test whose GLib already settled elsewhere
// is skipped rather than run against another trash. On Windows the trash is the system's
// Recycle Bin and the home a fixture home.
#pragma once

#ifndef _WIN32
#include <gio/gio.h>
#include <sys/stat.h>
#endif

#include "support/fixture.h"

namespace tolvaris::test {

#ifndef _WIN32
class TrashHome {
 public:
  TrashHome() {
    static TempDir base;  // lives for the process, like GLib's own cache of these folders
    home = base.path() + "/home";
    data = base.path() + "/data";
    trash_files = data + "/Trash/files";
    fs::create_directories(home + "/AppData/Local/Temp");
    fs::create_directories(home + "/AppData/Roaming");
    fs::create_directories(data);
    env.set("USERPROFILE", home);
    env.set("HOME", home);
    env.set("XDG_DATA_HOME", data);
    env.set("LOCALAPPDATA", home + "/AppData/Local");
    env.set("APPDATA", home + "/AppData/Roaming");
    env.set("TMP", home + "/AppData/Local/Temp");
    env.set("TEMP", home + "/AppData/Local/Temp");
    struct stat a, b;
    usable = std::string(g_get_user_data_dir()) == data && ::stat(g_get_home_dir(), &a) == 0 &&
             ::stat(home.c_str(), &b) == 0 && a.st_dev == b.st_dev;
  }
  ~TrashHome() {
    std::error_code ec;
    for (auto& e : fs::directory_iterator(home, ec)) fs::remove_all(e.path(), ec);
    fs::remove_all(data + "/Trash", ec);
  }
  EnvGuard env;
  std::string home, data, trash_files;
  bool usable = false;
};

#else
class TrashHome {
 public:
  FixtureHome fixture;
  std::string home = fixture.home;
  bool usable = true;
};
#endif

#define REQUIRE_FIXTURE_TRASH(t) \
  if (!(t).usable) GTEST_SKIP() << "GLib's trash folder was settled before this test; not using it"

// For what a test moves into the trash: wine has no Recycle Bin, and a move there fails.
#define REQUIRE_RECYCLE_BIN() \
  if (test::running_under_wine()) GTEST_SKIP() << "wine has no Recycle Bin to move items into"

}  // namespace tolvaris::test
