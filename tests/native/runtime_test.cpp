#include "runtime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

// Counts tasks in and lets each wait until `wanted` have started at once.
class Meeting {
 public:
  explicit Meeting(int wanted) : wanted_(wanted) {}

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
    auto warm = std::make_shared<Meeting>(1);
    runtime::spawn_blocking([warm] { warm->arrive(); });
    ASSERT_TRUE(warm->all_arrived());
    auto meeting = std::make_shared<Meeting>(6);
    for (int task = 0; task < 6; ++task) runtime::spawn_blocking([meeting] { meeting->arrive(); });
    ASSERT_TRUE(meeting->all_arrived()) << "a task waited in the queue behind a busy thread in round " << round;
  }
}

}  // namespace
