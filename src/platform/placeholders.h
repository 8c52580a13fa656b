// Cloud placeholders: files that a cloud drive lists while their contents are not on this computer.
// Linux cloud drives make none, so the program's answer is always no; test executables put a
// stand-in here (platform/scripted_placeholders.h).
#pragma once

#include <filesystem>

namespace platform {

// True when `file` is a placeholder whose contents would have to be downloaded to be read.
bool is_online_only(const std::filesystem::path& file);

using PlaceholderTest = bool (*)(const std::filesystem::path& file);
// Replaces the answer of `is_online_only` from now on; for test executables.
void set_placeholder_test(PlaceholderTest test);

}  // namespace platform
