#include "feedback.h"

#include "edition.h"

namespace feedback {

json app_facts(shell::App& app) {
  return json{{"version", app.context().version},
              {"os", edition::operating_system},
#if defined(__x86_64__)
              {"arch", "x86_64"},
#elif defined(__aarch64__)
              {"arch", "aarch64"},
#else
              {"arch", "unknown"},
#endif
              {"webview", app.webview_version()}};
}

}  // namespace feedback
