// Starting programs: the system's part of running one. What to run and how its output is read
// are decided above (lib/process.h); here a program is found, started, waited for and read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"

namespace tolvaris {

// What a started program left: both outputs as the bytes it wrote, and how it ended.
struct SpawnedRun {
  bool started = false;
  std::string start_error;  // the system's text when the program could not start
  int exit_code = -1;       // -1 when it did not exit by itself (killed by a signal); on
                            // Windows the 32 bits it exited with
  std::string out;          // standard output, as written
  std::string err;          // standard error, as written
};

// Where the system finds a program named by the back end ("powershell", "reg", "cmd", ...). Here
// the name itself, looked for on PATH when it starts (tests put fake programs first there); on
// Windows a fixed folder, System32 or PowerShell's own (winget: the user's WindowsApps), never a
// PATH search, and "" for a name that has none.
std::string program_location(const std::string& program);

// Starts the program with empty standard input and waits for it, no time limit. Both outputs are
// read until they end or the program itself has exited: a child it left behind may hold them open
// for ever, so after the exit only what is already there is read. Arguments hold no NUL.
SpawnedRun spawn_and_capture(const std::string& program, const std::vector<std::string>& args);

// Starts the program on its own (standard streams on the null device, its own session), not waited
// for by the caller; the system's text when it cannot start. Arguments hold no NUL.
Result<Nothing> spawn_detached(const std::string& program, const std::vector<std::string>& args);

// Whether an exit code is the given Windows one. Windows keeps 32 bits of it, this system only
// the low 8 (a 1223 arrives as 199), so every comparison with a Windows code goes through here.
bool exit_code_is(int exit_code, std::uint32_t windows_code);

}  // namespace tolvaris
