// Two processes writing the same data files at once (a second start, or any other program of
// ours): every write that answered success is in the file afterwards, while a start-up sweep
// of temporary files runs beside them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>

#include "cleanup/exclusions.h"
#include "cleanup/histories.h"
#include "lib/data_dir.h"
#include "support/fixture.h"
#ifndef _WIN32
#include "support/child_process.h"
#endif

using namespace tolvaris;

// The processes are forked.
#ifndef _WIN32
TEST(DataFileWriters, TwoProcessesLoseNoAcknowledgedWrite) {
  using test::exit_code;
  using test::in_child;
  test::FixtureHome h;
  constexpr int WRITES = 100;  // per process and file; both histories stay under their cap
  auto writer = [&](int who) {
    return [who] {
      bool all_ok = true;
      for (int i = 0; i < WRITES; ++i) {
        record_cleanup(static_cast<Bytes>(who * 1000 + i));
        record_removals("/o", "/bin/" + std::to_string(who * 1000 + i), Bytes{1});
        auto added = add_exclusion("/keep/" + std::to_string(who * 1000 + i));
        all_ok = all_ok && added.ok();
      }
      return all_ok;
    };
  };
  pid_t sweeper = in_child([&] {
    for (int i = 0; i < 2000; ++i) remove_write_litter(h.home + "/.tolvaris", DATA_FILES);
    return true;
  });
  pid_t a = in_child(writer(1));
  pid_t b = in_child(writer(2));
  EXPECT_EQ(exit_code(a), 0) << "an exclusion change failed";
  EXPECT_EQ(exit_code(b), 0) << "an exclusion change failed";
  EXPECT_EQ(exit_code(sweeper), 0);

  std::set<std::uint64_t> cleanups;
  for (const auto& e : cleanup_history()) cleanups.insert(e.bytes.count());
  std::set<std::string> removals;
  for (const auto& e : load_removals()) removals.insert(e.trashed);
  auto exclusions = get_exclusions();
  ASSERT_TRUE(exclusions.ok());
  std::set<std::string> kept(exclusions.value().begin(), exclusions.value().end());
  for (int who : {1, 2}) {
    for (int i = 0; i < WRITES; ++i) {
      const int n = who * 1000 + i;
      EXPECT_TRUE(cleanups.contains(static_cast<std::uint64_t>(n))) << n;
      EXPECT_TRUE(removals.contains("/bin/" + std::to_string(n))) << n;
      EXPECT_TRUE(kept.contains("/keep/" + std::to_string(n))) << n;
    }
  }
  EXPECT_EQ(cleanups.size(), 2u * WRITES);
  EXPECT_EQ(removals.size(), 2u * WRITES);
  EXPECT_EQ(kept.size(), 2u * WRITES);
}
#endif

// Without its lock no data file is changed: a history write is skipped (and logged), an
// exclusion change fails with the reason.
TEST(DataFileWriters, WithoutTheLockNothingIsWritten) {
  test::FixtureHome h;
  const std::string data = h.home + "/.tolvaris";
  for (const char* f : {"cleanups.json", "removals.json", "exclusions.txt"}) {
    std::filesystem::create_directories(data + "/" + f + ".lock");  // no file to lock
  }
  test::write_text(data + "/exclusions.txt", "/kept");
  record_cleanup(Bytes{5});
  record_removals("/o", "/t", Bytes{1});
  EXPECT_FALSE(std::filesystem::exists(data + "/cleanups.json"));
  EXPECT_FALSE(std::filesystem::exists(data + "/removals.json"));
  auto added = add_exclusion("/new");
  ASSERT_FALSE(added.ok());
  EXPECT_NE(added.error().find("exclusions.txt.lock: "), std::string::npos) << added.error();
  EXPECT_FALSE(remove_exclusion("/kept").ok());
  EXPECT_EQ(test::read_text(data + "/exclusions.txt"), "/kept");
  std::string log = test::read_text(data + "/logs/errors.log");
  EXPECT_NE(log.find("cleanups.json could not be locked"), std::string::npos) << log;
  EXPECT_NE(log.find("removals.json could not be locked"), std::string::npos) << log;
}
