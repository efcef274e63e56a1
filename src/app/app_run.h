// Start-up: builds the application context on its own thread, opens the window, sets up the
// tray and runs the event loop until Quit.
#pragma once

namespace tolvaris::shell {

// Never returns: ends the process with the application's exit code (101 for a failed start).
[[noreturn]] void app_run(int argc, char** argv);

}  // namespace tolvaris::shell
