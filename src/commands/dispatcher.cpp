#include "commands/dispatcher.h"

#include <exception>
#include <utility>

#include "commands/command_table.h"

namespace tolvaris {

std::string command_not_found(std::string_view name) {
  std::string s = "Command ";
  s.append(name).append(" not found");
  return s;
}

Dispatcher::Dispatcher(AppHandle& app) : Dispatcher(app, command_table()) {}

Dispatcher::Dispatcher(AppHandle& app, const CommandTable& table) : app_(app), table_(table) {}

bool Dispatcher::invoke_handler(CommandRequest request) {
  const CommandRow* row = table_.find(request.name);
  if (row == nullptr) return false;

  if (row->kind == CommandKind::Long && !row->answered_at_once) {
    // Arguments are read on the worker: the shell's thread only hands the request over.
    frame_.start(
        [row, args = std::move(request.args), &app = app_]() -> Answer {
          std::optional<Answer> a = row->run(CommandCall{row->name, args, app});
          return a ? std::move(*a) : Answer{true, "null"};
        },
        std::move(request.respond));
    return true;
  }

  std::optional<Answer> answer;
  try {
    answer = row->run(CommandCall{row->name, request.args, app_});
  } catch (const std::exception& e) {
    // This body runs on the shell's event-loop thread: a throw must not end the program.
    answer = Answer{false, e.what()};
  } catch (...) {
    answer = Answer{false, "Unexpected failure in " + request.name};
  }
  if (answer) request.respond(answer->ok, std::move(answer->payload));
  return true;
}

}  // namespace tolvaris
