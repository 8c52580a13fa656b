/*
 * Builds the application context in one call: fixed names and window sizes, the page's policy
 * directives, the update settings from build_settings, and the window icon. Strings and icon bytes
 * are copied into the record, while the permission tables and page files are only pointed to, so
 * those must outlive it. A missing icon logs a warning and the rest of the record is still filled
 * in.
 */
#include <span>

#include "build_settings.h"
#include "context/context.h"
#include "log.h"

namespace context {

std::span<const std::uint8_t> embedded_window_icon();  // generated

namespace {

// The scheme the page is served from, and the scheme of the command channel.
std::vector<PolicyDirective> security_policy() {
  return {
      {"base-uri", "'none'"},
      {"connect-src", "'self' ipc: corvantile-occt:"},
      {"default-src", "'self'"},
      {"font-src", "'self'"},
      {"form-action", "'none'"},
      {"frame-src", "'none'"},
      {"img-src", "'self' blob: data:"},
      {"media-src", "'self'"},
      {"object-src", "'none'"},
      {"script-src", "'self' 'wasm-unsafe-eval' corvantile-occt:"},
      {"style-src", "'self' 'unsafe-inline'"},
      {"worker-src", "'self'"},
  };
}

std::optional<Bytes> window_icon(std::span<const std::uint8_t> png) {
  if (png.empty()) {
    logs::target()->warn(
        "failed to load the default window icon from the application icon resource: no icon was "
        "embedded in this build");
    return std::nullopt;
  }
  return Bytes(png.begin(), png.end());
}

}  // namespace

AppContext make_context() {
  AppContext context;
  context.product_name = "Corvantile";
  context.version = "0.6.2";
  context.identifier = "app.corvantile.desktop";
  // The label ties this window to the command grants in permissions.cpp: they name the window
  // "main" and allowed compares labels exactly, so a window with another label would have every
  // granted command refused.
  context.main_window = WindowConfig{.label = "main",
                                     .url = "index.html",
                                     .title = "Corvantile",
                                     .width = 1280,
                                     .height = 820,
                                     .min_width = 900,
                                     .min_height = 600};
  context.security_policy = security_policy();
  context.package = {"Corvantile", "0.6.2", "Corvantile desktop shell", "The Corvantile developers"};
  context.updater = {{std::string(build_settings::update_feed)}, std::string(build_settings::update_pubkey), "passive"};
  context.default_window_icon = window_icon(embedded_window_icon());
  context.permissions = &permission_tables();
  context.page_files = &embedded_page();
  return context;
}

}  // namespace context
