/*
 * Takes the program from process start to exit code. run first raises the open-file limit and
 * fills in the handlers, then has a separate thread build the application context, and only then
 * enters the shell's event loop with both. When the loop has returned, a program left by an update
 * is started before the code is handed back. Failures up to the loop are written to standard
 * error, and each returns the same start-up code.
 */
#include "lib/run.h"

#include <pthread.h>

#include <iostream>
#include <optional>

#include "byte_sizes.h"
#include "context/context.h"
#include "lib/page_background.h"
#include "lib/router.h"
#include "lib/window_events.h"
#include "log.h"
#include "occt.h"
#include "platform/process.h"
#include "platform/system.h"
#include "shell/application.h"
#include "updates.h"

namespace lib {
namespace {

constexpr std::size_t context_stack_size = mebibytes(8);
constexpr int start_failure = 101;

// Carries the result out of the context thread. An empty context after the join means that
// creation threw.
struct ContextTask {
  std::optional<context::AppContext> context;
};

// Creates the context on a thread of its own with an 8 MiB stack and waits for it.
int create_context(ContextTask& task) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, context_stack_size);
  pthread_t thread;
  // pthread_create returns its error number directly, and that number is passed back for the
  // message in run. The thread gets the address of task, which lives in the caller's frame; the
  // join below keeps it valid until the thread is done.
  int error = pthread_create(
      &thread, &attributes,
      [](void* data) -> void* {
        pthread_setname_np(pthread_self(), "app-context");
        auto* task = static_cast<ContextTask*>(data);
        // An exception leaving a thread's start function would terminate the process. Catching it
        // here turns it into an empty context, which run reports as a start failure.
        try {
          task->context = context::make_context();
        } catch (...) {
          task->context.reset();
        }
        return nullptr;
      },
      &task);
  pthread_attr_destroy(&attributes);
  // Only a thread that was created may be joined. The join also makes the context written there
  // visible to this thread.
  if (error == 0) pthread_join(thread, nullptr);
  return error;
}

// After an update was installed the loop ended as on a close: the new program starts in our place.
void start_installed_update() {
  // No program to start is the ordinary case and ends quietly. A failed start is only logged, so
  // the exit code of the finished run stays as it was.
  auto program = updates::program_to_start();
  if (!program) return;
  if (auto started = platform::start_program(*program); !started)
    logs::target("updates")->error("the updated program could not be started: {}", started.error());
}

}  // namespace

int run() {
  platform::raise_open_file_limit();
  // on_loop_ended is wrapped in a lambda because its default time limit applies only to a direct
  // call, not when the function is stored as a handler.
  shell::Handlers handlers{
      .setup = setup,
      .on_drop = on_window_event,
      .invoke = invoke_handler,
      .occt_protocol = occt::protocol,
      .on_loop_ended = [](shell::App& app) { on_loop_ended(app); },
      .stored_background = stored_page_background,
      .keep_background = keep_page_background,
  };
  ContextTask task;
  // Two separate failures are told apart: a nonzero error means that the thread never started,
  // while an empty context afterwards means that it ran and failed.
  if (int error = create_context(task)) {
    std::cerr << "unable to create thread with 8MiB stack: " << platform::system_error_text(error)
              << "\n";
    return start_failure;
  }
  if (!task.context) {
    std::cerr << "the generated application context failed while it was being created\n";
    return start_failure;
  }
  // Only StartFailure is caught here; other exceptions pass through to the caller. If building
  // fails, start_installed_update is skipped.
  try {
    int code = shell::run_application(*task.context, std::move(handlers));
    start_installed_update();
    return code;
  } catch (const shell::StartFailure& failure) {
    std::cerr << "building the application failed: " << failure.what << "\n";
    return start_failure;
  }
}

}  // namespace lib
