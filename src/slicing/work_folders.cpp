/*
 * Sweeps two folders under the cache directory, or does nothing when there is none.
 */
#include "slicing/work_folders.h"

#include "tools/temp_folders.h"

namespace slicing {

void clean_work_folders(const shell::Paths& paths) {
  auto cache = paths.cache_dir();
  if (!cache) return;
  for (const char* name : {"Slicing", "Sending"}) tools::remove_abandoned(*cache / name);
}

}  // namespace slicing
