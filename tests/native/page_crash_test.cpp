#include "shell/page_crash.h"

#include <gtest/gtest.h>

namespace {

using Reaction = shell::PageEnds::Reaction;
using std::chrono::seconds;

// Each end of the page, seconds after the first, and what the window does about it.
TEST(PageEnds, ReloadsUnlessThePageEndedAgainWithinTenSeconds) {
  const std::pair<int, Reaction> ends[] = {
      {0, Reaction::reload},         // the first end
      {9, Reaction::show_message},   // again soon: no loop of reloads
      {15, Reaction::show_message},  // 6 s after the last end: the span counts from the last end
      {40, Reaction::reload},        // long after
      {50, Reaction::reload},        // exactly 10 s later is not "within"
      {51, Reaction::show_message},
  };
  shell::PageEnds page_ends;
  auto start = shell::PageEnds::Clock::now();
  for (const auto& [at, reaction] : ends) EXPECT_EQ(page_ends.on_end(start + seconds(at)), reaction) << at << " s";
}

TEST(PageEnds, TheMessageSaysWhyAndWhatToDo) {
  EXPECT_EQ(shell::page_stopped_message(shell::PageEnd::out_of_memory),
            "Corvantile's window stopped working twice in a row: its web process ran out of memory. Your library is "
            "safe in its folder. Choose Reload to open it again.");
  EXPECT_EQ(shell::page_end_reason(shell::PageEnd::crashed), "its web process crashed");
}

}  // namespace
