// What the back end may ask of the running application: the seam between the command layer
// and the desktop shell, so commands are tested with a double and the shell stays thin.
#pragma once

#include <string>

#include "base/result.h"

namespace tolvaris {

class AppHandle {
 public:
  virtual ~AppHandle() = default;
  // Starts a new instance with the same arguments and ends this one; answers only on failure.
  virtual Result<Nothing> relaunch() = 0;
  // Un-minimises, shows and focuses the main window.
  virtual void show_main_window() = 0;
  // Sends an event to the page; `json_payload` is a JSON text.
  virtual void emit(const std::string& event, const std::string& json_payload) = 0;
  // Sets the tray's readout (title and tooltip); a no-op without a tray.
  virtual void set_tray_readout(const std::string& title, const std::string& tooltip) = 0;
};

}  // namespace tolvaris
