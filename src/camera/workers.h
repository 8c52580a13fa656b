// One picture-fetching worker thread per camera address, started by the first ask for it and
// ended 10 seconds after the last one, keeping only the latest whole picture.
#pragma once

#include <chrono>
#include <string>

#include "result.h"

namespace camera {

// How long a worker goes on once nobody asks for its pictures.
inline constexpr std::chrono::seconds idle_end{10};

// The latest picture of `source` (an address), waiting up to `newer_within` for one newer than the
// last answered; fails at once with "waiting" before the first, or with the worker's last failure.
Result<Bytes> latest_picture(const std::string& source, std::chrono::milliseconds newer_within = std::chrono::milliseconds(1000));

}  // namespace camera
