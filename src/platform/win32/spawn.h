// The Win32 side of starting programs, as far as the Windows tests reach it: the one command line
// CreateProcessW is given, and the folder the tests put their fake programs in.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tolvaris {

// The command line for `program` (its full path) and `args`, each argument read back whole by the
// C run time's parse (CommandLineToArgvW's rules): an argument that is empty or holds a blank, a
// tab or a quote goes in quotes, a quote inside is escaped, and backslashes are doubled only
// before a quote (their own or the closing one). The program's path goes in quotes.
std::string windows_command_line(const std::string& program, const std::vector<std::string>& args);

// cmd.exe reads its command line by its own rules, not the C run time's: the arguments are cmd
// text, joined by blanks as written (an empty one as "", start's empty title). With "/c" first
// (alone or as the start of the first argument), the rest goes in one pair of quotes after
// "/d /s /c": /s makes cmd drop exactly those two quotes and run what is between as written, and
// /d keeps the machine's and user's AutoRun commands out of what we run.
std::string cmd_command_line(const std::string& program, const std::vector<std::string>& args);

// For the Windows tests only: every program, whatever its name, is taken from `folder` (as
// <name>.exe) instead of its system folder; none puts the system folders back. Answers the folder
// it replaces, so a test's narrower folder can hand back the one around it. The shipped program
// never calls it, so no file or environment value can redirect a program it starts.
std::optional<std::string> set_program_folder_for_tests(const std::optional<std::string>& folder);

}  // namespace tolvaris
