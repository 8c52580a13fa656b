// This computer's camera shared with the user's own devices on the local network: the page sends
// its camera's pictures here, and an HTTP server on this computer's own addresses serves the latest
// one, or a stream of them, to requests holding the share key.
#pragma once

#include "json.h"
#include "lib/call.h"
#include "result.h"

namespace camera_share {

// Starts the share, or answers the running one: ShareInfo {port, addresses}.
Result<json> camera_share_start();
// Ends the share: its listeners and connections closed, its picture dropped.
Status camera_share_stop();
// Ends any share and keeps a new share key, so the addresses given before stop working.
Status camera_share_new_key();
// Takes the raw body (a JPEG) as the shared picture.
Status camera_share_frame(const lib::RawRequest& request);

}  // namespace camera_share
