// The command table: every command the page can call, with its argument readers in reading order.
#include "bambu.h"
#include "camera.h"
#include "camera_share.h"
#include "discovery.h"
#include "feedback.h"
#include "handoff.h"
#include "library.h"
#include "library/batch_write.h"
#include "library/blobs.h"
#include "library/files.h"
#include "links.h"
#include "lib/notices.h"
#include "lib/router.h"
#include "lib/tray.h"
#include "printers.h"
#include "shell/page_font.h"
#include "slicing/commands.h"
#include "tools/backups.h"
#include "tools/exports.h"
#include "tools/pack_listing.h"
#include "tools/shared_files.h"
#include "tools/slicers.h"
#include "updates.h"
#include "watch.h"

namespace lib {
namespace {

using namespace args;

// The readers of a row must stand in the order of the body's parameters, because their values are
// passed by position. A wrong count or an unconvertible type stops compilation, but two swapped
// Text readers still compile and exchange their values. Keys are the names the page sends, such as
// "replyTo", and are matched apart from the C++ parameter names. Raw rows take the whole call,
// since a reader with a key fails on a raw-bytes body. Names must be unique: the search runs from
// the top and stops at the first match, so a second row of the same name would never run.
constexpr Command table[] = {
    command<feedback::app_facts, App>("app_facts", Runs::sync),
    command<tools::archive_list, App, GrantedFiles, Text<"source">>("archive_list", Runs::async, true),
    command<tools::backup_export, App, State, Text<"manifest">, BackupModels<"models">, BackupSlicedList<"sliced">, Text<"suggested">>("backup_export", Runs::async, true),
    command<tools::backup_open, GrantedFiles, Text<"source">>("backup_open", Runs::async, true),
    command<tools::backup_pick, App, GrantedFiles>("backup_pick", Runs::async, true),
    command<bambu::bambu_command, Text<"id">, Text<"url">, Text<"serial">, Text<"command">>("bambu_command", Runs::async_pool),
    command<bambu::bambu_report, Text<"id">, Text<"url">, Text<"serial">>("bambu_report", Runs::async_pool),
    command<bambu::bambu_upload, App, Raw>("bambu_upload", Runs::async_pool),
    command<camera::camera_address_save, Text<"id">, Text<"address">>("camera_address_save", Runs::sync),
    command<camera::camera_address_state, Text<"id">>("camera_address_state", Runs::sync),
    command<camera::camera_frame, Text<"id">, Text<"url">, OptionalText<"streamPath">>("camera_frame", Runs::async, true),
    command<camera_share::camera_share_frame, Raw>("camera_share_frame", Runs::sync),
    command<camera_share::camera_share_new_key>("camera_share_new_key", Runs::sync),
    command<camera_share::camera_share_start>("camera_share_start", Runs::sync),
    command<camera_share::camera_share_stop>("camera_share_stop", Runs::sync),
    command<library::computer_name>("computer_name", Runs::sync),
    command<tools::csv_export, App, Text<"text">, Text<"suggested">>("csv_export", Runs::async, true),
    command<feedback::diagnostics_save, App, Text<"text">, Text<"suggested">>("diagnostics_save", Runs::async, true),
    command<feedback::feedback_send, Text<"message">, Text<"replyTo">, Text<"app">>("feedback_send", Runs::async_pool),
    command<watch::folders_watch, App, State, Watch>("folders_watch", Runs::in_order),
    command<shell::page_font_family, App, Texts<"families">>("font_family", Runs::async),
    command<handoff::handoff_pending, Handoffs>("handoff_pending", Runs::sync),
    command<handoff::handoff_skip, App, Handoffs, Text<"token">>("handoff_skip", Runs::sync),
    command<handoff::handoff_take, App, State, Handoffs, Text<"token">>("handoff_take", Runs::async, true),
    command<tools::image_export, App, Raw>("image_export", Runs::async, true),
    command<library::library_choose, App, State>("library_choose", Runs::async, true),
    command<library::library_forget, App, State>("library_forget", Runs::in_order),
    command<library::library_info, State>("library_info", Runs::in_order),
    command<library::library_list, State, Text<"dir">>("library_list", Runs::in_order),
    command<library::library_read_bytes, State, Text<"path">>("library_read_bytes", Runs::async, true),
    command<library::library_read_text, State, Text<"path">>("library_read_text", Runs::in_order),
    command<library::library_read_texts, State, Text<"dir">>("library_read_texts", Runs::async, true),
    command<library::library_remove, State, Text<"path">>("library_remove", Runs::in_order),
    command<library::library_set_device, App, State, Text<"deviceId">>("library_set_device", Runs::in_order),
    command<library::library_text_pack, State, Text<"dir">>("library_text_pack", Runs::async, true),
    command<library::library_use_default, App, State>("library_use_default", Runs::in_order),
    command<library::library_use_picked, App, State>("library_use_picked", Runs::in_order),
    command<library::library_write_bytes, State, Raw>("library_write_bytes", Runs::async, true),
    command<library::library_write_text, State, Text<"path">, Text<"text">, OptionalFlag<"exclusive">, OptionalExpected<"expect">>("library_write_text", Runs::in_order),
    command<library::library_write_texts, State, TextWrites<"files">>("library_write_texts", Runs::in_order),
    command<links::link_adopt_picked, App, State, Text<"id">>("link_adopt_picked", Runs::in_order),
    command<links::link_choose, App, State, Text<"id">>("link_choose", Runs::async, true),
    command<links::link_forget, App, State, Text<"id">>("link_forget", Runs::in_order),
    command<links::link_import, State, Text<"id">, Text<"path">>("link_import", Runs::async, true),
    command<links::link_move_place, App, State, Text<"from">, Text<"to">>("link_move_place", Runs::in_order),
    command<links::link_read_bytes, State, Text<"id">, Text<"path">, OptionalFlag<"download">>("link_read_bytes", Runs::async, true),
    command<links::link_scan, State, Text<"id">>("link_scan", Runs::async, true),
    command<links::links_places, State>("links_places", Runs::in_order),
    command<tools::model_export, App, State, Model<"model">>("model_export", Runs::async, true),
    command<tools::model_import, State, GrantedFiles, Text<"source">, OptionalIndex<"entry">>("model_import", Runs::async, true),
    command<tools::model_open, App, State, Model<"model">, OptionalText<"slicer">, OptionalText<"itemId">>("model_open", Runs::async, true),
    command<tools::model_reveal, State, Model<"model">>("model_reveal", Runs::async, true),
    command<library::models_at_startup, GrantedFiles>("models_at_startup", Runs::async),
    command<tools::models_export_zip, App, State, Models<"entries">, Text<"suggested">>("models_export_zip", Runs::async, true),
    command<library::models_pick, App, GrantedFiles>("models_pick", Runs::async, true),
    command<tools::models_pick_folder, App, GrantedFiles>("models_pick_folder", Runs::async, true),
    command<notice_show, App, Text<"title">, Text<"body">>("notice_show", Runs::sync),
    command<printers::printer_key_forget, Text<"id">>("printer_key_forget", Runs::sync),
    command<printers::printer_key_save, Text<"id">, Text<"url">, Text<"apiType">, Text<"key">>("printer_key_save", Runs::sync),
    command<printers::printer_key_state, Text<"id">, Text<"url">>("printer_key_state", Runs::sync),
    command<printers::printer_request, Text<"id">, Text<"url">, Text<"method">, Text<"path">, Pairs<"headers">, OptionalText<"body">, UnsignedCount<"timeoutMs">>("printer_request", Runs::async_pool),
    command<printers::printer_send_bytes, Raw>("printer_send_bytes", Runs::async_pool),
    command<printers::printer_snapshot, Text<"id">, Text<"url">, Text<"path">>("printer_snapshot", Runs::async_pool),
    command<discovery::printers_find>("printers_find", Runs::async_pool),
    command<tools::share_export, App, Text<"text">, Text<"suggested">, Text<"kind">>("share_export", Runs::async, true),
    command<tools::share_pick, App, GrantedFiles>("share_pick", Runs::async, true),
    command<tools::share_read, GrantedFiles, Text<"source">>("share_read", Runs::async, true),
    command<tools::site_search, Text<"site">, Text<"words">>("site_search", Runs::sync),
    command<slicing::slice_model, App, State, Model<"model">>("slice_model", Runs::async_pool),
    command<tools::slicers_installed>("slicers_installed", Runs::async),
    command<slicing::slicing_available>("slicing_available", Runs::async),
    command<tray_printers, App, Texts<"lines">>("tray_printers", Runs::sync),
    command<updates::update_check, App>("update_check", Runs::async, true),
    command<updates::update_install, App>("update_install", Runs::async, true),
    command<updates::updates_enabled>("updates_enabled", Runs::sync),
};

}  // namespace

// The table has static storage, so the span and pointers to its rows stay valid for the whole run;
// queued tasks keep such a pointer until they execute. The choice of Runs sets what a call may
// rely on. Rows marked in_order share one lane, so a library_list sent after a library_write_text
// runs after that write. library_read_bytes is async and has no such order against the lane. With
// async, a final true sends the task to the blocking pool, as async_pool does; without it, as for
// font_family, the task takes a worker thread and should stay short.
std::span<const Command> command_table() { return table; }

}  // namespace lib
