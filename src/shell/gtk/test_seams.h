// What only a test build of the program has: automation by WebDriver, scripted file dialogs and
// the page's console on standard output. A release build answers "no" to all of them.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>

#include "shell/app.h"

namespace shell::gtk {

bool automation_requested();
void allow_automation(WebKitWebContext* context, WebKitWebView* view);
bool console_to_stdout();
std::unique_ptr<Dialogs> make_dialogs(GtkWindow* parent);

}  // namespace shell::gtk
