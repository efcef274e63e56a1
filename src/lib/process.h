// Running outside programs: capture their output, or run a change and report its failure.
#pragma once

#include <string>
#include <vector>

#include "lib/result.h"

namespace tolvaris {

struct ProgramRun {
  bool started = false;
  std::string start_error;  // the system's text when the program could not start
  bool refused = false;     // nothing started: the program or an argument holds a NUL
  int exit_code = -1;       // -1 when killed by a signal
  std::string out;          // standard output, invalid UTF-8 replaced
  std::string err;          // standard error, invalid UTF-8 replaced
};

// Runs a program found on PATH with empty standard input and waits for it; no time limit.
// A NUL in the program or an argument would cut it short, so such a run is refused (every
// runner below fails, or answers as for a program that cannot start).
ProgramRun run_program(const std::string& program, const std::vector<std::string>& args);

// Standard output followed by standard error; "" when the program cannot start.
std::string run_capture(const std::string& program, const std::vector<std::string>& args);

// True exactly when the program started and exited with code 0; its output is dropped.
bool run_succeeds(const std::string& program, const std::vector<std::string>& args);

// Starts a program and leaves it to run on its own (standard streams on /dev/null, not waited
// for by the caller); the system's text when it cannot start.
Result<Nothing> start_detached(const std::string& program, const std::vector<std::string>& args);

// For a change the user asked for: the start error, or the trimmed standard error when the
// program exits non-zero; otherwise its standard output.
Result<std::string> run_change(const std::string& program, const std::vector<std::string>& args);

// "powershell" "-NoProfile" "-Command" script, captured.
std::string run_powershell(const std::string& script);

// run_powershell for a script that carries a value from the page: a script holding a NUL is
// that failure instead of the empty text, so the caller cannot take it for an empty result.
Result<std::string> run_powershell_checked(const std::string& script);

// Runs the script in an elevated PowerShell. The script travels base64-encoded so it arrives
// byte for byte, and the elevated process's exit code is reported instead of being lost. A
// declined administrator prompt fails with "Cancelled at the administrator prompt.".
Result<Nothing> run_powershell_elevated(const std::string& script);

// The outer script run_powershell_elevated hands to "powershell -NoProfile -Command".
std::string elevated_outer_script(const std::string& script);

}  // namespace tolvaris
