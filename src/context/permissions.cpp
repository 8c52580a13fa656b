// The permission tables of the shell's built-in commands, resolved when the program is built.
#include "context/permissions.h"

#include <algorithm>

namespace context {
namespace {

// The core default set names the default sets of nine other manifests: core:path:default means the
// one listed under core:path. It holds no allow- entries of its own.
constexpr std::string_view core_default[] = {"core:path:default", "core:event:default", "core:window:default", "core:webview:default", "core:app:default", "core:image:default", "core:resources:default", "core:menu:default", "core:tray:default"};
// Empty because core only bundles other sets; it has no command that could be allowed by itself.
constexpr std::span<const PermissionPair> core_permissions{};
// Each entry is allow- plus the first name of a pair in the table below, so allow-shell-version
// stands for the pair {shell-version, shell_version}. The other default sets except core's follow
// the same scheme. These lists do not decide a call: allowed reads only the denied and granted
// tables, so a name added here also needs a row in granted to take effect.
constexpr std::string_view core_app_default[] = {"allow-version", "allow-name", "allow-shell-version", "allow-identifier", "allow-bundle-type", "allow-register-listener", "allow-remove-listener", "allow-supports-multiple-windows"};
// The first string is the permission's name with hyphens, the second the command's name with
// underscores, which is the part after the bar in a granted row: bundle_type gives
// plugin:app|bundle_type. The first eight pairs are in the default set. The other eight, from
// app-show to restart, have no row in granted, so allowed refuses plugin:app|restart.
constexpr PermissionPair core_app_permissions[] = {
    {"version", "version"},
    {"name", "name"},
    {"shell-version", "shell_version"},
    {"identifier", "identifier"},
    {"bundle-type", "bundle_type"},
    {"register-listener", "register_listener"},
    {"remove-listener", "remove_listener"},
    {"supports-multiple-windows", "supports_multiple_windows"},
    {"app-show", "app_show"},
    {"app-hide", "app_hide"},
    {"default-window-icon", "default_window_icon"},
    {"fetch-data-store-identifiers", "fetch_data_store_identifiers"},
    {"remove-data-store", "remove_data_store"},
    {"set-app-theme", "set_app_theme"},
    {"set-dock-visibility", "set_dock_visibility"},
    {"restart", "restart"},};
// Covers the whole event table: all four commands are default and all four have a row in granted.
constexpr std::string_view core_event_default[] = {"allow-emit", "allow-emit-to", "allow-listen", "allow-unlisten"};
// allowed compares whole command names, so a row for plugin:event|emit gives nothing to
// plugin:event|emit_to; each needs its own.
constexpr PermissionPair core_event_permissions[] = {
    {"emit", "emit"},
    {"emit-to", "emit_to"},
    {"listen", "listen"},
    {"unlisten", "unlisten"},};
// All five image commands are default. The order of names is free here, as allowed does not search
// these lists; only granted has to be sorted.
constexpr std::string_view core_image_default[] = {"allow-from-bytes", "allow-from-path", "allow-new", "allow-rgba", "allow-size"};
// Command names are unique only within their group: new also occurs in the menu and tray tables,
// and the plugin:image| prefix in granted keeps them apart.
constexpr PermissionPair core_image_permissions[] = {
    {"from-bytes", "from_bytes"},
    {"from-path", "from_path"},
    {"new", "new"},
    {"rgba", "rgba"},
    {"size", "size"},};
// All 22 menu commands are default. The two ending in -for-nsapp are listed and granted without
// any condition on the platform.
constexpr std::string_view core_menu_default[] = {"allow-append", "allow-create-default", "allow-get", "allow-insert", "allow-is-checked", "allow-is-enabled", "allow-items", "allow-new", "allow-popup", "allow-prepend", "allow-remove", "allow-remove-at", "allow-set-accelerator", "allow-set-as-app-menu", "allow-set-as-help-menu-for-nsapp", "allow-set-as-window-menu", "allow-set-as-windows-menu-for-nsapp", "allow-set-checked", "allow-set-enabled", "allow-set-icon", "allow-set-text", "allow-text"};
// To add a menu command, put its pair here, its allow- name in the default set if it belongs
// there, and its row in granted. allowed looks at the row alone, so a pair without one stays
// refused.
constexpr PermissionPair core_menu_permissions[] = {
    {"append", "append"},
    {"create-default", "create_default"},
    {"get", "get"},
    {"insert", "insert"},
    {"is-checked", "is_checked"},
    {"is-enabled", "is_enabled"},
    {"items", "items"},
    {"new", "new"},
    {"popup", "popup"},
    {"prepend", "prepend"},
    {"remove", "remove"},
    {"remove-at", "remove_at"},
    {"set-accelerator", "set_accelerator"},
    {"set-as-app-menu", "set_as_app_menu"},
    {"set-as-help-menu-for-nsapp", "set_as_help_menu_for_nsapp"},
    {"set-as-window-menu", "set_as_window_menu"},
    {"set-as-windows-menu-for-nsapp", "set_as_windows_menu_for_nsapp"},
    {"set-checked", "set_checked"},
    {"set-enabled", "set_enabled"},
    {"set-icon", "set_icon"},
    {"set-text", "set_text"},
    {"text", "text"},};
// The eight path commands are all default, and granted carries a row for each.
constexpr std::string_view core_path_default[] = {"allow-basename", "allow-dirname", "allow-extname", "allow-is-absolute", "allow-join", "allow-normalize", "allow-resolve", "allow-resolve-directory"};
// The two strings differ only for is-absolute and resolve-directory. allowed matches the
// underscore form, as in plugin:path|is_absolute; the hyphen form would find no row.
constexpr PermissionPair core_path_permissions[] = {
    {"basename", "basename"},
    {"dirname", "dirname"},
    {"extname", "extname"},
    {"is-absolute", "is_absolute"},
    {"join", "join"},
    {"normalize", "normalize"},
    {"resolve", "resolve"},
    {"resolve-directory", "resolve_directory"},};
constexpr std::string_view core_resources_default[] = {"allow-close"};
// The window table has a close pair too, but only this one has a row in granted:
// plugin:resources|close can pass where plugin:window|close is refused.
constexpr PermissionPair core_resources_permissions[] = {
    {"close", "close"},};
// All twelve tray commands are default. allow-set-icon also appears in the menu set, so such a
// name has a meaning only together with its manifest.
constexpr std::string_view core_tray_default[] = {"allow-get-by-id", "allow-new", "allow-remove-by-id", "allow-set-icon", "allow-set-icon-as-template", "allow-set-icon-with-as-template", "allow-set-menu", "allow-set-show-menu-on-left-click", "allow-set-temp-dir-path", "allow-set-title", "allow-set-tooltip", "allow-set-visible"};
// The three pairs that begin with set-icon are matched as whole names, and each has its own row in
// granted.
constexpr PermissionPair core_tray_permissions[] = {
    {"get-by-id", "get_by_id"},
    {"new", "new"},
    {"remove-by-id", "remove_by_id"},
    {"set-icon", "set_icon"},
    {"set-icon-as-template", "set_icon_as_template"},
    {"set-icon-with-as-template", "set_icon_with_as_template"},
    {"set-menu", "set_menu"},
    {"set-show-menu-on-left-click", "set_show_menu_on_left_click"},
    {"set-temp-dir-path", "set_temp_dir_path"},
    {"set-title", "set_title"},
    {"set-tooltip", "set_tooltip"},
    {"set-visible", "set_visible"},};
// Only four of the eighteen pairs below are default; the set ends at webview-size and leaves out
// the pairs from create-webview on.
constexpr std::string_view core_webview_default[] = {"allow-get-all-webviews", "allow-internal-toggle-devtools", "allow-webview-position", "allow-webview-size"};
// The first four pairs are the default ones, in the same order. The other fourteen have no row in
// granted, so plugin:webview|print is refused even for the window main at the page's own origin.
constexpr PermissionPair core_webview_permissions[] = {
    {"get-all-webviews", "get_all_webviews"},
    {"internal-toggle-devtools", "internal_toggle_devtools"},
    {"webview-position", "webview_position"},
    {"webview-size", "webview_size"},
    {"create-webview", "create_webview"},
    {"create-webview-window", "create_webview_window"},
    {"webview-close", "webview_close"},
    {"set-webview-size", "set_webview_size"},
    {"set-webview-position", "set_webview_position"},
    {"set-webview-focus", "set_webview_focus"},
    {"set-webview-zoom", "set_webview_zoom"},
    {"webview-hide", "webview_hide"},
    {"webview-show", "webview_show"},
    {"print", "print"},
    {"reparent", "reparent"},
    {"clear-all-browsing-data", "clear_all_browsing_data"},
    {"set-webview-background-color", "set_webview_background_color"},
    {"set-webview-auto-resize", "set_webview_auto_resize"},};
// Holds 28 names, each with a row in granted. None of the set- permissions is among them, nor are
// show, hide, close or destroy.
constexpr std::string_view core_window_default[] = {"allow-activity-name", "allow-available-monitors", "allow-current-monitor", "allow-cursor-position", "allow-get-all-windows", "allow-inner-position", "allow-inner-size", "allow-internal-toggle-maximize", "allow-is-always-on-top", "allow-is-closable", "allow-is-decorated", "allow-is-enabled", "allow-is-focused", "allow-is-fullscreen", "allow-is-maximizable", "allow-is-maximized", "allow-is-minimizable", "allow-is-minimized", "allow-is-resizable", "allow-is-visible", "allow-monitor-from-point", "allow-outer-position", "allow-outer-size", "allow-primary-monitor", "allow-scale-factor", "allow-scene-identifier", "allow-theme", "allow-title"};
// The first 28 pairs repeat the default set in its order; from create on, none is default or
// granted. toggle-maximize is one of the latter, so plugin:window|toggle_maximize is refused while
// plugin:window|internal_toggle_maximize can pass.
constexpr PermissionPair core_window_permissions[] = {
    {"activity-name", "activity_name"},
    {"available-monitors", "available_monitors"},
    {"current-monitor", "current_monitor"},
    {"cursor-position", "cursor_position"},
    {"get-all-windows", "get_all_windows"},
    {"inner-position", "inner_position"},
    {"inner-size", "inner_size"},
    {"internal-toggle-maximize", "internal_toggle_maximize"},
    {"is-always-on-top", "is_always_on_top"},
    {"is-closable", "is_closable"},
    {"is-decorated", "is_decorated"},
    {"is-enabled", "is_enabled"},
    {"is-focused", "is_focused"},
    {"is-fullscreen", "is_fullscreen"},
    {"is-maximizable", "is_maximizable"},
    {"is-maximized", "is_maximized"},
    {"is-minimizable", "is_minimizable"},
    {"is-minimized", "is_minimized"},
    {"is-resizable", "is_resizable"},
    {"is-visible", "is_visible"},
    {"monitor-from-point", "monitor_from_point"},
    {"outer-position", "outer_position"},
    {"outer-size", "outer_size"},
    {"primary-monitor", "primary_monitor"},
    {"scale-factor", "scale_factor"},
    {"scene-identifier", "scene_identifier"},
    {"theme", "theme"},
    {"title", "title"},
    {"create", "create"},
    {"center", "center"},
    {"request-user-attention", "request_user_attention"},
    {"set-resizable", "set_resizable"},
    {"set-maximizable", "set_maximizable"},
    {"set-minimizable", "set_minimizable"},
    {"set-closable", "set_closable"},
    {"set-title", "set_title"},
    {"maximize", "maximize"},
    {"unmaximize", "unmaximize"},
    {"minimize", "minimize"},
    {"unminimize", "unminimize"},
    {"show", "show"},
    {"hide", "hide"},
    {"close", "close"},
    {"destroy", "destroy"},
    {"set-decorations", "set_decorations"},
    {"set-shadow", "set_shadow"},
    {"set-effects", "set_effects"},
    {"set-always-on-top", "set_always_on_top"},
    {"set-always-on-bottom", "set_always_on_bottom"},
    {"set-content-protected", "set_content_protected"},
    {"set-size", "set_size"},
    {"set-min-size", "set_min_size"},
    {"set-max-size", "set_max_size"},
    {"set-size-constraints", "set_size_constraints"},
    {"set-position", "set_position"},
    {"set-fullscreen", "set_fullscreen"},
    {"set-simple-fullscreen", "set_simple_fullscreen"},
    {"set-focus", "set_focus"},
    {"set-focusable", "set_focusable"},
    {"set-skip-taskbar", "set_skip_taskbar"},
    {"set-cursor-grab", "set_cursor_grab"},
    {"set-cursor-visible", "set_cursor_visible"},
    {"set-cursor-icon", "set_cursor_icon"},
    {"set-cursor-position", "set_cursor_position"},
    {"set-ignore-cursor-events", "set_ignore_cursor_events"},
    {"start-dragging", "start_dragging"},
    {"start-resize-dragging", "start_resize_dragging"},
    {"set-progress-bar", "set_progress_bar"},
    {"set-badge-count", "set_badge_count"},
    {"set-overlay-icon", "set_overlay_icon"},
    {"set-badge-label", "set_badge_label"},
    {"set-icon", "set_icon"},
    {"set-visible-on-all-workspaces", "set_visible_on_all_workspaces"},
    {"set-title-bar-style", "set_title_bar_style"},
    {"set-theme", "set_theme"},
    {"toggle-maximize", "toggle_maximize"},
    {"set-background-color", "set_background_color"},
    {"set-enabled", "set_enabled"},
    {"set-traffic-light-position", "set_traffic_light_position"},};
// Holds message, open and save, but neither ask nor confirm. granted has no plugin:dialog| row, so
// membership in this set does not make allowed return true.
constexpr std::string_view dialog_default[] = {"allow-message", "allow-open", "allow-save"};
// Here the two strings can differ in more than hyphens: ask, confirm and message are three
// permissions for the one command message. A permission's name therefore can't be derived from its
// command.
constexpr PermissionPair dialog_permissions[] = {
    {"ask", "message"},
    {"confirm", "message"},
    {"message", "message"},
    {"open", "open"},
    {"save", "save"},};
// As with dialog, the set is described but not granted: allowed finds no row for plugin:log|log
// and returns false.
constexpr std::string_view log_default[] = {"allow-log"};
constexpr PermissionPair log_permissions[] = {
    {"log", "log"},};
// Names all seventeen notification commands, in the order of the pairs below; none has a row in
// granted.
constexpr std::string_view notification_default[] = {"allow-notify", "allow-request-permission", "allow-is-permission-granted", "allow-register-action-types", "allow-register-listener", "allow-remove-listener", "allow-cancel", "allow-cancel-all", "allow-get-pending", "allow-get-active", "allow-remove-active", "allow-remove-all-active", "allow-create-channel", "allow-delete-channel", "allow-list-channels", "allow-check-permissions", "allow-show"};
// register-listener and remove-listener occur in the app table as well. The rows in granted are
// for plugin:app| only, and the prefix is part of the comparison, so they do not cover the
// commands here.
constexpr PermissionPair notification_permissions[] = {
    {"notify", "notify"},
    {"request-permission", "request_permission"},
    {"is-permission-granted", "is_permission_granted"},
    {"register-action-types", "register_action_types"},
    {"register-listener", "register_listener"},
    {"remove-listener", "remove_listener"},
    {"cancel", "cancel"},
    {"cancel-all", "cancel_all"},
    {"get-pending", "get_pending"},
    {"get-active", "get_active"},
    {"remove-active", "remove_active"},
    {"remove-all-active", "remove_all_active"},
    {"create-channel", "create_channel"},
    {"delete-channel", "delete_channel"},
    {"list-channels", "list_channels"},
    {"check-permissions", "check_permissions"},
    {"show", "show"},};
constexpr std::string_view updater_default[] = {"allow-check", "allow-download", "allow-install", "allow-download-and-install"};
// download-and-install is a permission of its own: rows for download and install would not cover
// it, as allowed never combines commands.
constexpr PermissionPair updater_permissions[] = {
    {"check", "check"},
    {"download", "download"},
    {"install", "install"},
    {"download-and-install", "download_and_install"},};

// Ties each group name to its default set and its pairs. The names are what core's entries refer
// to: core:path:default is the row core:path plus the word default. Arrays defined above without a
// row here would not be reachable through the tables.
constexpr Manifest manifests[] = {
    {"core", core_default, core_permissions},
    {"core:app", core_app_default, core_app_permissions},
    {"core:event", core_event_default, core_event_permissions},
    {"core:image", core_image_default, core_image_permissions},
    {"core:menu", core_menu_default, core_menu_permissions},
    {"core:path", core_path_default, core_path_permissions},
    {"core:resources", core_resources_default, core_resources_permissions},
    {"core:tray", core_tray_default, core_tray_permissions},
    {"core:webview", core_webview_default, core_webview_permissions},
    {"core:window", core_window_default, core_window_permissions},
    {"dialog", dialog_default, dialog_permissions},
    {"log", log_default, log_permissions},
    {"notification", notification_default, notification_permissions},
    {"updater", updater_default, updater_permissions},};

// Every command of the nine core default sets, granted to the window "main" for the page's own origin.
constexpr Grant main_window{true, "main"};
// Keep the rows sorted by command in byte order: allowed uses a binary search, and a misplaced row
// can be missed and its command refused. The underscore sorts before the lowercase letters, so
// set_as_window_menu precedes set_as_windows_menu_for_nsapp, and a name precedes longer ones that
// begin with it, as emit does emit_to. Keep one row per command as well: the search stops at the
// first of equal rows, so a second one for another window would have no effect.
constexpr GrantedCommand granted[] = {
    {"plugin:app|bundle_type", main_window},
    {"plugin:app|identifier", main_window},
    {"plugin:app|name", main_window},
    {"plugin:app|register_listener", main_window},
    {"plugin:app|remove_listener", main_window},
    {"plugin:app|shell_version", main_window},
    {"plugin:app|supports_multiple_windows", main_window},
    {"plugin:app|version", main_window},
    {"plugin:event|emit", main_window},
    {"plugin:event|emit_to", main_window},
    {"plugin:event|listen", main_window},
    {"plugin:event|unlisten", main_window},
    {"plugin:image|from_bytes", main_window},
    {"plugin:image|from_path", main_window},
    {"plugin:image|new", main_window},
    {"plugin:image|rgba", main_window},
    {"plugin:image|size", main_window},
    {"plugin:menu|append", main_window},
    {"plugin:menu|create_default", main_window},
    {"plugin:menu|get", main_window},
    {"plugin:menu|insert", main_window},
    {"plugin:menu|is_checked", main_window},
    {"plugin:menu|is_enabled", main_window},
    {"plugin:menu|items", main_window},
    {"plugin:menu|new", main_window},
    {"plugin:menu|popup", main_window},
    {"plugin:menu|prepend", main_window},
    {"plugin:menu|remove", main_window},
    {"plugin:menu|remove_at", main_window},
    {"plugin:menu|set_accelerator", main_window},
    {"plugin:menu|set_as_app_menu", main_window},
    {"plugin:menu|set_as_help_menu_for_nsapp", main_window},
    {"plugin:menu|set_as_window_menu", main_window},
    {"plugin:menu|set_as_windows_menu_for_nsapp", main_window},
    {"plugin:menu|set_checked", main_window},
    {"plugin:menu|set_enabled", main_window},
    {"plugin:menu|set_icon", main_window},
    {"plugin:menu|set_text", main_window},
    {"plugin:menu|text", main_window},
    {"plugin:path|basename", main_window},
    {"plugin:path|dirname", main_window},
    {"plugin:path|extname", main_window},
    {"plugin:path|is_absolute", main_window},
    {"plugin:path|join", main_window},
    {"plugin:path|normalize", main_window},
    {"plugin:path|resolve", main_window},
    {"plugin:path|resolve_directory", main_window},
    {"plugin:resources|close", main_window},
    {"plugin:tray|get_by_id", main_window},
    {"plugin:tray|new", main_window},
    {"plugin:tray|remove_by_id", main_window},
    {"plugin:tray|set_icon", main_window},
    {"plugin:tray|set_icon_as_template", main_window},
    {"plugin:tray|set_icon_with_as_template", main_window},
    {"plugin:tray|set_menu", main_window},
    {"plugin:tray|set_show_menu_on_left_click", main_window},
    {"plugin:tray|set_temp_dir_path", main_window},
    {"plugin:tray|set_title", main_window},
    {"plugin:tray|set_tooltip", main_window},
    {"plugin:tray|set_visible", main_window},
    {"plugin:webview|get_all_webviews", main_window},
    {"plugin:webview|internal_toggle_devtools", main_window},
    {"plugin:webview|webview_position", main_window},
    {"plugin:webview|webview_size", main_window},
    {"plugin:window|activity_name", main_window},
    {"plugin:window|available_monitors", main_window},
    {"plugin:window|current_monitor", main_window},
    {"plugin:window|cursor_position", main_window},
    {"plugin:window|get_all_windows", main_window},
    {"plugin:window|inner_position", main_window},
    {"plugin:window|inner_size", main_window},
    {"plugin:window|internal_toggle_maximize", main_window},
    {"plugin:window|is_always_on_top", main_window},
    {"plugin:window|is_closable", main_window},
    {"plugin:window|is_decorated", main_window},
    {"plugin:window|is_enabled", main_window},
    {"plugin:window|is_focused", main_window},
    {"plugin:window|is_fullscreen", main_window},
    {"plugin:window|is_maximizable", main_window},
    {"plugin:window|is_maximized", main_window},
    {"plugin:window|is_minimizable", main_window},
    {"plugin:window|is_minimized", main_window},
    {"plugin:window|is_resizable", main_window},
    {"plugin:window|is_visible", main_window},
    {"plugin:window|monitor_from_point", main_window},
    {"plugin:window|outer_position", main_window},
    {"plugin:window|outer_size", main_window},
    {"plugin:window|primary_monitor", main_window},
    {"plugin:window|scale_factor", main_window},
    {"plugin:window|scene_identifier", main_window},
    {"plugin:window|theme", main_window},
    {"plugin:window|title", main_window},};

// The last list is empty: no command is denied outright, and a refusal comes from a missing row in
// granted or from a grant that does not fit the caller.
constexpr PermissionTables tables{manifests, granted, {}};

}  // namespace

// The tables are constants with static storage, so the reference stays valid for the whole run and
// make_context can keep its address without owning anything.
const PermissionTables& permission_tables() { return tables; }

// Decides whether a window may run a command, refusing whatever has no row. The parameter hides
// the constant of the same name, so the answer depends on the tables passed in. With this build's
// tables, plugin:app|version is true for "main" at the page's own origin, and false for another
// label or a foreign origin.
bool allowed(const PermissionTables& tables, std::string_view command, std::string_view window_label,
             bool from_own_origin) {
  // Denial comes first and wins: a command in both lists is refused for every window and origin.
  // This list is scanned from end to end, so it needs no order, unlike granted.
  if (std::find(tables.denied.begin(), tables.denied.end(), command) != tables.denied.end()) return false;
  // Yields the first row whose command is not less than the one asked for, after about seven
  // comparisons for the 92 rows here.
  auto found = std::lower_bound(tables.granted.begin(), tables.granted.end(), command,
                                [](const GrantedCommand& entry, std::string_view name) { return entry.command < name; });
  // The search gives a position, not a match: plugin:window|show lands on the next row,
  // plugin:window|theme, and is refused by the comparison. plugin:window|unmaximize sorts after
  // the last row and gives end, which must be tested first because it can't be dereferenced.
  if (found == tables.granted.end() || found->command != command) return false;
  const Grant& grant = found->grant;
  // Both parts must hold. With local_only true, a foreign origin is refused before the label is
  // looked at; with it false, either origin will do, but the label must still match exactly.
  return (!grant.local_only || from_own_origin) && grant.window == window_label;
}

}  // namespace context
