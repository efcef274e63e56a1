// The quick commands that do nothing on Windows but keep their arguments and answers, so the
// page can call them on every platform, and the restart command.
#pragma once

#include <string>

#include "tray/app_handle.h"
#include "base/result.h"

namespace tolvaris {

struct AccessStatus {
  bool full_disk{false};
  bool relevant{false};
  static constexpr void fields(auto& r, auto&& f) {
    f("full_disk", r.full_disk);
    f("relevant", r.relevant);
  }
};

bool is_windows();
// Disk access is never restricted here: full_disk true, relevant false.
AccessStatus access_status();
Nothing notify(const std::string& title, const std::string& body);
Nothing reveal_path(const std::string& path);
Nothing open_security_settings(const std::string& pane);
Nothing open_disk_access_settings();
// The weekly switches exist only on another platform; they always read back as off, and
// switching one on fails with "Available on macOS only.".
Result<Nothing> enable_weekly_check();
Nothing disable_weekly_check();
Result<Nothing> enable_weekly_cleanup();
Nothing disable_weekly_cleanup();
bool weekly_check_status();
bool weekly_cleanup_status();

// Restarts the application; returns only when the restart could not be made.
Result<Nothing> relaunch(AppHandle& app);

}  // namespace tolvaris
