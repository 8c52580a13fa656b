// The walk of a handed-over file or folder: the files in it that the library takes.
#pragma once

#include <filesystem>
#include <vector>

namespace library {

// Appends to `found`, depth first in byte order of names, the files under `path` that the library
// takes: model files and ZIP, 7z and RAR packs at any depth; backups and shared files only when
// handed over themselves (depth 0). Links and names that begin with "." below `path` are passed
// over; folders are opened down to depth 11. Nothing here fails: what cannot be read is left out.
void collect_model_files(const std::filesystem::path& path, int depth, std::vector<std::filesystem::path>& found);

}  // namespace library
