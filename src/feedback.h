// Talking to the developer: facts about the running program for the feedback line and the
// diagnostics report, the message sent to the feedback service, and the report saved as a file.
#pragma once

#include <string>

#include "json.h"
#include "platform/beneath.h"
#include "result.h"
#include "shell/app.h"

namespace feedback {

inline constexpr char message_too_long[] = "The message is too long. Shorten it and try again.";
inline constexpr char service_unreachable[] =
    "Corvantile could not reach the feedback service. Check your connection; your text is still here.";
inline constexpr std::size_t body_limit = 20'000;  // bytes

// The feedback service: its https address and the client key that names the program to it.
struct Service {
  std::string address;
  std::string client_key;
};
// For test executables: messages go to `service` instead of the build's.
void replace_service(Service service);

// AppFacts: version, os, arch, webview.
json app_facts(shell::App& app);

// The compact JSON body {"app","message","replyTo"}, the message and the reply address without
// white space at either end.
std::string feedback_body(const std::string& message, const std::string& reply_to, const std::string& app);

// Posts the body to the service and answers the status of its answer, whatever it is; fails
// without sending when the body passes 20,000 bytes, and when no answer came within 20 seconds.
Result<long> feedback_send(const std::string& message, const std::string& reply_to, const std::string& app);

// Saves the report where the user chooses: the file's name, or null when the dialog is cancelled.
Result<json> diagnostics_save(shell::App& app, const std::string& text, const std::string& suggested);
// The same through `steps`.
Result<json> save_report(shell::App& app, const std::string& text, const std::string& suggested,
                         const platform::WriteSteps& steps);

}  // namespace feedback
