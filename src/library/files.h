// The file layer over the library folder: library-relative paths under one rule, whole-file reads
// and atomic writes, and the commands the page reaches the folder with. Below the library root no
// link is followed: everything there is opened through the root's descriptor.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "json.h"
#include "lib/arg_types.h"
#include "lib/call.h"
#include "platform/beneath.h"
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

// The sentence for a write to a library folder that has gone (an unmounted drive): the root is
// never made again, so edits never collect in a folder that the drive later hides.
std::string missing_root_text(const std::filesystem::path& root);

// A path below the library root: the root as the settings name it (it may itself be a link) and
// the parts below it, checked by the path rule.
struct LibraryPath {
  std::filesystem::path root;
  std::filesystem::path relative;
  std::filesystem::path full() const { return root / relative; }
};

// The library folder, copied out under the settings lock.
Result<std::filesystem::path> root(LibraryState& state);
// A library-relative path checked by the rule, or "not a path inside the library: " and the path.
Result<LibraryPath> path_inside(LibraryState& state, const std::string& relative);

// True when `place` is a regular file reached without following a link below the root; a link on
// the way answers the link sentence.
Result<bool> is_regular_file_below(const LibraryPath& place);

// The library root opened for a write: one that is not there answers `missing_root_text`.
Result<platform::Folder> open_root_for_writing(const std::filesystem::path& root);
// The folder at `place` for a write, with the folders missing below the root made (each noted as
// the program's own write); a link on the way answers the link sentence.
Result<platform::Folder> make_library_folders(const LibraryPath& place);
// The text of a failure below the library root: the link sentence with the link's full path, or
// the system's words.
std::string below_root_text(const std::filesystem::path& root, const platform::FileError& error);

// "~<name>.<pid>-<counter>.tmp" beside `target`; one counter for the whole process.
std::filesystem::path temp_path(const std::filesystem::path& target);
// A new temporary file for `name` in `folder`, created so that it never opens what was there: a
// name already taken (a leftover of an earlier run with this process id) is passed over for the
// next one; a link there fails with `link`.
struct TemporaryFile {
  platform::File file;
  std::string name;
};
platform::Below<TemporaryFile> create_temporary(const platform::Folder& folder, const std::string& name,
                                                const platform::WriteSteps& steps);
// Creates `folder` and its missing parents, noting each folder it creates as the program's own.
// Links are followed: this is for folders outside the library and for the root itself.
Status create_folders(const std::filesystem::path& folder);
// Whether a write may replace a file of its name, or never does: then it fails with `name_taken`
// when the target is there, also when another process wrote it a moment before.
enum class Over { replace, never };
// How a write takes its target's name. With `expect` a replacing write replaces only the file its
// caller read, keeping any other beside it as a conflicted copy (`place_expected`).
struct Placement {
  Over over = Over::replace;
  std::optional<lib::ExpectedFile> expect;
};
// Moves the finished temporary file `temp` in `folder` to `name` as `placement` says.
Status place_temporary(const platform::Folder& folder, const std::string& temp, const std::string& name,
                       const platform::WriteSteps& steps, const Placement& placement);
// Writes `bytes` to a temporary sibling of `name` in `folder`, flushes it and renames it to the
// target, then flushes the folder. On failure the target is as it was and the temporary file is
// gone.
platform::Below<Done> write_in(const platform::Folder& folder, const std::string& name,
                               std::span<const std::uint8_t> bytes, const platform::WriteSteps& steps,
                               const Placement& placement = {});
// What a write puts into its new file, through the write steps.
using Filler = std::function<Status(platform::File& file)>;
// `write_in` at a full path outside the library whose folder is there (a place the user chose),
// with the file's contents written by `fill`, for contents streamed from elsewhere.
Status fill_atomic(const std::filesystem::path& target, const Filler& fill,
                   const platform::WriteSteps& steps = platform::disk());
// `write_in` for a full path outside the library (settings.json): its folders are made as needed.
Status write_atomic(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                    const platform::WriteSteps& steps = platform::disk());
// `write_atomic` that never replaces a file (`Over::never`).
Status write_new(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                 const platform::WriteSteps& steps = platform::disk());
// `write_in` below the library root: the root is never made, folders below it are, and no link is
// followed. The target is noted as the program's own write first.
Status write_below(const LibraryPath& target, std::span<const std::uint8_t> bytes,
                   const platform::WriteSteps& steps = platform::disk(), const Placement& placement = {});

// One record per name, read whole as lossy UTF-8; a file that cannot be read (or is a link) gives "".
std::vector<TextFile> read_text_files(const platform::Folder& folder, const std::vector<std::string>& names);
// The ".json" files of a folder in byte order of names, read on up to 8 threads from 256 on; links
// are passed over.
Result<std::vector<TextFile>> read_folder_texts(const platform::Folder& folder);

Result<std::vector<ListEntry>> library_list(LibraryState& state, const std::string& dir);
Result<json> library_read_text(LibraryState& state, const std::string& path);
Result<std::vector<TextFile>> library_read_texts(LibraryState& state, const std::string& dir);
// The files as one raw answer, which the page reads several times faster than JSON that escapes
// every text: a first line holding the JSON list of [name, length of the text in UTF-16 code
// units], then the texts in UTF-8, one after another.
Bytes text_pack(const std::vector<TextFile>& files);
// `library_read_texts` as a `text_pack`.
Result<Bytes> library_text_pack(LibraryState& state, const std::string& dir);
Result<Bytes> library_read_bytes(LibraryState& state, const std::string& path);
// With `exclusive` the write never replaces a file (`expect` is not looked at); with `expect` it
// replaces only the file the page read.
Status library_write_text(LibraryState& state, const std::string& path, const std::string& text,
                          std::optional<bool> exclusive, const std::optional<lib::ExpectedFile>& expect);
Status library_write_bytes(LibraryState& state, const lib::RawRequest& request);
Status library_remove(LibraryState& state, const std::string& path);

}  // namespace library
