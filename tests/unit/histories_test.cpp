// The cleanup and removal histories: strict reading, the 500-entry cap, undo and locking.
#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "cleanup/histories.h"
#include "support/fixture.h"

using namespace tolvaris;
namespace fs = std::filesystem;

namespace {

std::string cleanups_file(const test::FixtureHome& h) {
  return test::sys_path(h.home + "/.tolvaris/cleanups.json");
}
std::string removals_file(const test::FixtureHome& h) {
  return test::sys_path(h.home + "/.tolvaris/removals.json");
}

}  // namespace

TEST(Histories, CleanupFileReadsOnlyWhenWellFormed) {
  struct Case {
    const char* text;
    std::size_t events;
  } cases[] = {
      {R"([{"ts":900,"bytes":512}])", 1},
      {R"([[900,100]])", 1},
      {R"( [ {"bytes":1, "ts":2, "note":{"x":[1,{"y":2,"y":3}]}} ] )", 1},
      {R"([{"ts":1,"bytes":18446744073709551615}])", 1},
      {R"([])", 0},
      {R"([{"ts":1,"bytes":-5}])", 0},
      {R"([{"ts":1,"bytes":18446744073709551616}])", 0},
      {R"([{"ts":1,"bytes":2.0}])", 0},
      {R"([{"ts":1,"bytes":"2"}])", 0},
      {R"([{"ts":1}])", 0},
      {R"([{"ts":1,"bytes":2,"ts":3}])", 0},
      {R"([{"ts":1,"bytes":2,"note":1,"note":[2]}])", 1},  // a repeated key that is no field
      {R"([[1,2,3]])", 0},
      {R"([{"ts":1,"bytes":2}, 7])", 0},
      {R"([{"ts":1,"bytes":2}] x)", 0},
      {R"({"ts":1,"bytes":2})", 0},
      {"\xEF\xBB\xBF[[1,2]]", 0},
      {"[[1,2]", 0},
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_cleanups(c.text).size(), c.events) << c.text;
  auto one = parse_cleanups(R"([[900,100]])");
  EXPECT_EQ(one[0].ts, UnixSeconds{900});
  EXPECT_EQ(one[0].bytes, Bytes{100});
}

TEST(Histories, RemovalFileNeedsEveryFieldOfEveryElement) {
  EXPECT_EQ(parse_removals(R"([{"original":"C:\\a","trashed":"t","name":"a","size":1,"ts":2}])")[0]
                .original,
            "C:\\a");
  EXPECT_EQ(parse_removals(R"([["o","t","n",1,2]])").size(), 1u);
  EXPECT_TRUE(parse_removals(R"([{"original":"o","trashed":"t","size":1,"ts":2}])").empty());
  EXPECT_TRUE(
      parse_removals(R"([{"original":"o","trashed":"t","name":3,"size":1,"ts":2}])").empty());
  EXPECT_TRUE(parse_removals("[[\"\xFF\",\"t\",\"n\",1,2]]").empty());
}

TEST(Histories, RecordCleanupCreatesTheFolderAndKeepsTheNewest500) {
  test::FixtureHome h;
  EXPECT_FALSE(fs::exists(h.home + "/.tolvaris"));
  record_cleanup(Bytes{512});
  auto first = cleanup_history();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(test::read_text(cleanups_file(h)),
            "[{\"ts\":" + std::to_string(first[0].ts.count()) + ",\"bytes\":512}]");

  std::string text = "[";
  for (int i = 1; i <= 500; ++i)
    text += (i > 1 ? "," : "") + std::string("[") + std::to_string(i) + ",1]";
  test::write_text(cleanups_file(h), text + "]");
  record_cleanup(Bytes{0});
  auto events = cleanup_history();
  ASSERT_EQ(events.size(), 500u);
  EXPECT_EQ(events.front().ts, UnixSeconds{2});
  EXPECT_EQ(events.back().bytes, Bytes{0});
}

TEST(Histories, AnUnreadableFileIsKeptAsideNeverOverwritten) {
  struct Broken {
    const char* what;
    std::function<void(const std::string&)> make;
  };
  std::vector<Broken> broken = {
      {"syntax error", [](const std::string& f) { test::write_text(f, "[{\"ts\":1,"); }},
      {"a field twice",
       [](const std::string& f) { test::write_text(f, R"([{"ts":1,"bytes":2,"bytes":3}])"); }},
      {"not UTF-8", [](const std::string& f) { test::write_text(f, "[[1,2]]\xFF"); }},
      {"a folder", [](const std::string& f) { fs::create_directories(f + "/inside"); }},
  };
#ifndef _WIN32  // a named pipe in a folder is POSIX's
  broken.push_back({"a FIFO", [](const std::string& f) {
                      fs::create_directories(fs::path(f).parent_path());
                      ASSERT_EQ(::mkfifo(f.c_str(), 0644), 0);
                    }});
#endif
  struct Writer {
    const char* what;
    bool removals;
    std::function<void()> run;
  } writers[] = {
      {"record_cleanup", false, [] { record_cleanup(Bytes{7}); }},
      {"record_removals", true, [] { record_removals("/o", "/t", Bytes{1}); }},
      {"recent_removals", true, [] { (void)recent_removals(); }},
      {"restore_removals", true, [] { (void)restore_removals({"/t"}); }},
      {"clear_removals", true, [] { clear_removals(); }},
  };
  for (const auto& b : broken) {
    for (const auto& w : writers) {
      SCOPED_TRACE(std::string(b.what) + " / " + w.what);
      test::FixtureHome h;
      std::string file = w.removals ? removals_file(h) : cleanups_file(h);
      b.make(file);
      std::string before = fs::is_regular_file(file) ? test::read_text(file) : "";
      auto type = fs::symlink_status(file).type();
      w.run();
      // Each copy kept aside, spelt as the history file's path is.
      std::vector<std::string> aside;
      const std::string name = fs::path(file).filename().string();
      for (auto& e : fs::directory_iterator(h.home + "/.tolvaris")) {
        const std::string entry = e.path().filename().string();
        if (entry.rfind(name + ".unreadable-", 0) == 0) {
          aside.push_back(file + entry.substr(name.size()));
        }
      }
      ASSERT_EQ(aside.size(), 1u);
      EXPECT_EQ(fs::symlink_status(aside[0]).type(), type);
      if (type == fs::file_type::regular) {
        EXPECT_EQ(test::read_text(aside[0]), before);
      }
      ASSERT_TRUE(fs::is_regular_file(file));
      if (w.removals) {
        EXPECT_EQ(load_removals().size(), std::string(w.what) == "record_removals" ? 1u : 0u);
      } else {
        ASSERT_EQ(cleanup_history().size(), 1u);
        EXPECT_EQ(cleanup_history()[0].bytes, Bytes{7});
      }
      std::string log = test::read_text(h.home + "/.tolvaris/logs/errors.log");
      EXPECT_NE(log.find("[history] " + file + " could not be read"), std::string::npos) << log;
      EXPECT_NE(log.find("kept as " + aside[0]), std::string::npos) << log;
    }
  }
}

#ifndef _WIN32  // a named pipe in a folder is POSIX's
TEST(Histories, ReadingABrokenFileNeitherBlocksNorMovesIt) {
  test::FixtureHome h;
  fs::create_directories(h.home + "/.tolvaris");
  ASSERT_EQ(::mkfifo(cleanups_file(h).c_str(), 0644), 0);
  EXPECT_TRUE(cleanup_history().empty());
  EXPECT_EQ(fs::symlink_status(cleanups_file(h)).type(), fs::file_type::fifo);
}
#endif

TEST(Histories, ARepeatedUnknownKeyKeepsTheHistory) {
  test::FixtureHome h;
  test::write_text(cleanups_file(h), R"([{"ts":5,"bytes":9,"x":1,"x":2}])");
  record_cleanup(Bytes{7});
  auto events = cleanup_history();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].bytes, Bytes{9});
  EXPECT_EQ(events[1].bytes, Bytes{7});
}

TEST(Histories, OverlappingRecordingsLoseNothing) {
  test::FixtureHome h;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 10; ++i) record_cleanup(Bytes{1});
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(cleanup_history().size(), 80u);
}

TEST(Histories, WithoutHomeNothingIsWritten) {
  test::FixtureHome h;
  h.env.set("USERPROFILE", std::nullopt);
  h.env.set("HOME", std::nullopt);
  EXPECT_EQ(record_cleanup(Bytes{5}), Nothing{});
  EXPECT_TRUE(cleanup_history().empty());
  EXPECT_TRUE(recent_removals().empty());
  EXPECT_EQ(restore_removals({"x"}), (RestoreCounts{0, 0}));
}

TEST(Histories, RecordRemovalsNeedsALocationAndPutsNewestFirst) {
  test::FixtureHome h;
  record_removals(h.home + "/a.txt", "", Bytes{3});
  EXPECT_FALSE(fs::exists(removals_file(h)));
  record_removals(h.home + "/a.txt", h.home + "/bin/a.txt", Bytes{3});
  record_removals(h.home + "/b.txt", h.home + "/bin/b.txt", Bytes{4});
  auto list = load_removals();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, "b.txt");
  EXPECT_EQ(list[1].original, h.home + "/a.txt");
  EXPECT_EQ(list[1].size, Bytes{3});

  std::string text = "[";
  for (int i = 0; i < 500; ++i)
    text += (i ? "," : "") + std::string(R"(["o","t","n",1,)") + std::to_string(i) + "]";
  test::write_text(removals_file(h), text + "]");
  record_removals("/new", "/bin/new", Bytes{1});
  list = load_removals();
  ASSERT_EQ(list.size(), 500u);
  EXPECT_EQ(list.front().original, "/new");
  EXPECT_EQ(list.back().ts, UnixSeconds{498});
}

TEST(Histories, RecentRemovalsDropsItemsGoneFromTheBin) {
  test::FixtureHome h;
  std::string bin = h.home + "/bin";
  test::write_text(bin + "/kept.txt", "k");
  test::write_text(bin + "/blocked.txt", "b");
  test::write_text(h.home + "/blocked.txt", "already here");
  save_removals({
      {h.home + "/kept.txt", bin + "/kept.txt", "kept.txt", Bytes{1}, UnixSeconds{10}},
      {h.home + "/gone.txt", bin + "/gone.txt", "gone.txt", Bytes{1}, UnixSeconds{9}},
      {h.home + "/blocked.txt", bin + "/blocked.txt", "blocked.txt", Bytes{1}, UnixSeconds{8}},
  });
  auto views = recent_removals();
  ASSERT_EQ(views.size(), 2u);
  EXPECT_TRUE(views[0].recoverable);
  EXPECT_EQ(views[0].reason, "");
  EXPECT_FALSE(views[1].recoverable);
  EXPECT_EQ(views[1].reason, "A file already exists at the original location");
  EXPECT_EQ(load_removals().size(), 2u);

  test::write_text(removals_file(h), R"([{"original":"o","trashed":"t","size":1,"ts":2}])");
  EXPECT_TRUE(recent_removals().empty());
  EXPECT_EQ(test::read_text(removals_file(h)), "[]");
}

TEST(Histories, RestoreRemovalsPutsItemsBackAndKeepsFailures) {
  test::FixtureHome h;
  std::string bin = h.home + "/bin";
  test::write_text(bin + "/a.txt", "a");
  test::write_text(bin + "/b.txt", "b");
  test::write_text(h.home + "/b.txt", "occupied");
  save_removals({
      {h.home + "/gone-dir/sub/a.txt", bin + "/a.txt", "a.txt", Bytes{1}, UnixSeconds{3}},
      {h.home + "/b.txt", bin + "/b.txt", "b.txt", Bytes{1}, UnixSeconds{2}},
      {h.home + "/c.txt", bin + "/c.txt", "c.txt", Bytes{1}, UnixSeconds{1}},
      {h.home + "/d.txt", bin + "/d.txt", "d.txt", Bytes{1}, UnixSeconds{0}},
  });
  std::string before = test::read_text(removals_file(h));
  EXPECT_EQ(restore_removals({}), (RestoreCounts{0, 0}));
  EXPECT_EQ(test::read_text(removals_file(h)), before);

  auto [restored, failed] = restore_removals(
      {bin + "/a.txt", bin + "/a.txt", bin + "/b.txt", bin + "/c.txt", "/unknown"});
  EXPECT_EQ(restored, 1u);
  EXPECT_EQ(failed, 2u);
  EXPECT_EQ(test::read_text(h.home + "/gone-dir/sub/a.txt"), "a");  // parent folders recreated
  EXPECT_EQ(test::read_text(h.home + "/b.txt"), "occupied");
  auto left = load_removals();
  ASSERT_EQ(left.size(), 3u);
  EXPECT_EQ(left[0].name, "b.txt");
  EXPECT_EQ(left[2].name, "d.txt");

  clear_removals();
  EXPECT_EQ(test::read_text(removals_file(h)), "[]");
}

// When an unreadable history cannot be kept aside, it is left exactly as it was (and the
// reason logged); a write that fails is logged too.
TEST(Histories, WhatCannotBeKeptAsideOrWrittenIsLoggedAndLeftAlone) {
  struct Case {
    const char* name;
    const char* before;  // the file's text; nullptr: no file
    bool aside_fails, write_fails;
    const char* logged;
  };
  const Case cases[] = {
      {"keep-aside fails", "[{\"ts\":1,", true, false,
       "nor kept aside (no room here); left unchanged"},
      {"write fails", nullptr, false, true, "could not be written (disk full)"},
      {"write fails after the keep-aside", "[{\"ts\":1,", false, true,
       "could not be written (disk full)"},
  };
  for (bool removals : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (removals ? " / removals" : " / cleanups"));
      test::FixtureHome h;
      const std::string file = removals ? removals_file(h) : cleanups_file(h);
      if (c.before) test::write_text(file, c.before);
      int writes = 0;
      HistoryHooks hooks;
      if (c.aside_fails) {
        hooks.keep_aside = [](const std::string&) -> Result<std::string> {
          return Error{"no room here"};
        };
      }
      hooks.write = [&](const std::string&, const std::string&) -> Result<Nothing> {
        ++writes;
        if (c.write_fails) return Error{"disk full"};
        return Nothing{};
      };
      if (removals) {
        save_removals_with({RemovalEntry{"/o", "/t", "o", Bytes{1}, UnixSeconds{2}}}, hooks);
      } else {
        save_cleanups_with({CleanupEvent{UnixSeconds{1}, Bytes{2}}}, hooks);
      }
      EXPECT_EQ(writes, c.aside_fails ? 0 : 1);
      if (c.aside_fails) {
        EXPECT_EQ(test::read_text(file), c.before);
      }
      std::string log = test::read_text(h.home + "/.tolvaris/logs/errors.log");
      EXPECT_NE(log.find("[history] " + file), std::string::npos) << log;
      EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    }
  }
}
