// The command router: finds a command by its exact name, reads its arguments and runs it at once
// (sync) or as a task, answering the call exactly once.
#pragma once

#include <span>

#include "lib/call.h"
#include "lib/command.h"
#include "shell/app.h"

namespace lib {

// The program's commands.
std::span<const Command> command_table();

// The row named exactly `name`, or null.
const Command* find_command(std::span<const Command> table, std::string_view name);

// Routes a call through `table`. False when no command bears the name (the call is then not
// answered; the shell answers "Command <name> not found").
bool route(std::span<const Command> table, shell::App& app, CommandCall call, Responder respond);

// The shell's command handler: `route` over the program's table.
bool invoke_handler(shell::App& app, CommandCall call, Responder respond);

}  // namespace lib
