// The process-wide scan state and the real-time watch switch.
#include <gtest/gtest.h>

#include "lib/scan_state.h"

using namespace tolvaris;

TEST(ScanState, BeginScanResetsCountsAndTheCancelFlag) {
  cancel_scan();
  count_scanned();
  SCAN_TOTAL.store(9);
  begin_scan();
  auto p = scan_progress();
  EXPECT_EQ(p.done, 0u);
  EXPECT_EQ(p.total, 0u);
  EXPECT_LT(p.elapsed_ms, Milliseconds{60'000});
  EXPECT_FALSE(scan_cancelled());
  count_scanned();
  count_scanned();
  EXPECT_EQ(scan_progress().done, 2u);
}

TEST(ScanState, ElapsedNeverWrapsWhenTheClockGoesBack) {
  SCAN_STARTED_MS.store(now_unix_ms() + 3'600'000);
  EXPECT_EQ(scan_progress().elapsed_ms, Milliseconds{0});
  begin_scan();
}

TEST(ScanState, RealtimeSwitchStoresTheLastValue) {
  set_realtime_monitor(true);
  EXPECT_TRUE(realtime_monitor_status());
  set_realtime_monitor(false);
  EXPECT_FALSE(realtime_monitor_status());
}
