// The page interface the shell injects before the page's script: one global `tolvarisHost`.
#pragma once

#include <string>

namespace tolvaris::shell {

// The script for the main frame; `token` ties its messages to this run of the program.
std::string page_interface_script(const std::string& token);

}  // namespace tolvaris::shell
