// The dispatcher through JSON requests: exact matching, the quick bodies, and the hand-over of
// long-running commands to the frame.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "commands/command_table.h"
#include "commands/dispatcher.h"
#include "lib/scan_state.h"
#include "support/call.h"
#include "support/fixture.h"

namespace tolvaris {
namespace {

using nlohmann::json;
using test::call;
using test::FakeApp;
using namespace std::chrono_literals;

class DispatcherTest : public ::testing::Test {
 protected:
  FakeApp app;
  Dispatcher dispatcher{app};
};

TEST_F(DispatcherTest, MatchesNamesExactlyAndDeclinesOthersUnanswered) {
  EXPECT_TRUE(call(dispatcher, "is_windows").handled);
  const std::string declined[] = {
      "Is_windows",
      "IS_WINDOWS",
      "is_windows ",
      " is_windows",
      "is_windowsx",
      "is_win",
      "scan_",                       // 5 bytes
      std::string(26, 'a'),          // 26 bytes
      "disable_weekly_cleanup_xyz",  // 26 bytes, a command plus a suffix
      "",
      "e2e_slow_scan",
  };
  for (const auto& name : declined) {
    int answers = 0;
    bool handled = dispatcher.invoke_handler(
        CommandRequest{name, json::object(), [&](bool, std::string) { ++answers; }});
    EXPECT_FALSE(handled) << "[" << name << "]";
    EXPECT_EQ(answers, 0) << name;
  }
  std::string with_nul("is_windows\0", 11);  // a NUL is just another byte
  EXPECT_FALSE(call(dispatcher, with_nul).handled);
}

TEST_F(DispatcherTest, InertQuickCommandsAnswerTheirConstants) {
  struct Case {
    const char* name;
    json args;
    const char* answer;
  };
  const Case cases[] = {
      {"is_windows", json{{"anything", 1}}, "true"},
      {"access_status", json::object(), R"({"full_disk":true,"relevant":false})"},
      {"app_info", json::object(), R"({"version":"1.0.0","os":"windows"})"},
      {"notify", json{{"title", "t"}, {"body", "b"}}, "null"},
      {"reveal_path", json{{"path", "/x"}}, "null"},
      {"open_security_settings", json{{"pane", "firewall"}}, "null"},
      {"open_disk_access_settings", json::object(), "null"},
      {"weekly_check_status", json::object(), "false"},
      {"weekly_cleanup_status", json::object(), "false"},
      {"disable_weekly_check", json::object(), "null"},
      {"disable_weekly_cleanup", json::object(), "null"},
      {"access_status", json{{"x", nullptr}}, R"({"full_disk":true,"relevant":false})"},
  };
  for (const auto& c : cases) {
    auto r = call(dispatcher, c.name, c.args);
    EXPECT_TRUE(r.ok) << c.name << ": " << r.payload;
    EXPECT_EQ(r.payload, c.answer) << c.name;
  }
  // A command without arguments reads nothing, so even a raw byte body is fine.
  EXPECT_EQ(call(dispatcher, "is_windows", std::nullopt).payload, "true");
}

TEST_F(DispatcherTest, WeeklySwitchesCannotBeTurnedOnAndReadBackOff) {
  // Nothing is scheduled here, so switching on fails and the page puts the switch back.
  for (const char* name : {"enable_weekly_check", "enable_weekly_cleanup"}) {
    SCOPED_TRACE(name);
    auto r = call(dispatcher, name, json::object());
    ASSERT_TRUE(r.handled);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.payload, "Available on macOS only.");
  }
  EXPECT_EQ(call(dispatcher, "weekly_check_status", json::object()).payload, "false");
  EXPECT_EQ(call(dispatcher, "weekly_cleanup_status", json::object()).payload, "false");
}

TEST_F(DispatcherTest, QuickArgumentErrorsNameTheKeyAndTheCommand) {
  auto r = call(dispatcher, "notify", json{{"title", "t"}});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.payload,
            "invalid args `body` for command `notify`: command notify missing required key body");

  r = call(dispatcher, "reveal_path", json::object());
  EXPECT_EQ(r.payload,
            "invalid args `path` for command `reveal_path`: command reveal_path missing required "
            "key path");

  r = call(dispatcher, "reveal_path", std::nullopt);
  EXPECT_EQ(r.payload,
            "invalid args `path` for command `reveal_path`: command reveal_path expected a value "
            "for key path but the IPC call used a bytes payload");

  // The first declared key decides, even when a later one is also bad.
  r = call(dispatcher, "notify", json{{"title", 1}});
  EXPECT_EQ(r.payload,
            "invalid args `title` for command `notify`: invalid type: integer `1`, expected a "
            "string");
}

TEST_F(DispatcherTest, RealtimeMonitorStoresOnlyABoolean) {
  auto r = call(dispatcher, "set_realtime_monitor", json{{"enabled", "true"}});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.payload,
            "invalid args `enabled` for command `set_realtime_monitor`: invalid type: string "
            "\"true\", expected a boolean");
  EXPECT_EQ(call(dispatcher, "realtime_monitor_status").payload, "false");

  EXPECT_EQ(call(dispatcher, "set_realtime_monitor", json{{"enabled", true}}).payload, "null");
  EXPECT_EQ(call(dispatcher, "realtime_monitor_status").payload, "true");
  EXPECT_EQ(call(dispatcher, "set_realtime_monitor", json{{"enabled", false}}).payload, "null");
  EXPECT_EQ(call(dispatcher, "realtime_monitor_status").payload, "false");
}

TEST_F(DispatcherTest, ScanStateCommands) {
  EXPECT_EQ(call(dispatcher, "cancel_scan").payload, "null");
  EXPECT_TRUE(scan_cancelled());
  EXPECT_EQ(call(dispatcher, "begin_scan").payload, "null");
  EXPECT_FALSE(scan_cancelled());
  count_scanned();
  auto p = call(dispatcher, "scan_progress").json();
  EXPECT_EQ(p["done"], 1);
  EXPECT_EQ(p["total"], 0);
  EXPECT_TRUE(p["elapsed_ms"].is_number_unsigned());
  EXPECT_EQ(call(dispatcher, "begin_scan").payload, "null");
}

TEST_F(DispatcherTest, LogErrorAppendsToTheLogInTheHome) {
  test::FixtureHome home;
  EXPECT_EQ(
      call(dispatcher, "log_error", json{{"context", "promise"}, {"message", "x\ny"}}).payload,
      "null");
  EXPECT_EQ(test::read_text(home.home + "/.tolvaris/logs/errors.log"), "[v1.0.0] [promise] x\ny\n");
  auto r = call(dispatcher, "log_error", json{{"context", "promise"}});
  EXPECT_EQ(r.payload,
            "invalid args `message` for command `log_error`: command log_error missing required "
            "key message");
}

TEST_F(DispatcherTest, RelaunchNeverAnswersUnlessItFails) {
  int answers = 0;
  EXPECT_TRUE(dispatcher.invoke_handler(
      CommandRequest{"relaunch", json::object(), [&](bool, std::string) { ++answers; }}));
  EXPECT_EQ(app.relaunches, 1);
  EXPECT_EQ(answers, 0);

  app.relaunch_error = "cannot start the new instance";
  auto r = call(dispatcher, "relaunch");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.payload, "cannot start the new instance");
}

TEST_F(DispatcherTest, InstallClamavAnswersInsideTheCallWithoutAWorker) {
  std::mutex m;
  int answers = 0;
  bool ok = true;
  std::string text;
  std::thread::id answered_on;
  bool handled = dispatcher.invoke_handler(
      CommandRequest{"install_clamav", json{{"ignored", 1}}, [&](bool o, std::string payload) {
                       std::lock_guard lock(m);
                       ++answers, ok = o, text = std::move(payload),
                                  answered_on = std::this_thread::get_id();
                     }});
  std::lock_guard lock(m);
  EXPECT_TRUE(handled);
  EXPECT_EQ(answers, 1);  // already answered when the call returns
  EXPECT_EQ(answered_on, std::this_thread::get_id());
  EXPECT_FALSE(ok);
  EXPECT_EQ(text, "Not needed \xE2\x80\x94 Windows uses the built-in Microsoft Defender engine.");
}

TEST_F(DispatcherTest, OptionalNumbersOutOfRangeFailBeforeTheWork) {
  for (const char* max : {"-1", "4294967296"}) {
    json args = json::parse(std::string(R"({"path":"/p","max":)") + max + "}");
    auto r = call(dispatcher, "image_thumb", args);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.payload, std::string("invalid args `max` for command `image_thumb`: invalid "
                                     "value: integer `") +
                             max + "`, expected u32");
  }
  // The first declared key is read first.
  auto r = call(dispatcher, "find_similar_images", json{{"path", 1}, {"threshold", -1}});
  EXPECT_EQ(r.payload,
            "invalid args `path` for command `find_similar_images`: invalid type: integer `1`, "
            "expected a string");
}

// A table of test commands, to watch what the dispatcher hands to the works.
struct Gate {
  std::mutex m;
  std::condition_variable cv;
  int inside = 0;
  // Waits until `n` works are inside at once; false if that never happens.
  bool meet(int n) {
    std::unique_lock lock(m);
    ++inside;
    cv.notify_all();
    return cv.wait_for(lock, 60s, [&] { return inside >= n; });
  }
};

class TestTableDispatch : public ::testing::Test {
 protected:
  FakeApp app;
  Gate gate;
  std::atomic<int> quick_runs{0};
  std::atomic<int> arg_runs{0};
  CommandTable table{{
      long_cmd("thumbs", {"path", with_default("max", THUMB_MAX_DEFAULT)},
               [](const std::string& path, std::uint32_t max) {
                 return path + ":" + std::to_string(max);
               }),
      long_cmd("meet_two", [this] { return gate.meet(2); }),
      long_cmd("throws", {"n"},
               [](std::uint64_t n) -> std::uint64_t {
                 if (n) throw std::runtime_error("bad " + std::to_string(n));
                 return n;
               }),
      long_cmd("two_args", {"path", "ids"},
               [this](const std::string&, const std::vector<std::uint32_t>&) {
                 ++arg_runs;
                 return Nothing{};
               }),
      quick_cmd("quick_flag", {"flag"},
                [this](bool flag) {
                  ++arg_runs;
                  return flag;
                }),
      quick_cmd("quick_throws",
                [this]() -> Nothing {
                  ++quick_runs;
                  throw std::runtime_error("quick failure");
                }),
      quick_cmd("view_cmd", {"s"}, [](std::string_view s) { return std::string(s) + "!"; }),
      long_cmd("app_cmd", {"x"},
               [](AppHandle& a, bool x) {
                 a.set_tray_readout("t", x ? "yes" : "no");
                 return Nothing{};
               }),
  }};
  Dispatcher dispatcher{app, table};
};

TEST_F(TestTableDispatch, OptionalArgumentTakesItsDefaultWhenAbsentOrNull) {
  EXPECT_EQ(call(dispatcher, "thumbs", json{{"path", "a"}}).payload, "\"a:160\"");
  EXPECT_EQ(call(dispatcher, "thumbs", json{{"path", "a"}, {"max", nullptr}}).payload, "\"a:160\"");
  EXPECT_EQ(call(dispatcher, "thumbs", json{{"path", "a"}, {"max", 0}}).payload, "\"a:0\"");
  EXPECT_EQ(call(dispatcher, "thumbs", json{{"path", "a"}, {"max", 4294967295u}}).payload,
            "\"a:4294967295\"");
}

TEST_F(TestTableDispatch, TwoLongRequestsRunSideBySideAndEachAnswersOnce) {
  std::promise<std::string> a, b;
  auto fa = a.get_future(), fb = b.get_future();
  std::atomic<int> answers{0};
  auto responder = [&](std::promise<std::string>& p) {
    return [&](bool, std::string payload) {
      ++answers;
      p.set_value(std::move(payload));
    };
  };
  // invoke_handler returns before either work has finished: both are inside the gate at once.
  EXPECT_TRUE(dispatcher.invoke_handler(CommandRequest{"meet_two", json::object(), responder(a)}));
  EXPECT_TRUE(dispatcher.invoke_handler(CommandRequest{"meet_two", json::object(), responder(b)}));
  ASSERT_EQ(fa.wait_for(120s), std::future_status::ready);
  ASSERT_EQ(fb.wait_for(120s), std::future_status::ready);
  EXPECT_EQ(fa.get(), "true");
  EXPECT_EQ(fb.get(), "true");
  EXPECT_EQ(answers.load(), 2);
}

TEST_F(TestTableDispatch, AnExceptionInAWorkAnswersThePanicTextOfThatCallOnly) {
  auto r = call(dispatcher, "throws", json{{"n", 3}});
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.payload.rfind("task ", 0) == 0) << r.payload;
  EXPECT_NE(r.payload.find(" panicked with message \"bad 3\""), std::string::npos) << r.payload;
  EXPECT_EQ(call(dispatcher, "throws", json{{"n", 0}}).payload, "0");
}

TEST_F(TestTableDispatch, AFailingArgumentAnswersAndTheWorkDoesNotRun) {
  auto r = call(dispatcher, "two_args", json{{"path", "/x"}});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.payload,
            "invalid args `ids` for command `two_args`: command two_args missing required "
            "key ids");
  r = call(dispatcher, "quick_flag", json{{"flag", 1}});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.payload,
            "invalid args `flag` for command `quick_flag`: invalid type: integer `1`, expected "
            "a boolean");
  EXPECT_EQ(arg_runs.load(), 0);

  EXPECT_EQ(call(dispatcher, "two_args", json{{"path", "/x"}, {"ids", {1, 2}}}).payload, "null");
  EXPECT_EQ(call(dispatcher, "quick_flag", json{{"flag", true}}).payload, "true");
  EXPECT_EQ(arg_runs.load(), 2);
}

TEST_F(TestTableDispatch, AQuickBodyThatThrowsAnswersItsTextAndTheShellGoesOn) {
  auto r = call(dispatcher, "quick_throws");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.payload, "quick failure");
  EXPECT_EQ(quick_runs.load(), 1);
}

TEST_F(TestTableDispatch, AWorkMayTakeATextAsAView) {
  EXPECT_EQ(call(dispatcher, "view_cmd", json{{"s", "hi"}}).payload, "\"hi!\"");
}

TEST_F(TestTableDispatch, TheApplicationHandleTakesNoKey) {
  EXPECT_EQ(call(dispatcher, "app_cmd", json{{"x", true}}).payload, "null");
  EXPECT_EQ(app.tray_tooltip, "yes");
}

}  // namespace
}  // namespace tolvaris
