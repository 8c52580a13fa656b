// Records what a log target is handed, as "<target> <level> <text>" lines.
#pragma once

#include <spdlog/sinks/ringbuffer_sink.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "log.h"

// The sink is attached to the target's logger for as long as this object lives; the destructor
// takes it off again, so later messages are not recorded here.
class LogCapture {
 public:
  explicit LogCapture(std::string_view target) : logger_(logs::target(target)) {
    sink_->set_pattern("%n %l %v");
    logger_->sinks().push_back(sink_);
  }
  ~LogCapture() { std::erase(logger_->sinks(), sink_); }
  std::vector<std::string> lines() const {
    auto lines = sink_->last_formatted();
    // The formatter ends each message with a line break, which is removed for easy comparison.
    for (std::string& line : lines)
      while (line.ends_with('\n')) line.pop_back();
    return lines;
  }

 private:
  std::shared_ptr<spdlog::logger> logger_;
  // Holds 16 messages; a seventeenth pushes out the oldest.
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_ = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
};
