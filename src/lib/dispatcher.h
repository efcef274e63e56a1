// The single entry for the page's calls: matches the name in the command table, answers quick
// commands on the calling thread and hands long-running ones to the command frame.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "lib/app_handle.h"

namespace tolvaris {

// Answers a call once. ok: `payload` is the JSON text of the answer; otherwise it is the plain
// error text (the shell rejects the page's promise with it).
using Responder = std::function<void(bool ok, std::string payload)>;

struct CommandRequest {
  std::string name;                    // matched byte for byte
  std::optional<nlohmann::json> args;  // none when the call carried a raw byte body
  Responder respond;
};

class Dispatcher {
 public:
  explicit Dispatcher(AppHandle& app) : app_(app) {}
  // True when the name is a command (answered now, later, or the app restarts); false when it
  // is not, and the request is released unanswered: the shell then rejects the call with
  // "Command " + name + " not found".
  bool invoke_handler(CommandRequest request);

 private:
  AppHandle& app_;
};

}  // namespace tolvaris
