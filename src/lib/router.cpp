#include "lib/router.h"

#include <memory>

#include "log.h"
#include "runtime.h"

namespace lib {
namespace {

// The commands that keep the order of their calls: the page's file work, and the settings commands
// that change which folder that work reaches.
runtime::Lane& in_order_lane() {
  static runtime::Lane* lane = new runtime::Lane();
  return *lane;
}

}  // namespace

void log_command_failure(std::string_view command, const char* reason) noexcept {
  try {
    logs::target()->error("{} failed: {}", command, reason);
  } catch (...) {
    // Nothing is left to tell it with.
  }
}

const Command* find_command(std::span<const Command> table, std::string_view name) {
  for (const Command& command : table)
    if (command.name.size() == name.size() && command.name == name) return &command;
  return nullptr;
}

bool route(std::span<const Command> table, shell::App& app, CommandCall call, Responder respond) {
  const Command* command = find_command(table, call.name);
  if (!command) return false;
  if (command->runs == Runs::sync) {
    command->run(args::Context{app, call, command->name}, respond);
    return true;
  }
  auto task = [command, &app, call = std::make_shared<CommandCall>(std::move(call)),
               respond = std::move(respond)] { command->run(args::Context{app, *call, command->name}, respond); };
  if (command->runs == Runs::in_order)
    in_order_lane().push(std::move(task));
  else if (command->runs == Runs::async_pool || command->waits)
    runtime::spawn_blocking(std::move(task));
  else
    runtime::spawn(std::move(task));
  return true;
}

bool invoke_handler(shell::App& app, CommandCall call, Responder respond) {
  return route(command_table(), app, std::move(call), std::move(respond));
}

}  // namespace lib
