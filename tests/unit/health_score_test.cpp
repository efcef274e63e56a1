// The health score's factor tables, details and grades.
#include <gtest/gtest.h>

#include "support/fixture.h"
#include "support/user_locale.h"
#include "system/health_score.h"

using namespace tolvaris;

namespace {

DiskUsage disk(std::uint64_t free, std::uint64_t total) {
  return DiskUsage{Bytes{total}, Bytes{free}, Bytes{total - free}, 0};
}

MemoryStatus memory(const char* pressure, std::uint64_t swap = 0) {
  return MemoryStatus{Bytes{0},    Bytes{0}, Bytes{0},
                      Bytes{swap}, pressure, std::string(pressure) == "Normal"};
}

std::vector<StartupEntry> entries(size_t enabled, size_t disabled = 0) {
  std::vector<StartupEntry> v;
  for (size_t i = 0; i < enabled; ++i) v.push_back({"e", "", "startup", "e", true});
  for (size_t i = 0; i < disabled; ++i) v.push_back({"d", "Scheduled task", "task", "d", false});
  return v;
}

}  // namespace

TEST(HealthDiskFactor, FreePercentBoundariesAndDetail) {
  struct Case {
    std::uint64_t free, total;
    const char* status;
    unsigned points;
    const char* detail;
  };
  const Case cases[] = {
      {2000, 10000, "good", 40, "2.0 KB free (20% of 9.8 KB)"},
      {1999, 10000, "warn", 24, "2.0 KB free (20% of 9.8 KB)"},
      {1000, 10000, "warn", 24, "1000 B free (10% of 9.8 KB)"},
      {999, 10000, "bad", 8, "999 B free (10% of 9.8 KB)"},
      {1, 8, "warn", 24, "1 B free (12% of 8 B)"},  // 12.5 goes to the even 12
      {3, 8, "good", 40, "3 B free (38% of 8 B)"},  // 37.5 goes to 38
      {0, 0, "good", 40, "Disk usage unavailable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.detail);
    auto f = disk_factor(disk(c.free, c.total));
    EXPECT_EQ(f.factor.key, "disk");
    EXPECT_EQ(f.factor.label, "Disk space");
    EXPECT_EQ(f.factor.go, "space");
    EXPECT_EQ(f.factor.status, c.status);
    EXPECT_EQ(f.points, c.points);
    EXPECT_EQ(f.factor.detail, c.detail);
  }
}

TEST(HealthDetails, FiguresKeepTheirFormInTheUsersLocale) {
  test::GermanLocale german;
  REQUIRE_GERMAN_LOCALE(german);
  EXPECT_EQ(disk_factor(disk(1'610'612'736, 6'442'450'944)).factor.detail,
            "1.5 GB free (25% of 6.0 GB)");
  EXPECT_EQ(memory_factor(memory("Elevated", 1'610'612'736)).factor.detail,
            "Elevated \xC2\xB7 1.5 GB swapped");
}

TEST(HealthMemoryFactor, PressureTableAndSwapDetail) {
  struct Case {
    const char* pressure;
    std::uint64_t swap;
    const char* status;
    unsigned points;
    const char* detail;
  };
  const Case cases[] = {
      {"High", 0, "bad", 6, "High \xE2\x80\x94 no swapping"},
      {"Elevated", 3ull << 30, "warn", 18, "Elevated \xC2\xB7 3.0 GB swapped"},
      {"Normal", 0, "good", 30, "Normal \xE2\x80\x94 no swapping"},
      {"Unknown", 0, "good", 24, "Memory pressure not measured on this platform"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pressure);
    auto f = memory_factor(memory(c.pressure, c.swap));
    EXPECT_EQ(f.factor.key, "memory");
    EXPECT_EQ(f.factor.label, "Memory pressure");
    EXPECT_EQ(f.factor.go, "monitor");
    EXPECT_EQ(f.factor.status, c.status);
    EXPECT_EQ(f.points, c.points);
    EXPECT_EQ(f.factor.detail, c.detail);
  }
}

TEST(HealthStartupFactor, CountsEnabledEntriesOnly) {
  struct Case {
    size_t enabled, disabled;
    const char* status;
    unsigned points;
    const char* detail;
  };
  const Case cases[] = {
      {0, 0, "good", 30, "0 items launch at login"},
      {1, 9, "good", 30, "1 item launch at login"},
      {5, 3, "good", 30, "5 items launch at login"},
      {6, 0, "warn", 18, "6 items launch at login"},
      {12, 0, "warn", 18, "12 items launch at login"},
      {13, 0, "bad", 8, "13 items launch at login"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.detail);
    auto f = startup_factor(entries(c.enabled, c.disabled));
    EXPECT_EQ(f.factor.key, "startup");
    EXPECT_EQ(f.factor.label, "Startup load");
    EXPECT_EQ(f.factor.go, "startup");
    EXPECT_EQ(f.factor.status, c.status);
    EXPECT_EQ(f.points, c.points);
    EXPECT_EQ(f.factor.detail, c.detail);
  }
}

TEST(HealthScore, SumsTheFactorsIntoAGrade) {
  struct Case {
    DiskUsage d;
    const char* pressure;
    size_t startup;
    unsigned score;
    const char* grade;
  };
  const Case cases[] = {
      {disk(50, 100), "Normal", 0, 100, "Excellent"},
      {disk(15, 100), "Normal", 0, 84, "Good"},
      {disk(50, 100), "Elevated", 13, 66, "Fair"},
      {disk(15, 100), "Elevated", 13, 50, "Fair"},
      {disk(5, 100), "Elevated", 6, 44, "Needs attention"},
      {disk(5, 100), "High", 13, 22, "Needs attention"},
      {disk(50, 100), "High", 0, 76, "Good"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.score);
    auto h = health_score_from(c.d, memory(c.pressure), entries(c.startup));
    EXPECT_EQ(h.score, c.score);
    EXPECT_EQ(h.grade, c.grade);
    ASSERT_EQ(h.factors.size(), 3u);
    EXPECT_EQ(h.factors[0].key, "disk");
    EXPECT_EQ(h.factors[1].key, "memory");
    EXPECT_EQ(h.factors[2].key, "startup");
  }
  EXPECT_STREQ(health_grade(85), "Excellent");
  EXPECT_STREQ(health_grade(70), "Good");
  EXPECT_STREQ(health_grade(69), "Fair");
  EXPECT_STREQ(health_grade(49), "Needs attention");
}

TEST(HealthScore, PerfectWhenNothingCanBeMeasured) {
  test::TempDir empty;
  test::EnvGuard env;
  env.set("PATH", empty.path());
  auto h = health_score();
  EXPECT_EQ(h.score, 100);
  EXPECT_EQ(h.grade, "Excellent");
  EXPECT_EQ(h.factors[0].detail, "Disk usage unavailable");
  EXPECT_EQ(h.factors[1].detail, "Normal \xE2\x80\x94 no swapping");
  EXPECT_EQ(h.factors[2].detail, "0 items launch at login");
}

TEST(HealthScore, MeasuresDiskMemoryAndStartupInTurn) {
  test::FakePrograms fakes({"powershell"});
  fakes.prints_when("powershell", "Get-PSDrive", "90 10\r\n");
  fakes.prints_when("powershell", "Win32_PageFileUsage", "1000|512000|0|3000\r\n");
  // C, a machine-wide entry, is switched off under the machine's StartupApproved\Run, so it
  // does not count.
  fakes.prints_when(
      "powershell", "Win32_StartupCommand",
      "A|a.exe|user-run|A|\r\nB|b.exe|user-run|B|02-00-00-00-00-00-00-00-00-00-00-00\r\n"
      "C|c.exe|machine-run|C|03-00-00-00-00-00-00-00-00-00-00-00\r\n");
  fakes.prints_when("powershell", "Get-ScheduledTask", "T|Disabled\r\n");
  auto h = health_score();
  EXPECT_EQ(h.factors[0].detail, "10 B free (10% of 100 B)");
  EXPECT_EQ(h.factors[1].status, "bad");
  EXPECT_EQ(h.factors[2].detail, "2 items launch at login");
  EXPECT_EQ(h.score, 24 + 6 + 30);
  EXPECT_EQ(fakes.calls().size(), 4u);
}
