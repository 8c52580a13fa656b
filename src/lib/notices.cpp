/*
 * Shortens a notice's title and body before the shell shows them, and puts a fixed lead before the
 * shell's error text when that fails.
 */
#include "lib/notices.h"

#include "text.h"

namespace lib {

Status notice_show(shell::App& app, const std::string& title, const std::string& body) {
  auto shown = app.show_notice(text::take_chars(title, 80), text::take_chars(body, 300));
  if (!shown) return fail("The notification could not be shown: " + shown.error());
  return done();
}

}  // namespace lib
