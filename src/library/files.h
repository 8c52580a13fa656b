// The file layer over the library folder: library-relative paths under one rule, whole-file reads
// and atomic writes, and the commands the page reaches the folder with.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "json.h"
#include "lib/call.h"
#include "platform/files.h"
#include "result.h"

namespace library {

class LibraryState;

inline constexpr char no_library_folder[] = "No library folder has been chosen.";
// The answer of an exclusive write whose name is taken; the page tries the next name.
inline constexpr char name_taken[] = "exists";

struct ListEntry {
  std::string name;
  bool is_directory = false;
  std::uint64_t size = 0;
  std::uint64_t modified_ms = 0;
};
void to_json(json& out, const ListEntry& entry);

struct TextFile {
  std::string name;
  std::string text;
};
void to_json(json& out, const TextFile& file);

// The library folder, copied out under the settings lock.
Result<std::filesystem::path> root(LibraryState& state);
// The full path of a library-relative path, or "not a path inside the library: " and the path.
Result<std::filesystem::path> path_inside(LibraryState& state, const std::string& relative);

// "~<name>.<pid>-<counter>.tmp" beside `target`; one counter for the whole process.
std::filesystem::path temp_path(const std::filesystem::path& target);
// Creates `folder` and its missing parents, noting each folder it creates as the program's own.
Status create_folders(const std::filesystem::path& folder);
// Writes `bytes` to a temporary sibling, flushes it and renames it over `target`, then flushes the
// folder. On failure the target is as it was and the temporary file is gone.
Status write_atomic(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                    const platform::WriteSteps& steps = platform::disk());
// `write_atomic` that never replaces a file: fails with `name_taken` when the target is there, also
// when another process wrote it a moment before.
Status write_new(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                 const platform::WriteSteps& steps = platform::disk());

// One record per name, read whole as lossy UTF-8; a file that cannot be read gives "".
std::vector<TextFile> read_text_files(const std::filesystem::path& folder, const std::vector<std::string>& names);
// The ".json" files of a folder in byte order of names, read on up to 8 threads from 256 on.
Result<std::vector<TextFile>> read_folder_texts(const std::filesystem::path& folder);

Result<std::vector<ListEntry>> library_list(LibraryState& state, const std::string& dir);
Result<json> library_read_text(LibraryState& state, const std::string& path);
Result<std::vector<TextFile>> library_read_texts(LibraryState& state, const std::string& dir);
Result<Bytes> library_read_bytes(LibraryState& state, const std::string& path);
Status library_write_text(LibraryState& state, const std::string& path, const std::string& text,
                          std::optional<bool> exclusive);
Status library_write_bytes(LibraryState& state, const lib::RawRequest& request);
Status library_remove(LibraryState& state, const std::string& path);

}  // namespace library
