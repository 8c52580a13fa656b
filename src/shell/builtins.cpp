/*
 * Answers the page's built-in commands by checking permission first, then reading the arguments
 * from the call's JSON body, then changing the listener table or passing an event to `emit`. The
 * small readers return null or nothing for a missing or mistyped argument, which the command turns
 * into an error answer or a default. The listener table locks its own mutex in each method, so no
 * caller needs a lock.
 */
#include "shell/builtins.h"

namespace shell {

void EventListeners::add(const std::string& event, std::uint64_t id) {
  std::lock_guard guard(mutex_);
  // A set keeps an id once, so one remove undoes repeated adds of the same id.
  listeners_[event].insert(id);
}

void EventListeners::remove(const std::string& event, std::uint64_t id) {
  std::lock_guard guard(mutex_);
  auto found = listeners_.find(event);
  if (found == listeners_.end()) return;
  found->second.erase(id);
  // An event's entry must go with its last id, since any() looks only for the name.
  if (found->second.empty()) listeners_.erase(found);
}

bool EventListeners::any(const std::string& event) const {
  std::lock_guard guard(mutex_);
  return listeners_.contains(event);
}

void EventListeners::clear() {
  std::lock_guard guard(mutex_);
  listeners_.clear();
}

namespace {

const json* body_member(const lib::CommandCall& call, const char* key) {
  // Null when the body holds something other than JSON. The pointer returned below points into
  // `call` and must not outlive it.
  const json* body = std::get_if<json>(&call.body);
  if (!body || !body->is_object() || !body->contains(key)) return nullptr;
  return &(*body)[key];
}

std::optional<std::string> event_name(const lib::CommandCall& call) {
  const json* event = body_member(call, "event");
  if (!event || !event->is_string() || event->get_ref<const std::string&>().empty()) return std::nullopt;
  return event->get<std::string>();
}

std::optional<std::uint64_t> listener_id(const lib::CommandCall& call, const char* key) {
  const json* id = body_member(call, key);
  // Negative numbers, fractions and text are refused: 7 passes, but -1, 7.5 and "7" do not.
  if (!id || !id->is_number_unsigned()) return std::nullopt;
  return id->get<std::uint64_t>();
}

json payload_of(const lib::CommandCall& call) {
  const json* payload = body_member(call, "payload");
  return payload ? *payload : json(nullptr);
}

// emit_to's target: a label text, or {"kind": …, "label": …}; the page's one window is "main".
bool targets_main(const lib::CommandCall& call) {
  const json* target = body_member(call, "target");
  if (!target) return true;
  if (target->is_string()) return target->get<std::string>() == "main";
  if (!target->is_object()) return false;
  // Members of other types name no window (json::value would throw on them).
  auto text = [&](const char* key) {
    auto found = target->find(key);
    return found != target->end() && found->is_string() ? found->get<std::string>() : std::string();
  };
  // So {"kind": "Any"} matches, while {"label": 7} reads as an empty label and does not.
  return text("kind") == "Any" || text("label") == "main";
}

}  // namespace

lib::Answer run_builtin(const context::PermissionTables& tables, const Caller& caller, const lib::CommandCall& call,
                        EventListeners& listeners,
                        const std::function<void(const std::string&, const json&)>& emit) {
  if (!context::allowed(tables, call.name, caller.window_label, caller.own_origin))
    return lib::Answer::error("Command " + call.name + " not allowed by ACL");
  std::string_view name = call.name;
  auto event = event_name(call);
  if (name == "plugin:event|listen") {
    auto id = listener_id(call, "handler");
    if (!event || !id) return lib::Answer::error("invalid args for command `listen`: expected `event` and `handler`");
    listeners.add(*event, *id);
    // The handler's number is itself the listener's id, so unlisten must get the same number as
    // `eventId`.
    return lib::Answer::ok(*id);
  }
  if (name == "plugin:event|unlisten") {
    auto id = listener_id(call, "eventId");
    if (!event || !id) return lib::Answer::error("invalid args for command `unlisten`: expected `event` and `eventId`");
    listeners.remove(*event, *id);
    return lib::Answer::ok(nullptr);
  }
  if (name == "plugin:event|emit" || name == "plugin:event|emit_to") {
    if (!event) return lib::Answer::error("invalid args for command `emit`: expected `event`");
    // An emit_to for another window sends nothing, yet still answers ok.
    if (name == "plugin:event|emit" || targets_main(call)) emit(*event, payload_of(call));
    return lib::Answer::ok(nullptr);
  }
  return lib::Answer::error("Command " + call.name + " not found");
}

}  // namespace shell
