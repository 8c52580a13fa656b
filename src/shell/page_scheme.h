// The answer to a request of the page's own origin.
#pragma once

#include "context/context.h"
#include "context/page_files.h"
#include "shell/scheme.h"

namespace shell {

// The file with its content type; an HTML file also gets the policy header, whose script-src
// carries the hashes of the page's scripts and whose connect-src names this run's raw-answer
// server (when it has one).
SchemeResponse page_response(const context::AppContext& context, context::ServedFile file,
                             std::string_view raw_answer_origin);

}  // namespace shell
