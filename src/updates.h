// The self-updater's commands.
#pragma once

namespace updates {

// Whether this build can update itself: always true.
inline bool updates_enabled() { return true; }

}  // namespace updates
