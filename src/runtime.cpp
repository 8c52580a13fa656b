#include "runtime.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "log.h"

namespace runtime {
namespace {

// A pool of detached threads that takes tasks from one queue. Threads above `min_threads` leave
// after a while without work; no more than `max_threads` run at once.
class Pool {
 public:
  Pool(unsigned min_threads, unsigned max_threads) : min_threads_(min_threads), max_threads_(max_threads) {}

  void push(Task task) {
    std::unique_lock lock(mutex_);
    queue_.push_back(std::move(task));
    // An idle thread that was woken but has not taken its task yet still counts as idle: a new
    // thread is needed whenever more tasks wait than idle threads could take.
    if (queue_.size() > idle_ && threads_ < max_threads_) {
      // Counted once it exists: a thread the system cannot make leaves no place taken. Its task is
      // taken back, so that a caller told of the failure never sees the task run later after all.
      try {
        std::thread([this] { work(); }).detach();
      } catch (...) {
        queue_.pop_back();
        throw;
      }
      ++threads_;
    } else {
      ready_.notify_one();
    }
  }

 private:
  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      bool woke = ready_.wait_for(lock, std::chrono::seconds(10), [this] { return !queue_.empty(); });
      --idle_;
      if (!woke && threads_ > min_threads_) {
        --threads_;
        return;
      }
      if (queue_.empty()) continue;
      Task task = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      run(task);
      lock.lock();
    }
  }

  static void run(Task& task) {
    try {
      task();
    } catch (const std::exception& error) {
      logs::target()->error("task failed: {}", error.what());
    } catch (...) {
      logs::target()->error("task failed");
    }
  }

  const unsigned min_threads_;
  const unsigned max_threads_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Task> queue_;
  unsigned threads_ = 0;
  unsigned idle_ = 0;
};

unsigned processors() { return std::max(2u, std::thread::hardware_concurrency()); }

// Pools live for the whole process: detached threads may still reach them while it exits.
Pool& workers() {
  static Pool* pool = new Pool(processors(), processors());
  return *pool;
}

Pool& blocking() {
  static Pool* pool = new Pool(0, 64);
  return *pool;
}

}  // namespace

void spawn(Task task) { workers().push(std::move(task)); }
void spawn_blocking(Task task) { blocking().push(std::move(task)); }

}  // namespace runtime
