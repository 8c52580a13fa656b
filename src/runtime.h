// The task runtime behind the asynchronous commands: a worker pool sized to the processors for
// short tasks, and a blocking pool that grows to a bound (with a queue beyond it) for work that
// waits on dialogs, external programs, the disk or the network. Created on first use.
#pragma once

#include <functional>

namespace runtime {

using Task = std::function<void()>;

// Runs `task` on the worker pool. An exception leaving the task is logged, never rethrown.
void spawn(Task task);

// Runs `task` on the blocking pool.
void spawn_blocking(Task task);

}  // namespace runtime
