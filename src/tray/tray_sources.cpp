// The tray readout's real figures, kept apart so the readout is tested on given ones.
#include "cleanup/cleanup_scan.h"
#include "cleanup/histories.h"
#include "lib/scan_state.h"
#include "tray/tray.h"

namespace tolvaris {

TraySources default_tray_sources() {
  return TraySources{
      [] { return scan_cleanup().total; },
      [] { return cleanup_history(); },
      [] { return now_unix_seconds(); },
  };
}

}  // namespace tolvaris
