// The reclaimable summary: safe junk plus the Recycle Bin, and the drive's figures.
#include <gtest/gtest.h>

#include <limits>

#include "cleanup/recycle_bin.h"
#include "cleanup/reclaimable.h"
#include "lib/json.h"
#include "system/disk.h"
#include "support/fixture.h"

using namespace tolvaris;

TEST(Reclaimable, CountsSafeJunkOnlyAndHoldsTheTotalAtTheTop) {
  CleanupScan scan;
  JunkCategory safe, unsafe;
  safe.safe = true;
  // Sizes of 100 for the safe category and 1000 for the other make a wrongly counted one show at
  // once, as junk would read 1100.
  safe.size = Bytes{100};
  unsafe.size = Bytes{1000};
  scan.categories = {safe, unsafe};
  // The members are total, free, used and percent, so 200 is the free figure.
  DiskUsage disk{Bytes{500}, Bytes{200}, Bytes{300}, 60};
  auto s = summarize_reclaimable(scan, Bytes{50}, disk);
  EXPECT_EQ(to_json_text(s),
            R"({"junk":100,"trash":50,"snapshots":0,"total":150,"free":200,"disk_total":500})");
  // Junk of 100 on top of a bin at the 64-bit maximum would wrap round to 99 in a plain sum.
  EXPECT_EQ(
      summarize_reclaimable(scan, Bytes{std::numeric_limits<std::uint64_t>::max()}, disk).total,
      Bytes{std::numeric_limits<std::uint64_t>::max()});
}

TEST(Reclaimable, SummaryOfAFixtureProfile) {
  test::FixtureHome h;
  test::write_sized(h.temp + "/a.tmp", 100);
  test::write_sized(h.home + "/Downloads/old.msi", 40);  // installers are not safe
  test::FakePrograms fake({"powershell"});
  fake.prints_when("powershell", "Shell.Application", "2 3000\r\n");
  // Used bytes come first, then free ones; disk_total is their sum, 700 + 300 = 1000.
  fake.prints_when("powershell", "Get-PSDrive", "700 300\r\n");
  auto s = reclaimable_summary();
  EXPECT_EQ(s.junk, Bytes{100});
  EXPECT_EQ(s.trash, Bytes{3000});
  EXPECT_EQ(s.total, Bytes{3100});
  EXPECT_EQ(s.snapshots, 0u);
  EXPECT_EQ(s.free, Bytes{300});
  EXPECT_EQ(s.disk_total, Bytes{1000});
}
