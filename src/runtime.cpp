#include "runtime.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <stdexcept>

#include "log.h"

namespace runtime {
namespace {

std::atomic<bool> closing{false};

void run(Task& task) {
  try {
    task();
  } catch (const std::exception& error) {
    logs::target()->error("task failed: {}", error.what());
  } catch (...) {
    logs::target()->error("task failed");
  }
}

unsigned processors() { return std::max(2u, std::thread::hardware_concurrency()); }

// The pools live for the whole process, so that a task still running while it exits never finds
// its pool gone.
Pool& workers() {
  static Pool* pool = new Pool(processors(), processors());
  return *pool;
}

Pool& blocking() {
  static Pool* pool = new Pool(0, 64);
  return *pool;
}

}  // namespace

Pool::Pool(unsigned min_threads, unsigned max_threads, ThreadMaker make_thread, std::chrono::milliseconds idle_time)
    : min_threads_(min_threads),
      max_threads_(max_threads),
      make_thread_(make_thread ? std::move(make_thread) : [](std::function<void()> body) { return std::thread(std::move(body)); }),
      idle_time_(idle_time) {}

Pool::~Pool() { stop(std::nullopt); }

void Pool::push(Task task) {
  std::unique_lock lock(mutex_);
  if (stopped_) throw std::runtime_error("the task runtime has stopped");
  join_finished();
  queue_.push_back(std::move(task));
  // An idle thread that was woken but has not taken its task yet still counts as idle: a new
  // thread is needed whenever more tasks wait than idle threads could take.
  if (queue_.size() > idle_ && threads_.size() < max_threads_) {
    try {
      std::thread thread = make_thread_([this] { work(); });
      auto id = thread.get_id();
      threads_.emplace(id, std::move(thread));
    } catch (...) {
      queue_.pop_back();
      throw;
    }
  } else {
    ready_.notify_one();
  }
}

bool Pool::stop(std::optional<Clock::time_point> deadline) {
  std::deque<Task> dropped;
  std::unique_lock lock(mutex_);
  stopped_ = true;
  dropped.swap(queue_);
  ready_.notify_all();
  auto all_left = [this] { return threads_.empty(); };
  bool ended = deadline ? ended_.wait_until(lock, *deadline, all_left) : (ended_.wait(lock, all_left), true);
  join_finished();
  lock.unlock();
  return ended;
}

void Pool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    bool woke = ready_.wait_for(lock, idle_time_, [this] { return !queue_.empty() || stopped_; });
    --idle_;
    if (stopped_ || (!woke && threads_.size() > min_threads_)) break;
    if (queue_.empty()) continue;
    Task task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    run(task);
    task = nullptr;  // what the task holds goes before the lock is taken again
    lock.lock();
  }
  // The thread hands its own handle over for joining; it touches nothing after the lock goes.
  auto self = threads_.find(std::this_thread::get_id());
  if (self != threads_.end()) {
    finished_.push_back(std::move(self->second));
    threads_.erase(self);
  }
  ended_.notify_all();
}

void Pool::join_finished() {
  for (auto& thread : finished_)
    if (thread.joinable()) thread.join();
  finished_.clear();
}

void spawn(Task task) { workers().push(std::move(task)); }
void spawn_blocking(Task task) { blocking().push(std::move(task)); }

// The runner is started under the lock (it only waits for it), so a failure takes back this task
// and no other.
void Lane::push(Task task) {
  if (closing) throw std::runtime_error("the task runtime has stopped");
  std::lock_guard guard(mutex_);
  waiting_.push_back(std::move(task));
  if (running_) return;
  try {
    spawn_([this] { drain(); });
  } catch (...) {
    waiting_.pop_back();
    throw;
  }
  running_ = true;
}

Lane::~Lane() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return !running_; });
}

// One runner takes every task in turn, so a burst of calls costs one hand-over to the pool.
void Lane::drain() {
  for (;;) {
    Task task;
    {
      std::lock_guard guard(mutex_);
      if (closing) waiting_.clear();
      if (waiting_.empty()) {
        running_ = false;
        idle_.notify_all();
        return;
      }
      task = std::move(waiting_.front());
      waiting_.pop_front();
    }
    run(task);
    task = nullptr;  // what the task holds goes before the next one runs
  }
}

bool stopping() { return closing; }

bool shut_down(std::chrono::milliseconds limit) {
  closing = true;
  auto deadline = Clock::now() + limit;
  bool workers_ended = workers().stop(deadline);
  bool blocking_ended = blocking().stop(deadline);
  return workers_ended && blocking_ended;
}

bool StopSignal::sleep_for(std::chrono::milliseconds interval) {
  std::unique_lock lock(mutex_);
  return !changed_.wait_for(lock, interval, [this] { return given_; });
}

void StopSignal::give() {
  {
    std::lock_guard guard(mutex_);
    given_ = true;
  }
  changed_.notify_all();
}

}  // namespace runtime
