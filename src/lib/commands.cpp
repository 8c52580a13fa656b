// The command table: every command the page can call, with its argument readers in reading order.
#include "feedback.h"
#include "lib/router.h"
#include "updates.h"

namespace lib {
namespace {

using namespace args;

constexpr Command table[] = {
    command<feedback::app_facts, App>("app_facts", Runs::sync),
    command<updates::updates_enabled>("updates_enabled", Runs::sync),
};

}  // namespace

std::span<const Command> command_table() { return table; }

}  // namespace lib
