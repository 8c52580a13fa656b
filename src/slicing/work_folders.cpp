#include "slicing/work_folders.h"

#include <system_error>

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
  std::error_code error;
  fs::directory_iterator it(folder, error);
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    std::error_code entry_error;
    auto status = it->symlink_status(entry_error);
    if (!entry_error && (fs::is_regular_file(status) || fs::is_symlink(status)))
      fs::remove(it->path(), entry_error);
  }
}

}  // namespace slicing
