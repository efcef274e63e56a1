// A self-check for the GUI smoke test (TOLVARIS_SMOKE=1): once the page has loaded, one fixed
// script in the page calls a command through the page interface; the answer goes to standard
// output and the program ends.
#pragma once

namespace tolvaris::shell {

class ShellApp;

// Starts the check when TOLVARIS_SMOKE is set; does nothing otherwise.
void start_smoke_check(ShellApp& app);

}  // namespace tolvaris::shell
