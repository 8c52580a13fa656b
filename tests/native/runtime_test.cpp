/*
 * Tests the task runtime with real threads: the bounded pool, the runtime's shared pools, the stop
 * signal and the lane that runs its tasks one by one. Helpers built on a mutex and a condition
 * variable let tasks report in, or hold until they are let go, so the tests wait for counts and
 * not for guessed times. Those waits for counts have a limit, so a task that never starts gives a
 * failed check and not a hang.
 */
#include "runtime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <latch>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Counts tasks in and lets each wait until `wanted` have started at once.
class Meeting {
 public:
  explicit Meeting(int wanted) : wanted_(wanted) {}

  // The count only grows, so the last to arrive passes at once and its notify frees the others.
  void arrive() {
    std::unique_lock lock(mutex_);
    ++arrived_;
    changed_.notify_all();
    changed_.wait_for(lock, std::chrono::seconds(10), [this] { return arrived_ >= wanted_; });
  }

  bool all_arrived() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [this] { return arrived_ >= wanted_; });
  }

 private:
  const int wanted_;
  int arrived_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
};

// Tasks that wait on each other (a dialog and the call that would close it) all run at once,
// also when they are handed over in a burst to a pool that has a thread idle.
TEST(Runtime, BlockingTasksHandedOverTogetherEachGetAThread) {
  for (int round = 0; round < 20; ++round) {
    // Leaves a thread that is idle or about to be, which the burst below must not count on for
    // more than one of its tasks.
    auto warm = std::make_shared<Meeting>(1);
    runtime::spawn_blocking([warm] { warm->arrive(); });
    ASSERT_TRUE(warm->all_arrived());
    // Shared with the tasks, because some may still be returning from arrive() when the round
    // ends.
    auto meeting = std::make_shared<Meeting>(6);
    for (int task = 0; task < 6; ++task) runtime::spawn_blocking([meeting] { meeting->arrive(); });
    ASSERT_TRUE(meeting->all_arrived()) << "a task waited in the queue behind a busy thread in round " << round;
  }
}

}  // namespace

namespace {

// Tasks that hold until they are let go, and what they saw.
class Held {
 public:
  // The task keeps a bare pointer to this object, so the Held has to outlive it.
  runtime::Task task(int id) {
    return [this, id] {
      std::unique_lock lock(mutex_);
      started_.push_back(id);
      ++running_;
      most_at_once_ = std::max(most_at_once_, running_);
      changed_.notify_all();
      // Waiting gives up the mutex, so further tasks can start and be counted while this one keeps
      // its thread busy.
      changed_.wait(lock, [this] { return released_; });
      --running_;
      ++ended_;
      changed_.notify_all();
    };
  }
  void release() {
    std::lock_guard guard(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  // Calls reached with mutex_ held. The getters below therefore take no lock, as locking again
  // from within reached would deadlock.
  bool wait_until(const std::function<bool()>& reached) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), reached);
  }
  int running() const { return running_; }
  int ended() const { return ended_; }
  int most_at_once() const { return most_at_once_; }
  std::vector<int> started() const { return started_; }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int> started_;
  int running_ = 0, ended_ = 0, most_at_once_ = 0;
  bool released_ = false;
};

// Makes real threads and counts them; refuses the calls whose numbers are in `refused`.
struct CountingMaker {
  // Held by pointer so that a copy of the maker counts into the same numbers, and so that the
  // const call operator can change them.
  std::shared_ptr<std::atomic<int>> made = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
  std::vector<int> refused;
  std::thread operator()(std::function<void()> body) const {
    // Attempts count from 1 and include the refused ones, while made counts just those that got as
    // far as a thread.
    int call = ++*calls;
    if (std::find(refused.begin(), refused.end(), call) != refused.end())
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    ++*made;
    return std::thread(std::move(body));
  }
};

struct BoundCase {
  const char* what;
  unsigned min_threads, max_threads;
  int tasks;
  // Also the number of tasks that must be running at once while all of them hold.
  int threads_made;
};

TEST(RuntimePool, RunsNoMoreThanItsBoundAtOnceAndQueuesTheRest) {
  const BoundCase cases[] = {
      {"the blocking pool's bound of 64", 0, 64, 70, 64},
      {"a pool of fixed size", 3, 3, 5, 3},
      {"fewer tasks than the bound", 0, 64, 5, 5},
  };
  for (const auto& c : cases) {
    Held held;
    CountingMaker maker;
    {
      runtime::Pool pool(c.min_threads, c.max_threads, maker);
      for (int id = 0; id < c.tasks; ++id) pool.push(held.task(id));
      // Checked right after the pushes with no wait, so threads have to be made by the constructor
      // or within push itself.
      EXPECT_EQ(*maker.made, c.threads_made) << c.what;
      ASSERT_TRUE(held.wait_until([&] { return held.running() == c.threads_made; })) << c.what;
      // In the first row 64 of the 70 tasks hold their threads here. The other 6 can start only
      // after this.
      held.release();
      ASSERT_TRUE(held.wait_until([&] { return held.ended() == c.tasks; })) << c.what << ": queued tasks never ran";
    }
    // Read after all tasks have ended, so it also covers the queued ones that ran after the
    // release.
    EXPECT_EQ(held.most_at_once(), c.threads_made) << c.what;
  }
}

TEST(RuntimePool, TakesATaskBackWhenNoThreadCanBeMadeForIt) {
  Held held;
  CountingMaker maker;
  // Each push here needs a new thread, as the earlier tasks still hold theirs: task 1 is attempt
  // 1, task 2 the refused attempt 2, and task 3 attempt 3.
  maker.refused = {2};
  runtime::Pool pool(0, 4, maker);
  pool.push(held.task(1));
  // The throw alone is not enough. Were task 2 left in the queue, a freed thread would run it
  // after the release.
  EXPECT_THROW(pool.push(held.task(2)), std::system_error);
  pool.push(held.task(3));
  ASSERT_TRUE(held.wait_until([&] { return held.running() == 2; }));
  held.release();
  ASSERT_TRUE(pool.stop(std::nullopt));
  auto started = held.started();
  // Tasks 1 and 3 start on different threads, so either may be noted first.
  std::sort(started.begin(), started.end());
  EXPECT_EQ(started, (std::vector<int>{1, 3})) << "a task whose caller was told of the failure ran after all";
}

TEST(RuntimePool, AWaitingTaskNeverHoldsUpAShortOne) {
  Held held;
  runtime::Pool pool(0, 64);
  for (int id = 0; id < 10; ++id) pool.push(held.task(id));
  auto short_task = std::make_shared<Meeting>(1);
  pool.push([short_task] { short_task->arrive(); });
  EXPECT_TRUE(short_task->all_arrived());
  // With none of the ten ended, the short task must have had a thread of its own.
  EXPECT_EQ(held.ended(), 0);
  // Held tasks wait without a limit and must be let go before the pool and held go out of scope.
  held.release();
}

// The runtime's own pools: short tasks still run while every worker-pool-sized batch of waiting
// work sits on the blocking pool.
TEST(Runtime, ShortTasksRunWhileTheBlockingPoolWaits) {
  auto held = std::make_shared<Held>();
  // hardware_concurrency may give 0 when it cannot tell, hence the floor of 2. With 8 threads this
  // makes 10 waiting tasks, with an unknown count 4.
  unsigned waiting = std::max(2u, std::thread::hardware_concurrency()) + 2;
  for (unsigned id = 0; id < waiting; ++id) runtime::spawn_blocking(held->task(static_cast<int>(id)));
  auto short_task = std::make_shared<Meeting>(1);
  runtime::spawn([short_task] { short_task->arrive(); });
  EXPECT_TRUE(short_task->all_arrived());
  held->release();
  // The tasks point into held, so the test waits for their end before dropping it.
  EXPECT_TRUE(held->wait_until([&] { return held->ended() == static_cast<int>(waiting); }));
}

TEST(RuntimePool, StopDropsQueuedTasksWaitsForRunningOnesAndRefusesNewOnes) {
  Held held;
  runtime::Pool pool(0, 1);
  pool.push(held.task(1));
  pool.push(held.task(2));  // waits for the one thread
  ASSERT_TRUE(held.wait_until([&] { return held.running() == 1; }));
  // A stop that runs out of time still closes the pool: the next push throws, and stop can be
  // called again to wait for the rest.
  EXPECT_FALSE(pool.stop(runtime::Clock::now() + std::chrono::milliseconds(50))) << "a task still runs";
  EXPECT_THROW(pool.push(held.task(3)), std::runtime_error);
  held.release();
  EXPECT_TRUE(pool.stop(std::nullopt));
  // Task 2 was queued when the pool stopped, so the thread freed by task 1 must not pick it up.
  EXPECT_EQ(held.started(), (std::vector<int>{1}));
}

TEST(StopSignal, EndsASleepEarlyOnceGiven) {
  runtime::StopSignal signal;
  // True means the whole time was slept, false that the signal was given.
  EXPECT_TRUE(signal.sleep_for(std::chrono::milliseconds(1)));
  std::thread giver([&] { signal.give(); });
  // False whether give() comes before the sleep starts or during it.
  EXPECT_FALSE(signal.sleep_for(std::chrono::hours(1)));
  giver.join();
  EXPECT_FALSE(signal.sleep_for(std::chrono::hours(1))) << "a given signal stays given";
}

// Counts tasks done; lets the test wait (a while at most) until `wanted` have ended.
class Countdown {
 public:
  explicit Countdown(int wanted) : left_(wanted) {}
  void done() {
    std::lock_guard guard(mutex_);
    if (--left_ == 0) changed_.notify_all();
  }
  bool all_done() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [this] { return left_ <= 0; });
  }

 private:
  int left_;
  std::mutex mutex_;
  std::condition_variable changed_;
};

// Calls pushed from several threads at once run one at a time, each pusher's in its own order, and
// never on a pushing thread.
TEST(Lane, RunsTasksOneAtATimeInTheOrderTheyCameOffTheCallersThread) {
  constexpr int pushers = 4, each = 250;
  runtime::Lane lane;
  std::mutex mutex;
  std::vector<int> ran;
  std::atomic<int> inside{0}, overlaps{0}, on_pusher{0};
  auto done = std::make_shared<Countdown>(pushers * each);
  std::vector<std::thread::id> pusher_ids(pushers);
  // Each pusher writes its id before it arrives here, and none pushes until all have arrived. The
  // tasks can therefore read pusher_ids without a lock.
  std::latch ready(pushers);
  {
    // jthread joins at the end of the block, so all pushes are over before the results are looked
    // at.
    std::vector<std::jthread> threads;
    for (int p = 0; p < pushers; ++p)
      threads.emplace_back([&, p] {
        pusher_ids[p] = std::this_thread::get_id();
        ready.arrive_and_wait();
        for (int i = 0; i < each; ++i)
          lane.push([&, p, i, done] {
            // fetch_add gives the count before the addition, so anything but 0 means another task
            // is inside.
            if (inside.fetch_add(1) != 0) ++overlaps;
            for (auto id : pusher_ids)
              if (id == std::this_thread::get_id()) ++on_pusher;
            {
              std::lock_guard guard(mutex);
              // The number holds both pusher and position: pusher 2 at i = 5 gives 505, and below
              // 505 / 250 = 2 and 505 % 250 = 5.
              ran.push_back(p * each + i);
            }
            inside.fetch_sub(1);
            // Comes last and through a shared pointer, since the test may wake and go on while
            // this call is still returning.
            done->done();
          });
      });
  }
  ASSERT_TRUE(done->all_done());
  EXPECT_EQ(overlaps, 0);
  EXPECT_EQ(on_pusher, 0);
  std::lock_guard guard(mutex);
  ASSERT_EQ(ran.size(), static_cast<std::size_t>(pushers * each));
  std::vector<int> next(pushers, 0);
  for (int task : ran) EXPECT_EQ(task % each, next[task / each]++) << "pusher " << task / each << " out of order";
}

// A lane whose runner cannot be started gives the error back and never runs that task; once runners
// can be started again it goes on.
TEST(Lane, ATaskWhoseRunnerCannotStartIsTakenBack) {
  bool refuse = true;
  runtime::Lane lane([&refuse](runtime::Task task) {
    if (refuse) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    runtime::spawn_blocking(std::move(task));
  });
  // The two tasks add different amounts: 10 means only the second ran, 11 that the refused one ran
  // too.
  std::atomic<int> ran{0};
  EXPECT_THROW(lane.push([&] { ran += 1; }), std::system_error);
  refuse = false;
  auto done = std::make_shared<Countdown>(1);
  lane.push([&, done] {
    ran += 10;
    done->done();
  });
  ASSERT_TRUE(done->all_done());
  EXPECT_EQ(ran, 10);
}

}  // namespace
