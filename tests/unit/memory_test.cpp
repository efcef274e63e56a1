// Memory figures and the pressure verdict from PowerShell's one line.
#include <gtest/gtest.h>

#include "support/fixture.h"
#include "system/memory.h"

using namespace tolvaris;

namespace {

constexpr std::uint64_t GiB = 1024ull * 1024 * 1024;

struct MemoryCase {
  const char* what;
  const char* output;
  std::uint64_t total, used, free, swap;
  const char* pressure;
};

}  // namespace

TEST(MemoryStatusParse, FiguresAndPressureBoundaries) {
  const MemoryCase cases[] = {
      {"available bytes 0 falls back to free KiB", "16777216|0|4194304|0", 16 * GiB, 12 * GiB,
       4 * GiB, 0, "Normal"},
      {"page file exactly 2048 MB is not High", "1000|512000|0|2048", 1024000, 512000, 512000,
       2048ull << 20, "Elevated"},
      {"page file above 2048 MB", "1000|512000|0|2049", 1024000, 512000, 512000, 2049ull << 20,
       "High"},
      {"page file 513 MB", "1000|512000|0|513", 1024000, 512000, 512000, 513ull << 20, "Elevated"},
      {"page file 512 MB", "1000|512000|0|512", 1024000, 512000, 512000, 512ull << 20, "Normal"},
      {"ratio exactly 0.08 is not High", "100|8192|0|0", 102400, 94208, 8192, 0, "Elevated"},
      {"ratio below 0.08", "100|8191|0|0", 102400, 94209, 8191, 0, "High"},
      {"ratio exactly 0.2", "100|20480|0|0", 102400, 81920, 20480, 0, "Normal"},
      {"only two pieces", "1000|512000", 1024000, 512000, 512000, 0, "Normal"},
      {"free larger than total", "1|5000|0|0", 1024, 0, 5000, 0, "Normal"},
      {"a warning line before the figures", "WARNING: slow\r\n 1000 | 512000 | 0 | 0 \r\n", 1024000,
       512000, 512000, 0, "Normal"},
      {"malformed fields count 0", "abc|-5|+12|1e3", 0, 0, 12288, 0, "Normal"},
      {"empty output: PowerShell missing", "", 0, 0, 0, 0, "Normal"},
      {"no line with a bar", "Get-CimInstance : Access denied\n", 0, 0, 0, 0, "Normal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryStatus m = parse_memory_status(c.output);
    EXPECT_EQ(m.total, Bytes{c.total});
    EXPECT_EQ(m.used, Bytes{c.used});
    EXPECT_EQ(m.free, Bytes{c.free});
    EXPECT_EQ(m.swap_used, Bytes{c.swap});
    EXPECT_EQ(m.pressure, c.pressure);
    EXPECT_EQ(m.ok, std::string(c.pressure) == "Normal");
  }
}

TEST(MemoryStatus, RunsItsScriptThroughPowerShell) {
  test::FakePrograms fakes({"powershell"});
  fakes.prints("powershell", "8388608|2147483648|1048576|3072\r\n");
  MemoryStatus m = memory_status();
  EXPECT_EQ(m.total, Bytes{8 * GiB});
  EXPECT_EQ(m.free, Bytes{2 * GiB});
  EXPECT_EQ(m.pressure, "High");
  EXPECT_FALSE(m.ok);
  auto calls = fakes.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(
      calls[0],
      (std::vector<std::string>{
          "powershell", "-NoProfile", "-Command",
          "$os=Get-CimInstance Win32_OperatingSystem; $m=Get-CimInstance "
          "Win32_PerfFormattedData_PerfOS_Memory; $pf=(Get-CimInstance Win32_PageFileUsage | "
          "Measure-Object -Property CurrentUsage -Sum).Sum; "
          "\"$($os.TotalVisibleMemorySize)|$($m.AvailableBytes)|$($os.FreePhysicalMemory)|$pf\""}));
}

TEST(MemoryStatus, NormalWithZerosWhenPowerShellIsMissing) {
  test::FakePrograms fakes({});  // nothing named powershell on PATH
  test::EnvGuard env;
  env.set("PATH", fakes.scenario());
  MemoryStatus m = memory_status();
  EXPECT_EQ(m.total, Bytes{0});
  EXPECT_EQ(m.pressure, "Normal");
  EXPECT_TRUE(m.ok);
}
