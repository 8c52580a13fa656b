// What only a test build of the program has: automation by WebDriver, scripted file dialogs and
// cloud placeholders (made with the dialogs), the page's console on standard output, test pages
// under the page's origin, one foreign origin the view may show, file drops posted by the page,
// test-only commands, a chosen way of drawing and printing to a file. A release build answers "no"
// to all of them.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "context/context.h"
#include "context/page_files.h"
#include "lib/call.h"
#include "shell/app.h"

namespace shell::gtk {

// The update feed and key, the feedback address and the certificate authority a test names.
void apply_test_settings(context::AppContext& context);
bool automation_requested();
void allow_automation(WebKitWebContext* context, WebKitWebView* view);
bool console_to_stdout();
// WebKit's mock camera in place of the computer's own (a test build under Xvfb has none).
bool mock_cameras();
// The hardware-acceleration policy a test chose in place of the program's choice.
std::optional<WebKitHardwareAccelerationPolicy> test_acceleration_policy();
std::unique_ptr<Dialogs> make_dialogs(GtkWindow* parent);
// A file of the test pages folder for a page path under "/test/".
std::optional<context::ServedFile> test_page_file(std::string_view path);
// Whether the view may navigate to `uri` although it is not the program's own page.
bool foreign_page_allowed(std::string_view uri);
// Lets the page post a text/uri-list as a finished file drop ("corvantileTestDrop").
void add_drop_seam(WebKitUserContentManager* content,
                   const std::function<void(const std::string& uri_list)>& take);
// With CORVANTILE_TEST_PRINT_PDF set, the page's window.print() prints `view` to that file, with no
// dialog: the seam takes the page's calls, and its script (added to each load's) makes them.
void add_print_seam(WebKitUserContentManager* content, WebKitWebView* view);
std::string print_seam_script();
// Answers `call` when it names a test-only command; false for every other name.
bool answer_test_command(const lib::CommandCall& call, const lib::Responder& respond);

}  // namespace shell::gtk
