// The application-handle double of the test bridge: events go to the page through a queue that
// the page long-polls, relaunch answers an error, the window and tray steps are recorded.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "tray/app_handle.h"

namespace tolvaris::e2e {

struct QueuedEvent {
  std::uint64_t seq;
  std::string event;
  std::string json_payload;
};

class TestApp : public AppHandle {
 public:
  Result<Nothing> relaunch() override;
  void show_main_window() override;
  void emit(const std::string& event, const std::string& json_payload) override;
  void set_tray_readout(const std::string& title, const std::string& tooltip) override;

  // The sequence number of the newest event (0 before the first).
  std::uint64_t last_seq();
  // Events newer than `since`, waiting up to `wait` for one to arrive.
  std::vector<QueuedEvent> events_after(std::uint64_t since, std::chrono::milliseconds wait);

  // Records of what the back end asked of the shell, for the control endpoint.
  int shown_count();
  std::string tray_title();
  std::string tray_tooltip();

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<QueuedEvent> events_;
  std::uint64_t seq_ = 0;
  int shown_ = 0;
  std::string tray_title_, tray_tooltip_;
};

}  // namespace tolvaris::e2e
