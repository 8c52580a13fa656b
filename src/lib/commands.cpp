// The command table: every command the page can call, with its argument readers in reading order.
#include "feedback.h"
#include "lib/notices.h"
#include "lib/router.h"
#include "lib/tray.h"
#include "updates.h"

namespace lib {
namespace {

using namespace args;

constexpr Command table[] = {
    command<feedback::app_facts, App>("app_facts", Runs::sync),
    command<notice_show, App, Text<"title">, Text<"body">>("notice_show", Runs::sync),
    command<tray_printers, App, Texts<"lines">>("tray_printers", Runs::sync),
    command<updates::updates_enabled>("updates_enabled", Runs::sync),
};

}  // namespace

std::span<const Command> command_table() { return table; }

}  // namespace lib
