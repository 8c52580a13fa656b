// Printers in LAN mode, reached by their own protocols: an MQTT session over TLS on port 8883 for
// each printer (its reports kept, the page's commands published) and file uploads by FTPS on port
// 990. The access code is the printer's key saved with the type "bambu", and goes only to the
// address it was saved for, after the printer showed the certificate pinned for it.
#pragma once

#include <string>

#include "lib/call.h"
#include "shell/app.h"
#include "result.h"

namespace bambu {

// The printer's latest report, all its reports merged, as JSON text; fails with "waiting" before
// the first, or with the sentence of the last attempt's failure.
Result<std::string> bambu_report(const std::string& id, const std::string& url, const std::string& serial);
// Publishes `command`, a JSON object, to the printer once its session is connected.
Status bambu_command(const std::string& id, const std::string& url, const std::string& serial,
                     const std::string& command);
// Stores the raw body's bytes on the printer under the plain name of x-file-name.
Status bambu_upload(shell::App& app, const lib::RawRequest& request);

// Ends the sessions of the printer `id`: its key changed.
void end_sessions_of(const std::string& id);

}  // namespace bambu
