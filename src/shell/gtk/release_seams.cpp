/*
 * Gives the seams their inert answers: questions get false or none, and the calls that would set
 * something up do nothing. make_dialogs() is the exception, as it makes the real GTK dialogs.
 */
#include "shell/gtk/dialogs.h"
#include "shell/gtk/test_seams.h"

namespace shell::gtk {

void apply_test_settings(context::AppContext&) {}
bool automation_requested() { return false; }
void allow_automation(WebKitWebContext*, WebKitWebView*) {}
bool console_to_stdout() { return false; }
bool mock_cameras() { return false; }
// None leaves the program's own choice in force.
std::optional<WebKitHardwareAccelerationPolicy> test_acceleration_policy() { return std::nullopt; }
std::unique_ptr<Dialogs> make_dialogs(GtkWindow* parent) { return std::make_unique<GtkDialogs>(parent); }
std::optional<context::ServedFile> test_page_file(std::string_view) { return std::nullopt; }
bool foreign_page_allowed(std::string_view) { return false; }
void add_drop_seam(WebKitUserContentManager*, const std::function<void(const std::string&)>&) {}
void add_print_seam(WebKitUserContentManager*, WebKitWebView*) {}
std::string print_seam_script() { return ""; }
// False says the command was not taken, and `respond` stays unused.
bool answer_test_command(const lib::CommandCall&, const lib::Responder&) { return false; }

}  // namespace shell::gtk
