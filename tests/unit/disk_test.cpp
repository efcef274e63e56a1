// The system drive's used and free bytes and the rounded percentage.
#include <gtest/gtest.h>

#include "support/fixture.h"
#include "system/disk.h"

using namespace tolvaris;

TEST(DiskUsageParse, TotalsAndPercentRounding) {
  struct Case {
    const char* output;
    std::uint64_t used, free, total;
    unsigned percent;
  };
  const Case cases[] = {
      {"0 0", 0, 0, 0, 0},
      {"3 1", 3, 1, 4, 75},
      {"1 2", 1, 2, 3, 33},
      {"1 7", 1, 7, 8, 13},  // 12.5 goes away from zero
      {"  100\r\n\t300 \r\n", 100, 300, 400, 25},
      {"100", 100, 0, 100, 100},
      {"abc 5", 0, 5, 5, 0},
      {"-3 +4", 0, 4, 4, 0},
      {"18446744073709551615 5", 18446744073709551615ull, 5, 18446744073709551615ull, 100},
      {"", 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    DiskUsage d = parse_disk_usage(c.output);
    EXPECT_EQ(d.used, Bytes{c.used});
    EXPECT_EQ(d.free, Bytes{c.free});
    EXPECT_EQ(d.total, Bytes{c.total});
    EXPECT_EQ(d.percent, c.percent);
  }
}

TEST(DiskUsage, RunsItsScriptThroughPowerShell) {
  test::FakePrograms fakes({"powershell"});
  fakes.prints("powershell", "300000000000 100000000000\r\n");
  DiskUsage d = disk_usage();
  EXPECT_EQ(d.total, Bytes{400000000000});
  EXPECT_EQ(d.percent, 75);
  auto calls = fakes.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], (std::vector<std::string>{"powershell", "-NoProfile", "-Command",
                                                "$d=Get-PSDrive ($env:SystemDrive.TrimEnd(':')); "
                                                "\"$($d.Used) $($d.Free)\""}));
}
