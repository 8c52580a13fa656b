// The file behind a model reference: a blob of the library or a file of a linked folder. These
// only look: nothing is opened, read, made or changed.
#pragma once

#include <filesystem>
#include <string>

#include "lib/arg_types.h"
#include "result.h"

namespace library {
class LibraryState;
}

namespace tools {

// The file of `model` on this computer: the linked file when both `link` and `path` are given,
// else the blob of `sha256` and `ext`.
Result<std::filesystem::path> model_path(library::LibraryState& state, const lib::ModelRef& model);
// The blob "blobs/<sha256>.<ext>" of the library, an existing regular file reached without a link.
Result<std::filesystem::path> blob_path(library::LibraryState& state, const std::string& sha256, const std::string& ext);

}  // namespace tools
