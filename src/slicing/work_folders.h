// The slicing run's and the printer send's temporary folders, "Slicing" and "Sending".
#pragma once

#include <filesystem>

#include "shell/paths.h"

namespace slicing {

// Deletes the files (and links, never followed) lying directly in "Slicing" and "Sending";
// folders inside them stay. Errors are ignored.
void clean_work_folders(const shell::Paths& paths);

// Deletes the files and links lying directly in `folder`. Errors are ignored.
void delete_files_in(const std::filesystem::path& folder);

}  // namespace slicing
