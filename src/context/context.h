// The application context: everything fixed when the program is built.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "context/page_files.h"
#include "context/permissions.h"
#include "result.h"

namespace context {

struct WindowConfig {
  std::string label;
  std::string url;
  std::string title;
  int width = 0, height = 0;          // inner size, logical pixels
  int min_width = 0, min_height = 0;  // logical pixels
  bool resizable = true;
  bool drag_drop_enabled = true;  // files dropped on the window reach the program and the page
};

struct PackageFacts {
  std::string name;
  std::string version;
  std::string description;
  std::string authors;
};

// The self-updater's settings: the one address of the update feed, the minisign public key (the
// Base64 of its ".pub" file) and how the installer runs ("passive": it asks nothing).
struct UpdaterConfig {
  std::vector<std::string> endpoints;
  std::string pubkey;
  std::string install_mode;
};

// One policy directive and its sources, in the configured order.
using PolicyDirective = std::pair<std::string, std::string>;

struct AppContext {
  std::string product_name;
  std::string version;
  std::string identifier;
  WindowConfig main_window;
  std::vector<PolicyDirective> security_policy;
  PackageFacts package;
  UpdaterConfig updater;
  std::optional<Bytes> default_window_icon;  // PNG bytes
  const PermissionTables* permissions = nullptr;
  const PageFiles* page_files = nullptr;
};

// The record with this build's values. A missing window icon is logged and left out.
AppContext make_context();

// The policy header for an HTML file: the configured directives, with `script_hashes` added to
// script-src and the origin of this run's raw-answer server (when it has one) to connect-src;
// style-src is sent exactly as configured.
std::string policy_header(const AppContext& context, const std::vector<std::string>& script_hashes,
                          std::string_view raw_answer_origin = {});

}  // namespace context
