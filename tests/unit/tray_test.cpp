#include "tray/tray.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/dispatcher.h"
#include "lib/scan_state.h"
#include "support/call.h"
#include "support/fixture.h"
#include "support/user_locale.h"

namespace tolvaris {
namespace {

// Records what the tray asked of the application, in order.
class RecordingApp : public AppHandle {
 public:
  Result<Nothing> relaunch() override {
    calls.push_back("relaunch");
    return Nothing{};
  }
  void show_main_window() override { calls.push_back("show"); }
  void emit(const std::string& event, const std::string& payload) override {
    calls.push_back("emit " + event + " " + payload);
  }
  void set_tray_readout(const std::string& title, const std::string& tooltip) override {
    calls.push_back("readout");
    this->title = title;
    this->tooltip = tooltip;
  }
  std::vector<std::string> calls;
  std::string title, tooltip;
};

using Calls = std::vector<std::string>;

TEST(TrayMenu, HasTheItemsInOrderWithSeparators) {
  const auto& m = tray_menu();
  ASSERT_EQ(m.size(), 6u);
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& e : m) got.emplace_back(e.id, e.text);
  std::vector<std::pair<std::string, std::string>> want = {
      {"tray_open", "Open Tolvaris"},
      {"", ""},
      {"tray_clean", "Free up space\xe2\x80\xa6"},
      {"tray_protect", "Protection report\xe2\x80\xa6"},
      {"", ""},
      {"tray_quit", "Quit Tolvaris"},
  };
  EXPECT_EQ(got, want);
  EXPECT_TRUE(m[1].separator());
  EXPECT_STREQ(TRAY_ID, "tolvaris-tray");
  EXPECT_STREQ(TRAY_TOOLTIP, "Tolvaris \xe2\x80\x94 clean & protect");
}

TEST(TrayMenu, ItemsShowTheWindowAndNavigateAfterShowing) {
  struct Case {
    std::string id;
    Calls calls;
    TrayOutcome outcome;
  };
  const std::vector<Case> cases = {
      {"tray_open", {"show"}, TrayOutcome::None},
      {"tray_clean", {"show", "emit tray-nav \"cleanup\""}, TrayOutcome::None},
      {"tray_protect", {"show", "emit tray-nav \"protection\""}, TrayOutcome::None},
      {"tray_quit", {}, TrayOutcome::Quit},
      {"TRAY_QUIT", {}, TrayOutcome::None},
      {"tray_open ", {}, TrayOutcome::None},
      {"", {}, TrayOutcome::None},
  };
  for (const auto& c : cases) {
    RecordingApp app;
    EXPECT_EQ(on_tray_menu_event(app, c.id), c.outcome) << c.id;
    EXPECT_EQ(app.calls, c.calls) << c.id;
  }
}

TEST(TrayIcon, OnlyTheReleaseOfALeftClickShowsTheWindow) {
  using K = TrayIconEventKind;
  using B = TrayButton;
  using S = TrayButtonState;
  struct Case {
    TrayIconEvent event;
    bool shows;
  };
  const std::vector<Case> cases = {
      {{K::Click, B::Left, S::Up}, true},        {{K::Click, B::Left, S::Down}, false},
      {{K::Click, B::Right, S::Up}, false},      {{K::Click, B::Middle, S::Up}, false},
      {{K::DoubleClick, B::Left, S::Up}, false}, {{K::Enter, B::Left, S::Up}, false},
      {{K::Move, B::Left, S::Up}, false},        {{K::Leave, B::Left, S::Up}, false},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    RecordingApp app;
    on_tray_icon_event(app, cases[i].event);
    EXPECT_EQ(app.calls, cases[i].shows ? Calls{"show"} : Calls{}) << "case " << i;
  }
}

TEST(TrayReadout, TitleAppearsFrom200MiB) {
  EXPECT_EQ(tray_readout(Bytes{209'715'199}, {}, UnixSeconds{0}).title, "");
  EXPECT_EQ(tray_readout(Bytes{209'715'200}, {}, UnixSeconds{0}).title, "200.0 MB");
  EXPECT_EQ(tray_readout(Bytes{0}, {}, UnixSeconds{0}).title, "");
}

TEST(TrayReadout, TooltipPieces) {
  const std::uint64_t now = 1'700'000'000;
  struct Case {
    Bytes reclaimable;
    std::vector<CleanupEvent> history;
    std::string tooltip;
  };
  const std::vector<Case> cases = {
      {Bytes{0}, {}, "Tolvaris \xe2\x80\x94 0 B reclaimable \xc2\xb7 click to open"},
      // Events that freed nothing: no freed part, but the age.
      {Bytes{0},
       {{UnixSeconds{now - 120}, Bytes{0}}, {UnixSeconds{now - 7200}, Bytes{0}}},
       "Tolvaris \xe2\x80\x94 0 B reclaimable \xc2\xb7 last cleaned 2h ago \xc2\xb7 click to open"},
      // The freed total sums every event; the age is the last (newest) one's.
      {Bytes{1'503'238'554},
       {{UnixSeconds{now - 90000}, Bytes{2'000'000'000}},
        {UnixSeconds{now - 7300}, Bytes{1'435'973'837}}},
       "Tolvaris \xe2\x80\x94 1.4 GB reclaimable \xc2\xb7 3.2 GB freed all-time \xc2\xb7 "
       "last cleaned 2h ago \xc2\xb7 click to open"},
      // An event in the future counts as now.
      {Bytes{0},
       {{UnixSeconds{now + 10}, Bytes{5}}},
       "Tolvaris \xe2\x80\x94 0 B reclaimable \xc2\xb7 5 B freed all-time "
       "\xc2\xb7 last cleaned just now \xc2\xb7 click to open"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tray_readout(c.reclaimable, c.history, UnixSeconds{now}).tooltip, c.tooltip);
  }
}

TEST(TrayReadout, FiguresKeepTheirFormInTheUsersLocale) {
  test::GermanLocale german;
  REQUIRE_GERMAN_LOCALE(german);
  auto r = tray_readout(Bytes{1'610'612'736}, {{UnixSeconds{100}, Bytes{1'610'612'736}}},
                        UnixSeconds{100 + 7200});
  EXPECT_EQ(r.title, "1.5 GB");
  EXPECT_EQ(r.tooltip,
            "Tolvaris \xe2\x80\x94 1.5 GB reclaimable \xc2\xb7 1.5 GB freed all-time \xc2\xb7 "
            "last cleaned 2h ago \xc2\xb7 click to open");
}

TEST(TrayReadout, AgeBoundaries) {
  const std::vector<std::pair<std::uint64_t, std::string>> cases = {
      {0, "just now"},  {59, "just now"},   {60, "1m ago"},    {3599, "59m ago"},
      {3600, "1h ago"}, {86399, "23h ago"}, {86400, "1d ago"}, {864000, "10d ago"},
  };
  for (const auto& [secs, text] : cases) EXPECT_EQ(cleanup_age_text(secs), text) << secs;
}

TEST(TrayRefresh, HandsTheReadoutToTheShell) {
  RecordingApp app;
  TrayHooks hooks{[] { return Bytes{300 * 1024 * 1024}; },
                  [] {
                    return std::vector<CleanupEvent>{{UnixSeconds{100}, Bytes{1024}}};
                  },
                  [] { return UnixSeconds{100 + 300}; }};
  refresh_tray_reclaimable_with(app, hooks);
  EXPECT_EQ(app.calls, Calls{"readout"});
  EXPECT_EQ(app.title, "300.0 MB");
  EXPECT_EQ(app.tooltip,
            "Tolvaris \xe2\x80\x94 300.0 MB reclaimable \xc2\xb7 1.0 KB freed all-time \xc2\xb7 "
            "last cleaned 5m ago \xc2\xb7 click to open");
}

TEST(TrayRefresh, CommandScansTheJunkAndReadsTheHistory) {
  test::FixtureHome fx;
  begin_scan();
  test::write_sized(fx.temp + "/big.tmp", std::uint64_t{300} * 1024 * 1024);
  test::write_text(fx.home + "/.tolvaris/cleanups.json",
                   "[{\"ts\":" + std::to_string(now_unix_seconds().count() - 7200) +
                       ",\"bytes\":1024}]");
  test::FakeApp app;
  Dispatcher dispatcher{app};
  auto r = test::call(dispatcher, "refresh_tray_reclaimable", nlohmann::json::object());
  ASSERT_TRUE(r.ok) << r.payload;
  EXPECT_EQ(r.payload, "null");
  EXPECT_EQ(app.tray_updates, 1);
  EXPECT_EQ(app.tray_title, "300.0 MB");
  EXPECT_EQ(app.tray_tooltip,
            "Tolvaris \xe2\x80\x94 300.0 MB reclaimable \xc2\xb7 1.0 KB freed all-time \xc2\xb7 "
            "last cleaned 2h ago \xc2\xb7 click to open");
}

}  // namespace
}  // namespace tolvaris
