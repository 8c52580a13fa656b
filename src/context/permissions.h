// The permission tables of the shell's built-in commands ("plugin:<area>|<command>") and the judge
// of a call.
#pragma once

#include <span>
#include <string_view>

namespace context {

// One allow/deny pair: "allow-<name>" and "deny-<name>", both naming `command`.
struct PermissionPair {
  std::string_view name;
  std::string_view command;
};

struct Manifest {
  std::string_view name;  // "core:window", "dialog", …
  std::span<const std::string_view> default_set;
  std::span<const PermissionPair> permissions;
};

// A resolved grant: the call must come from the page's own origin and from a window whose label
// matches `window`.
struct Grant {
  bool local_only;
  std::string_view window;
};

struct GrantedCommand {
  std::string_view command;  // full name, "plugin:event|listen"
  Grant grant;
};

struct PermissionTables {
  std::span<const Manifest> manifests;          // ordered by name
  std::span<const GrantedCommand> granted;      // ordered by name
  std::span<const std::string_view> denied;     // none in this build
};

const PermissionTables& permission_tables();

// Whether a built-in command may run for a caller. A refused command is answered with
// "Command <name> not allowed by ACL".
bool allowed(const PermissionTables& tables, std::string_view command, std::string_view window_label,
             bool from_own_origin);

}  // namespace context
