// Running outside programs: capture their output, or run a change and report its failure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/process.h"  // exit_code_is, for the callers that compare exit codes

namespace tolvaris {

// Output is decoded as UTF-8, which is what each program we read writes or what nothing we
// read of it depends on: PowerShell runs ask for UTF-8 (POWERSHELL_UTF8_OUTPUT); winget writes
// UTF-8 when redirected; reg, taskkill, cipher and net write the console's OEM code page, but
// what we parse of them (value types, hex numbers, exit codes) is ASCII, the same bytes in every
// OEM code page; only their localised error texts can lose letters beyond ASCII.
struct ProgramRun {
  bool started = false;
  std::string start_error;  // the system's text when the program could not start
  bool refused = false;     // nothing started: the program or an argument holds a NUL
  int exit_code = -1;       // -1 when killed by a signal
  std::string out;          // standard output, invalid UTF-8 replaced
  std::string err;          // standard error, invalid UTF-8 replaced
};

// Runs a program found on PATH with empty standard input and waits for it; no time limit.
// The arguments go as given: PowerShell is run through the run_powershell forms below. A NUL in
// the program or an argument would cut it short, so such a run is refused (every runner below
// fails, or answers as for a program that cannot start).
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

// Every PowerShell script is run by one of the forms below, each of which puts
// POWERSHELL_UTF8_OUTPUT in front of it, so every caller reads UTF-8.

// A PowerShell script, captured as run_capture does.
std::string run_powershell(const std::string& script);

// run_powershell for a script that carries a value from the page: a script holding a NUL is
// that failure instead of the empty text, so the caller cannot take it for an empty result.
Result<std::string> run_powershell_checked(const std::string& script);

// A PowerShell script's whole run: exit code and both streams, as run_program answers.
ProgramRun run_powershell_program(const std::string& script);

// A PowerShell script run as a change the user asked for, answered as run_change does.
Result<std::string> run_powershell_change(const std::string& script);

// A PowerShell script that started and exited with code 0, as run_succeeds tells.
bool run_powershell_succeeds(const std::string& script);

// Windows PowerShell 5.1 writes redirected output in the console's OEM code page unless told
// otherwise: every PowerShell script is run with this first.
inline constexpr const char* POWERSHELL_UTF8_OUTPUT =
    "[Console]::OutputEncoding = [Text.UTF8Encoding]::new($false); ";

// The script text PowerShell is given for `script`: POWERSHELL_UTF8_OUTPUT in front, once.
std::string powershell_script_as_run(const std::string& script);

// Runs the script in an elevated PowerShell. The script travels base64-encoded so it arrives
// byte for byte, and the elevated process's exit code is reported instead of being lost. A
// declined administrator prompt fails with "Cancelled at the administrator prompt.". A script
// too long for a command line goes through a private file, read and checked by its SHA-256.
Result<Nothing> run_powershell_elevated(const std::string& script);

// The outer script run_powershell_elevated runs in the ordinary PowerShell; it exits with 1223
// when the administrator prompt is declined.
std::string elevated_outer_script(const std::string& script);

// The start of an elevated script that reads the file at `path` once into $b and, unless its
// SHA-256 is `sha256`, writes `changed` to standard error and exits with 1: another program of
// the same user may replace the file while the administrator prompt waits.
std::string elevated_checked_read(const std::string& path, const std::string& sha256,
                                  std::string_view changed);

// The elevated script that reads the script file at `path`, checks its SHA-256 and runs it.
std::string elevated_file_loader(const std::string& path, const std::string& sha256);

// Whether Windows can start the program with these arguments (32,767 UTF-16 units at most,
// with room for the program's full path).
bool fits_command_line(const std::string& program, const std::vector<std::string>& args);

}  // namespace tolvaris
