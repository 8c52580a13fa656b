#include "library/blobs.h"

#include <cerrno>
#include <memory>
#include <system_error>

#include "byte_sizes.h"
#include "edition.h"
#include "library/batch_write.h"
#include "library/files.h"
#include "library/sha256_pipe.h"
#include "runtime.h"
#include "shell/app.h"
#include "text.h"
#include "watch.h"

namespace library {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t piece = mebibytes(1);
// A kernel copy's piece: its writing to the disk starts as soon as it is copied.
constexpr std::size_t kernel_piece = mebibytes(8);
constexpr char not_kept[] = "This file type is not one Corvantile keeps.";

// Copies `source` into the open temporary file while its pieces are hashed beside the copy;
// answers the digest and the size.
Result<ImportedBlob> copy_hashing(const ByteSource& source, platform::File& file, const platform::WriteSteps& steps) {
  Sha256Pipe digest(piece);
  ImportedBlob blob;
  for (;;) {
    // A copy of gigabytes would outlast the program's close; it ends here and leaves nothing.
    if (runtime::stopping()) return fail(edition::closing);
    auto buffer = digest.take_free();
    auto read = source(buffer);
    if (!read) return fail(read.error());
    if (*read == 0) break;
    if (auto written = steps.write(file, buffer.first(*read)); !written) return fail(written.error());
    digest.hash(*read);
    blob.size += *read;
  }
  if (auto flushed = steps.flush(file); !flushed) return fail(flushed.error());
  auto sha256 = digest.finish();
  if (!sha256) return fail(sha256.error());
  blob.sha256 = std::move(*sha256);
  return blob;
}

// Copies the open file `source` into the temporary file inside the kernel while the copy is hashed
// as it grows, read back from the cache; none when the kernel cannot copy between the two files.
Result<std::optional<ImportedBlob>> copy_in_kernel_hashing(platform::File& source, TemporaryFile& temp,
                                                            const platform::Folder& folder,
                                                            const platform::WriteSteps& steps) {
  auto size = platform::regular_size(source);
  if (!size) return fail(size.error());
  auto copy = folder.open_for_reading(temp.name);
  if (!copy) return fail(copy.error());
  Sha256Behind digest(std::move(*copy), *size);
  ImportedBlob blob;
  for (;;) {
    if (runtime::stopping()) return fail(edition::closing);
    auto copied = steps.copy(source, temp.file, kernel_piece);
    if (!copied) return fail(copied.error());
    if (!*copied) {
      if (blob.size == 0) return std::optional<ImportedBlob>();
      return fail(platform::error_text(EXDEV));
    }
    if (**copied == 0) break;
    platform::start_writing_back(temp.file, blob.size, **copied);
    blob.size += **copied;
    digest.copied(blob.size);
  }
  // The hasher reads on while the flush waits for the disk.
  if (auto flushed = steps.flush(temp.file); !flushed) return fail(flushed.error());
  auto sha256 = digest.finish(blob.size);
  if (!sha256) return fail(sha256.error());
  blob.sha256 = std::move(*sha256);
  return std::optional<ImportedBlob>(std::move(blob));
}

// Moves the finished temporary file to its blob name, unless an entry of that name is already there.
// A blob already there gets the time of this import: the blob clean-up keeps a file written after
// its purge, since another computer may have imported those bytes again for a model of its own.
Result<ImportedBlob> place_blob(const platform::Folder& folder, const std::string& temp, const fs::path& blob_path,
                                ImportedBlob blob, const platform::WriteSteps& steps) {
  watch::note_own_write(blob_path);
  std::string name = blob_path.filename().native();
  if (folder.facts(name)) {
    folder.remove_quietly(temp);
    if (auto touched = folder.touch(name); !touched) return fail(touched.error());
    return blob;
  }
  if (auto renamed = steps.rename(folder, temp, name); !renamed) return fail(renamed.error());
  blob.added = true;
  return blob;
}

// Copies into a new temporary file of the blob folder with `copy`, then names the blob.
template <typename Copy>
Result<ImportedBlob> import_with(const LibraryPath& destination, const std::string& extension,
                                 const platform::WriteSteps& steps, Copy copy) {
  if (!file_kinds::is_blob_extension(extension)) return fail(not_kept);
  auto folder = make_library_folders(destination);
  if (!folder) return fail(folder.error());
  auto temp = create_temporary(*folder, "incoming", steps);
  if (!temp) return fail(below_root_text(destination.full(), temp.failure()));
  Result<ImportedBlob> copied = fail("");
  try {
    copied = copy(*temp, *folder);
  } catch (...) {
    temp->file = platform::File(-1);
    folder->remove_quietly(temp->name);
    throw;
  }
  temp->file = platform::File(-1);
  Result<ImportedBlob> placed =
      copied ? place_blob(*folder, temp->name, destination.full() / (copied->sha256 + "." + extension), *copied, steps)
             : std::move(copied);
  if (!placed) folder->remove_quietly(temp->name);
  // The new name becomes durable before the first record that names it is written.
  if (placed && placed->added) sync_later(destination.full(), std::move(*folder));
  return placed;
}

}  // namespace

Result<ImportedBlob> import_blob(const LibraryPath& destination, const ByteSource& source, const std::string& extension,
                                 const platform::WriteSteps& steps) {
  return import_with(destination, extension, steps,
                     [&](TemporaryFile& temp, const platform::Folder&) { return copy_hashing(source, temp.file, steps); });
}

Result<ImportedBlob> import_file_blob(const LibraryPath& destination, platform::File& source,
                                      const std::string& extension, const platform::WriteSteps& steps) {
  return import_with(destination, extension, steps, [&](TemporaryFile& temp, const platform::Folder& folder) -> Result<ImportedBlob> {
    auto copied = copy_in_kernel_hashing(source, temp, folder, steps);
    if (!copied) return fail(copied.error());
    if (*copied) return std::move(**copied);
    return copy_hashing([&](std::span<std::uint8_t> buffer) { return platform::read_some(source, buffer); }, temp.file, steps);
  });
}

void to_json(json& out, const BlobRecord& record) {
  out = json::object();
  out["sha256"] = record.sha256;
  out["ext"] = record.ext;
  out["size"] = record.size;
  out["originalName"] = record.original_name;
  out["added"] = record.added;
}

Result<std::vector<sources::PickedFile>> models_pick(shell::App& app, sources::Granted& granted) {
  shell::OpenDialog dialog{
      "Add models to your library",
      {
          {"3D models, packs and backups",
           {"stl", "3mf", "obj", "ply", "amf", "step", "stp", "gcode", "bgcode", "zip", "7z", "rar", "cvbackup", "cvpack",
            "cvcollection", "cvpreset"}},
          {"3D models", {"stl", "3mf", "obj", "ply", "amf", "step", "stp", "gcode", "bgcode"}},
          {"ZIP, 7z and RAR packs", {"zip", "7z", "rar"}},
          {"Corvantile backups from the Mac, iPhone or iPad", {"cvbackup"}},
          {"Shared models, collections and print presets", {"cvpack", "cvcollection", "cvpreset"}},
      },
      true};
  std::vector<sources::PickedFile> picked;
  for (const auto& path : app.dialogs().pick_files(dialog)) picked.push_back(sources::picked_file(granted, path, std::nullopt));
  return picked;
}

std::vector<sources::PickedFile> models_at_startup(sources::Granted& granted) { return sources::collect_picked(granted, {}); }

Result<BlobRecord> import_model_file(const LibraryPath& blobs, const fs::path& path) {
  auto extension = model_extension(path);
  if (!extension) return fail(not_kept);
  std::string name = path.filename().native();
  if (!text::is_utf8(name)) return fail("The file has no usable name.");
  auto file = platform::open_for_reading(path);
  if (!file) return fail(file.error());
  auto imported = import_file_blob(blobs, *file, *extension);
  if (!imported) return fail(imported.error());
  return BlobRecord{imported->sha256, *extension, imported->size, name, imported->added};
}

}  // namespace library
