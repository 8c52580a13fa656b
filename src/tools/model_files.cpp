/*
 * Resolves a model reference to a path, choosing between a linked file and a library blob, and
 * checks that a regular file is there before handing it out.
 */
#include "tools/model_files.h"

#include <system_error>

#include "file_kinds.h"
#include "library/files.h"
#include "links.h"
#include "text.h"

namespace tools {
namespace fs = std::filesystem;
namespace {

constexpr char not_in_library[] = "That is not a model file in the library.";
constexpr char blob_not_there[] =
    "This model's file is not in the library folder. It may still be syncing from another computer.";
constexpr char linked_file_gone[] = "This model's file is no longer in its folder.";

}  // namespace

Result<fs::path> model_path(library::LibraryState& state, const lib::ModelRef& model) {
  if (!file_kinds::is_model_kind(model.ext)) return fail(not_in_library);
  // Both parts are needed to find a linked file; with only one of them the reference is treated as
  // a blob.
  if (!model.link || !model.path) return blob_path(state, model.sha256, model.ext);
  auto file = links::linked_file(state, *model.link, *model.path);
  if (!file) return file;
  std::error_code error;
  // With `error` passed, a file that cannot be examined counts as gone instead of throwing.
  if (!fs::is_regular_file(*file, error)) return fail(linked_file_gone);
  return file;
}

Result<fs::path> blob_path(library::LibraryState& state, const std::string& sha256, const std::string& ext) {
  // Both strings are checked before they become part of a path, because this function can also be
  // called without `model_path`.
  if (!hex::is_sha256(sha256) || !file_kinds::is_model_kind(ext)) return fail(not_in_library);
  auto blob = library::path_inside(state, "blobs/" + sha256 + "." + ext);
  if (!blob) return fail(blob.error());
  // A check that could not be made keeps its own error; only a completed check that finds no
  // regular file suggests syncing.
  auto regular = library::is_regular_file_below(*blob);
  if (!regular) return fail(regular.error());
  if (!*regular) return fail(blob_not_there);
  return blob->full();
}

}  // namespace tools
