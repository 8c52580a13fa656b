/*
 * Sends one notification to the desktop's notification service and turns the outcome into a
 * Status. The body is escaped only after the server's capabilities have been asked for, since a
 * server that does not read markup would show the escapes as text.
 */
#include "shell/notices.h"

#include <libnotify/notify.h>

#include <memory>
#include <mutex>

namespace shell {
namespace {

bool server_reads_markup() {
  GList* capabilities = notify_get_server_caps();
  bool markup = false;
  for (GList* item = capabilities; item; item = item->next)
    if (std::string_view(static_cast<const char*>(item->data)) == "body-markup") markup = true;
  g_list_free_full(capabilities, g_free);
  return markup;
}

}  // namespace

Status show_desktop_notice(const std::string& app_name, const std::string& title,
                           const std::string& body) {
  static std::once_flag initialized;
  // Runs once in the process, so the name given by the first call is the one registered; a later
  // call's name has no effect.
  std::call_once(initialized, [&] { notify_init(app_name.c_str()); });
  std::string shown_body = body;
  if (server_reads_markup()) {
    std::unique_ptr<char, decltype(&g_free)> escaped(
        g_markup_escape_text(body.c_str(), static_cast<gssize>(body.size())), &g_free);
    shown_body = escaped.get();
  }
  std::unique_ptr<NotifyNotification, decltype(&g_object_unref)> notice(
      notify_notification_new(title.c_str(), shown_body.c_str(), nullptr), &g_object_unref);
  GError* error = nullptr;
  if (notify_notification_show(notice.get(), &error)) return done();
  // The error is owned here once the call has failed, so its message is copied before it is freed.
  std::string text = error ? error->message : "the notification service did not answer";
  if (error) g_error_free(error);
  return fail(text);
}

}  // namespace shell
