// Writes of many files below the library root with few sync points: every temporary file written,
// all of them flushed at once, then renamed in order, each folder flushed once. And the folders
// whose new entries (blobs renamed into place) are made durable only before the next write that may
// name them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "lib/arg_types.h"
#include "library/files.h"
#include "platform/beneath.h"
#include "result.h"

namespace library {

class LibraryState;

struct BatchFile {
  LibraryPath target;
  std::span<const std::uint8_t> bytes;
  std::optional<lib::ExpectedFile> expect;  // replaces only the file read (`place_expected`)
};

// Writes `files` as one batch. The temporary files are written and flushed to the disk first (in
// parallel, or from 8 files on with one flush of their file system); then each is renamed over its
// target in the given order, and before the first rename into another folder the renames made so
// far are flushed, so no file is ever on the disk without the ones given before it. A failure of a
// rename keeps the files before it and leaves the others as they were; any other failure writes
// nothing. Every target is noted as the program's own write first.
Status write_batch(std::span<const BatchFile> files, const platform::WriteSteps& steps = platform::disk());

// Keeps `folder` for `sync_pending`: entries renamed into it (blobs) need to be durable only before
// a file that names them is.
void sync_later(const std::filesystem::path& full_path, platform::Folder folder);
// Flushes every folder kept by `sync_later`. Every write below the library root calls it before its
// first rename.
Status sync_pending(const platform::WriteSteps& steps = platform::disk());

Status library_write_texts(LibraryState& state, const std::vector<lib::TextWrite>& files);

}  // namespace library
