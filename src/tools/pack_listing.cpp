#include "tools/pack_listing.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

#include "library/files.h"
#include "shell/app.h"
#include "tools/seven_zip.h"
#include "tools/temp_folders.h"
#include "tools/zip.h"

namespace tools {
namespace {

std::atomic<std::uint64_t> unpack_counter{0};

// One pack's unpacked folder, kept while a member's import may still need it: it goes when the
// listing fails or finds no model, or else when the last member's import has ended, whatever its
// outcome. Ten drops of a 1 GiB pack never leave 10 GiB behind.
struct UnpackedPack {
  explicit UnpackedPack(std::filesystem::path folder) : folder(std::move(folder)) {}
  UnpackedPack(const UnpackedPack&) = delete;
  UnpackedPack& operator=(const UnpackedPack&) = delete;
  ~UnpackedPack() { remove_tree(folder); }

  std::filesystem::path folder;
};

Result<ArchiveListing> unpack_and_grant(shell::App& app, sources::Granted& granted, const std::filesystem::path& pack) {
  auto unpacked = run_folder(app, "Unpacked");
  if (!unpacked) return fail(unpacked.error());
  auto kept = std::make_shared<UnpackedPack>(*unpacked / std::to_string(unpack_counter.fetch_add(1)));
  auto listing = list_7z_rar(pack, kept->folder, tar_exe());
  if (!listing) return fail(listing.error());
  for (auto& model : listing->models) model.source = granted.register_once(model.unpacked_file, kept);
  return listing;
}

}  // namespace

Result<ArchiveListing> archive_list(shell::App& app, sources::Granted& granted, const std::string& source) {
  auto pack = granted.resolve(source);
  if (!pack) return fail(pack.error());
  if (is_7z_or_rar(*pack)) return unpack_and_grant(app, granted, *pack);
  return list_zip(*pack);
}

Result<library::BlobRecord> model_import(library::LibraryState& state, sources::Granted& granted,
                                         const std::string& source, const std::optional<std::uint32_t>& entry) {
  // Held to the end: an unpacked member's folder stays until its import has ended.
  auto grant = granted.take(source);
  if (!grant) return fail(grant.error());
  auto blobs = library::path_inside(state, "blobs");
  if (!blobs) return fail(blobs.error());
  if (entry) return import_zip_entry(*blobs, grant->path, *entry);
  return library::import_model_file(*blobs, grant->path);
}

std::vector<sources::PickedFile> models_pick_folder(shell::App& app, sources::Granted& granted) {
  auto folder = app.dialogs().pick_folder({"Add a folder of models to your library"});
  if (!folder) return {};
  return sources::collect_picked(granted, {*folder});
}

}  // namespace tools
