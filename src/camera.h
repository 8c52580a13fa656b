// Printer cameras: a network camera whose address this computer's keyring keeps for a printer, or
// the printer's own stream, read by one worker per address that keeps only its latest picture.
// HTTP snapshots and MJPEG streams only, reached directly (no proxy, no redirect) with the
// certificate first seen at the camera's address pinned.
#pragma once

#include <optional>
#include <string>

#include "result.h"

namespace camera {

// Keeps `address` as the camera of the printer `id`, or removes it when it is empty. Only
// http:// and https:// addresses are taken.
Status camera_address_save(const std::string& id, const std::string& address);
// Whether a camera address is saved for the printer.
Result<bool> camera_address_state(const std::string& id);
// The latest picture of the printer's camera: the saved address, else `url` with `stream_path`
// when that is usable. Fails with "none" (no source), "waiting" (no picture yet) or the worker's
// last failure.
Result<Bytes> camera_frame(const std::string& id, const std::string& url, const std::optional<std::string>& stream_path);

}  // namespace camera
