/*
 * Brings one waiting export into the library: the token finds its entry in the shared table, the
 * file is opened and checked, its bytes are imported as a blob, and then the token is taken. The
 * table's lock covers just the lookup, so the slow file work runs on a copy of the entry.
 */
#include "file_kinds.h"
#include "handoff.h"
#include "library/blobs.h"
#include "library/files.h"

namespace handoff {
namespace {

// Inclusive: a file of exactly 2'147'483'648 bytes passes, one byte more is refused.
constexpr std::uint64_t largest_export = 2'147'483'648;  // 2 GiB

constexpr char not_kept_kind[] = "This kind of sliced file is not one Corvantile keeps.";
constexpr char not_read[] = "The exported file could not be read.";
constexpr char not_taken_in[] = "The exported file is not one Corvantile can take in.";
constexpr char still_written[] = "The exported file could not be read; the slicer may still be writing it.";

}  // namespace

Result<BlobRecord> handoff_take(shell::App& app, library::LibraryState& library, HandoffState& state,
                                const std::string& token) {
  WaitingExport entry;
  {
    auto table = state.table.lock("busy");
    if (!table) return fail(table.error());
    auto found = (*table)->waiting.find(token);
    if (found == (*table)->waiting.end()) return fail("That export is no longer waiting.");
    entry = found->second;
  }
  // The export stays waiting until it is in the library, so that a failed take can be tried again.
  auto ext = file_kinds::model_extension(entry.file_name);
  if (!ext) return fail(not_kept_kind);
  using Cause = platform::EntryOpenFailure::Cause;
  auto opened = platform::open_entry_for_reading(entry.path);
  if (!opened && opened.failure().cause == Cause::missing) return fail(not_read);
  if (!opened && opened.failure().cause == Cause::link) return fail(not_taken_in);
  // What opened may still be something other than a plain file, so kind and size are both checked
  // before the import.
  if (opened && (opened->kind != platform::EntryKind::file || opened->size > largest_export)) return fail(not_taken_in);
  auto blobs = library::path_inside(library, "blobs");
  if (!blobs) return fail(blobs.error());
  // Open failures other than a missing entry or a link end here, after the blob folder's own error
  // has had its turn.
  if (!opened) return fail(still_written);
  auto imported = library::import_file_blob(*blobs, opened->file, *ext);
  if (!imported) return fail(imported.error());
  auto taken = take(app.paths(), state, token);
  if (!taken) return fail(taken.error());
  return BlobRecord{imported->sha256, *ext, imported->size, imported->added, entry.file_name};
}

}  // namespace handoff
