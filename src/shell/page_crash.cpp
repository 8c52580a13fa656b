/*
 * Chooses between a reload and a message by the time since the previous end, and words the reason
 * for the end.
 */
#include "shell/page_crash.h"

namespace shell {

PageEnds::Reaction PageEnds::on_end(Clock::time_point now) {
  bool again_soon = last_end_ && now - *last_end_ < page_end_repeat_span;
  // Kept at each end, whichever reaction follows: ends at 0 s, 8 s and 16 s give a reload, a
  // message and a message again.
  last_end_ = now;
  return again_soon ? Reaction::show_message : Reaction::reload;
}

std::string page_end_reason(PageEnd end) {
  switch (end) {
    case PageEnd::out_of_memory:
      return "its web process ran out of memory";
    case PageEnd::ended_by_program:
      return "its web process was ended";
    case PageEnd::crashed:
      break;
  }
  return "its web process crashed";
}

std::string page_stopped_message(PageEnd end) {
  return "Corvantile's window stopped working twice in a row: " + page_end_reason(end) +
         ". Your library is safe in its folder. Choose Reload to open it again.";
}

}  // namespace shell
