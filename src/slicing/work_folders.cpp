#include "slicing/work_folders.h"

#include <system_error>

#include "tools/listing_steps.h"
#include "tools/temp_folders.h"

namespace fs = std::filesystem;

namespace slicing {

void clean_work_folders(const shell::Paths& paths) {
  auto cache = paths.cache_dir();
  if (!cache) return;
  for (const char* name : {"Slicing", "Sending"}) delete_files_in(*cache / name);
}

void delete_files_in(const fs::path& folder) {
  if (!tools::is_real_folder(folder)) return;
  for (const auto& entry : tools::list_folder(folder)) {
    std::error_code error;
    auto status = entry.symlink_status(error);
    if (!error && (fs::is_regular_file(status) || fs::is_symlink(status)))
      fs::remove(entry.path(), error);
  }
}

}  // namespace slicing
