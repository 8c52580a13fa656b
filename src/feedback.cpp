/*
 * Sends a user's message to the feedback service as JSON and saves diagnostics reports to a file
 * the user picks. The service's address and key come from the build settings unless a replacement
 * has been set, and each send takes its own copy of them. Sending and saving share no state.
 */
#include "feedback.h"

#include <mutex>
#include <optional>

#include "build_settings.h"
#include "edition.h"
#include "http.h"
#include "library/files.h"
#include "log.h"
#include "text.h"
#include "tools/save_targets.h"

namespace feedback {
namespace {

constexpr std::chrono::seconds send_limit{20};

// Guards replaced_service, which both the setter and each send touch.
std::mutex service_mutex;
std::optional<Service> replaced_service;

// Returns a copy, so the lock is released before the network request starts and a replacement made
// meanwhile does not alter a request under way.
Service service() {
  std::lock_guard guard(service_mutex);
  if (replaced_service) return *replaced_service;
  return {std::string(build_settings::feedback_url), std::string(build_settings::feedback_key)};
}

}  // namespace

void replace_service(Service replacement) {
  std::lock_guard guard(service_mutex);
  replaced_service = std::move(replacement);
}

json app_facts(shell::App& app) {
  return json{{"version", app.context().version},
              {"os", edition::operating_system},
              {"arch", edition::architecture},
              {"webview", app.webview_version()}};
}

std::string feedback_body(const std::string& message, const std::string& reply_to, const std::string& app) {
  json body{{"app", app}, {"message", text::trim_white_space(message)}, {"replyTo", text::trim_white_space(reply_to)}};
  // The replace handler puts a replacement character where text is not valid UTF-8; the default
  // handler would throw.
  return body.dump(-1, ' ', false, json::error_handler_t::replace);
}

Result<long> feedback_send(const std::string& message, const std::string& reply_to, const std::string& app) {
  std::string body = feedback_body(message, reply_to, app);
  // The limit applies to the encoded JSON, so field names, escapes and the app text count as well
  // as the message.
  if (body.size() > body_limit) return fail(message_too_long);
  Service to = service();
  if (to.address.empty()) return fail(edition::no_feedback_address);
  http::Request request{.method = "POST",
                        .url = to.address,
                        .headers = {{"x-corvantile-client", to.client_key}, {"content-type", "application/json"}},
                        .body = body,
                        .limits = {.whole = send_limit}};
  auto sent = http::send(request);
  if (!sent) {
    logs::target("feedback")->warn("feedback not sent: {}", sent.error());
    return fail(service_unreachable);
  }
  // Any status counts as success here, even 500; the caller must judge the number. Only a request
  // that got no response fails.
  return sent->status;
}

Result<json> diagnostics_save(shell::App& app, const std::string& text, const std::string& suggested) {
  return save_report(app, text, suggested, platform::disk());
}

Result<json> save_report(shell::App& app, const std::string& text, const std::string& suggested,
                         const platform::WriteSteps& steps) {
  auto chosen =
      app.dialogs().save_file({"Save the diagnostics report", tools::safe_file_name(suggested, "txt"), {{"Text", {"txt"}}}});
  // No chosen path is answered with a JSON null as a success, so callers must tell null from a
  // file name.
  if (!chosen) return json(nullptr);
  std::filesystem::path target = tools::ensure_extension(*chosen, "txt");
  // A view of the caller's text, not a copy; it stays valid because text outlives the write.
  auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  if (auto written = library::write_atomic(target, bytes, steps); !written)
    return fail("The report could not be saved: " + written.error());
  return json(text::shown_file_name(target));
}

}  // namespace feedback
