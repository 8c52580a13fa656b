// The shell's own built-in commands ("plugin:<area>|<command>"): judged by the permission tables;
// of the granted ones, the event area is carried out here.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "context/permissions.h"
#include "lib/call.h"

namespace shell {

// The page's event listeners, by event name. Cleared when the page loads anew.
class EventListeners {
 public:
  void add(const std::string& event, std::uint64_t id);
  void remove(const std::string& event, std::uint64_t id);
  bool any(const std::string& event) const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::set<std::uint64_t>> listeners_;
};

// Who made a call: the calling window's label and whether the page was of the program's origin.
struct Caller {
  std::string_view window_label;
  bool own_origin;
};

// Carries out a built-in command. `emit` sends an event to the page (event, payload). Answers
// "Command … not allowed by ACL" for refused commands and "Command … not found" for granted ones
// that this shell does not carry.
lib::Answer run_builtin(const context::PermissionTables& tables, const Caller& caller, const lib::CommandCall& call,
                        EventListeners& listeners,
                        const std::function<void(const std::string&, const json&)>& emit);

inline bool is_builtin(std::string_view name) { return name.starts_with("plugin:"); }

}  // namespace shell
