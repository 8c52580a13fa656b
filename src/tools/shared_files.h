// Shared files (.cvpack, .cvcollection, .cvpreset): JSON texts the page builds and reads; here they
// are only picked, read whole and saved.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "json.h"
#include "result.h"
#include "sources.h"

namespace shell {
class App;
}

namespace tools {

// 700 MiB: the largest shared file that is read.
inline constexpr std::uint64_t shared_file_limit = 734'003'200;

// The whole text of a shared file: a regular file of at most `shared_file_limit` bytes of UTF-8.
Result<std::string> read_shared_file(const std::filesystem::path& path);

// A picked shared file's record, or null when the dialog is cancelled.
Result<json> share_pick(shell::App& app, sources::Granted& granted);
Result<std::string> share_read(sources::Granted& granted, const std::string& source);
// Asks where to save `text` as a shared file of `kind`; the saved file's name, or null when the
// dialog is cancelled.
Result<json> share_export(shell::App& app, const std::string& text, const std::string& suggested,
                          const std::string& kind);

}  // namespace tools
