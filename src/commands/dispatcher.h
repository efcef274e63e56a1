// The single entry for the page's calls: matches the name in the command table, answers quick
// commands (and the fixed answer of install_clamav) on the calling thread and hands the other
// long-running ones to the command frame.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/frame.h"
#include "tray/app_handle.h"

namespace tolvaris {

class CommandTable;

struct CommandRequest {
  std::string name;                    // matched byte for byte
  std::optional<nlohmann::json> args;  // none when the call carried a raw byte body
  Responder respond;                   // (frame.h) answers the call once
};

// The rejection of a call whose name is no command: "Command " + name + " not found".
std::string command_not_found(std::string_view name);

class Dispatcher {
 public:
  explicit Dispatcher(AppHandle& app);  // the program's command table
  // Tests: a table of their own (it must outlive the dispatcher).
  Dispatcher(AppHandle& app, const CommandTable& table);
  // Waits for the long-running commands still at work.
  ~Dispatcher() = default;

  // True when the name is a command (answered now, later, or the app restarts); false when it
  // is not, and the request is released unanswered: the shell then rejects the call with
  // `command_not_found(name)`.
  bool invoke_handler(CommandRequest request);

 private:
  AppHandle& app_;
  const CommandTable& table_;
  CommandFrame frame_;  // last: destroyed first, while the table and the app still exist
};

}  // namespace tolvaris
