// The task runtime behind the asynchronous commands: a worker pool sized to the processors for
// short tasks, and a blocking pool that grows to a bound (with a queue beyond it) for work that
// waits on dialogs, external programs, the disk or the network. Created on first use; stopped in
// order when the program closes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace runtime {

using Task = std::function<void()>;
using ThreadMaker = std::function<std::thread(std::function<void()>)>;
using Clock = std::chrono::steady_clock;

// Threads taking tasks from one queue: no more than `max_threads` run at once and tasks beyond
// them wait their turn; threads above `min_threads` leave after `idle_time` without work.
class Pool {
 public:
  Pool(unsigned min_threads, unsigned max_threads, ThreadMaker make_thread = {},
       std::chrono::milliseconds idle_time = std::chrono::seconds(10));
  // Stops and waits for every running task.
  ~Pool();
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  // Queues `task`, with a thread of its own when no idle thread can take it. When that thread
  // cannot be made the task is taken back, so it never runs, and the system's error is thrown;
  // after `stop` every task is refused with std::runtime_error.
  void push(Task task);

  // Takes no more tasks and drops the queued ones; waits until `deadline` (none: as long as it
  // takes) for the running ones. True when no task runs any more.
  bool stop(std::optional<Clock::time_point> deadline);

 private:
  void work();
  void join_finished();

  const unsigned min_threads_;
  const unsigned max_threads_;
  const ThreadMaker make_thread_;
  const std::chrono::milliseconds idle_time_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable ended_;
  std::deque<Task> queue_;
  std::map<std::thread::id, std::thread> threads_;  // counted once they exist
  std::vector<std::thread> finished_;               // left their loop; joined at the next push or stop
  unsigned idle_ = 0;
  bool stopped_ = false;
};

// Runs `task` on the worker pool. An exception leaving the task is logged, never rethrown.
void spawn(Task task);

// Runs `task` on the blocking pool.
void spawn_blocking(Task task);

// Tasks that run one at a time in the order they were pushed, on the blocking pool: work that must
// keep the order of its calls but not wait on the caller's thread. Once the program has begun to
// close it takes no more tasks and drops the ones still waiting, as the pools do.
class Lane {
 public:
  // `spawn` starts the lane's runner; the blocking pool unless a test gives its own.
  explicit Lane(std::function<void(Task)> spawn = spawn_blocking) : spawn_(std::move(spawn)) {}
  // Waits until the runner has let go of the lane, so a task that has just answered never leaves it
  // touching a lane that is gone.
  ~Lane();
  Lane(const Lane&) = delete;
  Lane& operator=(const Lane&) = delete;

  // Queues `task` behind every task pushed before it. When the runner cannot be started the task
  // is taken back, so it never runs, and the error is thrown.
  void push(Task task);

 private:
  void drain();

  const std::function<void(Task)> spawn_;
  std::mutex mutex_;
  std::deque<Task> waiting_;
  bool running_ = false;
  std::condition_variable idle_;
};

// True once the program has begun to close: long work ends early instead of running on.
bool stopping();

// Stops both pools: no more tasks are taken, queued ones are dropped, and running ones get until
// `limit` has passed to end. True when every task has ended.
bool shut_down(std::chrono::milliseconds limit);

// Lets a thread of its own sleep until it is told to stop.
class StopSignal {
 public:
  // False when the signal was given before `interval` passed.
  bool sleep_for(std::chrono::milliseconds interval);
  void give();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool given_ = false;
};

}  // namespace runtime
