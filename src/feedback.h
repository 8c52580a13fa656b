// Facts about the running program, for the diagnostics report and feedback.
#pragma once

#include "json.h"
#include "shell/app.h"

namespace feedback {

// AppFacts: version, os, arch, webview.
json app_facts(shell::App& app);

}  // namespace feedback
