// 7z and RAR packs, read by the system's archive tool: listed twice (sizes, then names) so that a
// pack too big or with names pointing outside its folder is refused before anything is written,
// then unpacked into a folder of its own below "Unpacked".
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "result.h"
#include "tools/packs.h"

namespace tools {

// The archive tool's path.
std::filesystem::path tar_exe();

struct ArchiveToolOutput {
  std::string output;        // at most 32 MiB
  std::string error_output;  // as text, invalid UTF-8 replaced
  unsigned exit_code = 0;
};

inline constexpr const char* archive_tool_timed_out = "the archive tool took too long";

// Runs the archive tool under its time limit in a UTF-8 locale.
Result<ArchiveToolOutput> run_archive_tool(const std::filesystem::path& program, const std::vector<std::string>& arguments);

// Checks, lists and unpacks the pack into `destination`/.unpack and answers its model files, each
// with the path of its unpacked copy, sorted by folder and then by name.
Result<ArchiveListing> list_7z_rar(const std::filesystem::path& pack, const std::filesystem::path& destination,
                                   const std::filesystem::path& program);

}  // namespace tools
