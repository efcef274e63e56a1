#include "commands/quick_commands.h"

namespace tolvaris {

bool is_windows() { return true; }

AccessStatus access_status() { return AccessStatus{true, false}; }

Nothing notify(const std::string&, const std::string&) { return {}; }
Nothing reveal_path(const std::string&) { return {}; }
Nothing open_security_settings(const std::string&) { return {}; }
Nothing open_disk_access_settings() { return {}; }
// Nothing is scheduled here, so switching on must not answer success.
Result<Nothing> enable_weekly_check() { return Error{"Available on macOS only."}; }
Nothing disable_weekly_check() { return {}; }
Result<Nothing> enable_weekly_cleanup() { return Error{"Available on macOS only."}; }
Nothing disable_weekly_cleanup() { return {}; }
bool weekly_check_status() { return false; }
bool weekly_cleanup_status() { return false; }

Result<Nothing> relaunch(AppHandle& app) { return app.relaunch(); }

}  // namespace tolvaris
