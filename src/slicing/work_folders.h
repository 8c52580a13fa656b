// The slicing run's and the printer send's temporary folders, "Slicing" and "Sending".
#pragma once

#include <filesystem>

#include "shell/paths.h"

namespace slicing {

// Clears "Slicing" and "Sending" of what no running copy uses: the files and links lying directly
// in them, and the folders of copies that no longer run. Errors are ignored.
void clean_work_folders(const shell::Paths& paths);

}  // namespace slicing
