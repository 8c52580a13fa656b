// Showing a file in the user's file manager over the session bus (org.freedesktop.FileManager1).
#pragma once

#include <filesystem>
#include <string>

#include "result.h"

namespace platform {

// The file URI of a path, made from its bytes: every byte that is not plain in a URI is escaped,
// so a name with quotes, a newline or bytes that are not UTF-8 names the real file.
std::string file_uri(const std::filesystem::path& path);

// Asks the file manager to show the file selected, waiting at most 5 seconds for its answer. Fails
// when there is no session bus (none is ever started for this), nobody owns the file manager's
// name, or it answers an error or nothing in time.
Status show_in_file_manager(const std::filesystem::path& file);

}  // namespace platform
