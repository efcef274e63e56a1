// Command tests: send one request through the dispatcher and wait for its answer.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tray/app_handle.h"
#include "commands/dispatcher.h"
#include "lib/scan_state.h"
#include "support/fixture.h"

namespace tolvaris::test {

struct CallResult {
  bool handled = false;  // false: not a command ("Command <name> not found")
  bool ok = false;       // the call resolved (payload is JSON text) or rejected (error text)
  std::string payload;
  nlohmann::json json() const { return nlohmann::json::parse(payload); }
};

// Calls `name` with `args` (a JSON object; nullopt sends a raw byte body) and waits for the
// answer. The wait is only a guard against a hang: past it the test fails instead.
inline CallResult call(Dispatcher& dispatcher, const std::string& name,
                       std::optional<nlohmann::json> args = nlohmann::json::object(),
                       std::chrono::seconds guard = std::chrono::seconds(120)) {
  struct Shared {
    std::mutex m;
    int answers = 0;
    std::promise<std::pair<bool, std::string>> promise;
  };
  auto shared = std::make_shared<Shared>();
  auto future = shared->promise.get_future();
  CommandRequest request{name, std::move(args), [shared](bool ok, std::string payload) {
                           std::lock_guard lock(shared->m);
                           if (++shared->answers == 1) {
                             shared->promise.set_value({ok, std::move(payload)});
                           } else {
                             ADD_FAILURE() << "a request was answered twice";
                           }
                         }};
  CallResult r;
  r.handled = dispatcher.invoke_handler(std::move(request));
  if (!r.handled) {
    r.payload = "Command " + name + " not found";
    return r;
  }
  if (future.wait_for(guard) != std::future_status::ready) {
    ADD_FAILURE() << "no answer from " << name;
    r.payload = "no answer";
    return r;
  }
  auto [ok, payload] = future.get();
  r.ok = ok;
  r.payload = std::move(payload);
  return r;
}

// An application that records what the commands ask of it.
class FakeApp : public AppHandle {
 public:
  Result<Nothing> relaunch() override {
    std::lock_guard lock(m_);
    ++relaunches;
    if (relaunch_error) return Error{*relaunch_error};
    return Nothing{};
  }
  void show_main_window() override {
    std::lock_guard lock(m_);
    ++shown;
  }
  void emit(const std::string& event, const std::string& json_payload) override {
    std::lock_guard lock(m_);
    events.emplace_back(event, json_payload);
  }
  void set_tray_readout(const std::string& title, const std::string& tooltip) override {
    std::lock_guard lock(m_);
    tray_title = title;
    tray_tooltip = tooltip;
    ++tray_updates;
  }

  std::optional<std::string> relaunch_error;  // set before use: relaunch fails with it
  int relaunches = 0;
  int shown = 0;
  int tray_updates = 0;
  std::string tray_title, tray_tooltip;
  std::vector<std::pair<std::string, std::string>> events;

 private:
  std::mutex m_;
};

// A fixture home and a dispatcher, with the scan flags reset around each test.
class CommandTest : public ::testing::Test {
 protected:
  void SetUp() override { begin_scan(); }
  void TearDown() override { begin_scan(); }
  FixtureHome fx;
  FakeApp app;
  Dispatcher dispatcher{app};
};

}  // namespace tolvaris::test
