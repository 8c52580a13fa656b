// Temporary files that a crash between the steps of an atomic write or a blob import left in the
// library folder, which the cloud drive would otherwise upload to every computer for good.
#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>

namespace library {

class LibraryState;

// True for the names the program gives its own temporary files: "~", a name, ".", a process id,
// "-", a counter and ".tmp".
bool is_own_temporary_name(std::string_view name);

// Removes the program's own temporary files last changed more than 24 hours before `now` from the
// root, blobs/ and the record folders of the library at `root`. Nothing else is touched, and no
// link is followed.
void remove_leftovers(const std::filesystem::path& root, std::chrono::system_clock::time_point now);
// The same for the chosen library folder, if any; run whenever a library is opened.
void remove_leftovers(LibraryState& state);

}  // namespace library
