// What the window does when the web process of its page ends: it loads the page again (the library
// lives in files, so only what was on screen is lost), unless the page ended again within 10 s of
// the last end; then it shows a message with a Reload button instead of looping.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace shell {

enum class PageEnd { crashed, out_of_memory, ended_by_program };

inline constexpr std::chrono::seconds page_end_repeat_span{10};

class PageEnds {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Reaction { reload, show_message };

  Reaction on_end(Clock::time_point now);

 private:
  std::optional<Clock::time_point> last_end_;
};

// Why the page ended, as a log line and the message say it.
std::string page_end_reason(PageEnd end);
// The message shown in the window in place of the page.
std::string page_stopped_message(PageEnd end);

}  // namespace shell
