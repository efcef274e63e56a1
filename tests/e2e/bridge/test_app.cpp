// Application-handle double of the test bridge.
#include "test_app.h"

namespace tolvaris::e2e {

Result<Nothing> TestApp::relaunch() {
  return Error{"Relaunch is not available in the test bridge"};
}

void TestApp::show_main_window() {
  std::lock_guard lock(m_);
  ++shown_;
}

void TestApp::emit(const std::string& event, const std::string& json_payload) {
  {
    std::lock_guard lock(m_);
    events_.push_back({++seq_, event, json_payload});
  }
  cv_.notify_all();
}

void TestApp::set_tray_readout(const std::string& title, const std::string& tooltip) {
  std::lock_guard lock(m_);
  tray_title_ = title;
  tray_tooltip_ = tooltip;
}

std::uint64_t TestApp::last_seq() {
  std::lock_guard lock(m_);
  return seq_;
}

std::vector<QueuedEvent> TestApp::events_after(std::uint64_t since,
                                               std::chrono::milliseconds wait) {
  std::unique_lock lock(m_);
  cv_.wait_for(lock, wait, [&] { return seq_ > since; });
  std::vector<QueuedEvent> out;
  for (const auto& e : events_) {
    if (e.seq > since) out.push_back(e);
  }
  return out;
}

int TestApp::shown_count() {
  std::lock_guard lock(m_);
  return shown_;
}

std::string TestApp::tray_title() {
  std::lock_guard lock(m_);
  return tray_title_;
}

std::string TestApp::tray_tooltip() {
  std::lock_guard lock(m_);
  return tray_tooltip_;
}

}  // namespace tolvaris::e2e
