// The notification-area icon on libayatana-appindicator, drawn from the tray model (lib/tray.h).
#pragma once

#include <memory>
#include <string>

#include "base/result.h"

namespace tolvaris::shell {

class ShellApp;

class TrayIcon {
 public:
  // Builds the icon with its menu; an error when this desktop has no notification area.
  static Result<std::shared_ptr<TrayIcon>> build(ShellApp& app);
  virtual ~TrayIcon() = default;
  // Title beside the icon (empty clears it) and tooltip; event-loop thread only.
  virtual void set_readout(const std::string& title, const std::string& tooltip) = 0;
};

}  // namespace tolvaris::shell
