// Watching the library folder and linked folders for changes.
#pragma once

namespace watch {

// The live folder watchers, behind a lock.
struct WatchState {};

}  // namespace watch
