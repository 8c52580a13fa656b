#include "tools/pack_listing.h"

#include <atomic>
#include <cstdint>

#include "library/files.h"
#include "platform/system.h"
#include "shell/app.h"
#include "tools/seven_zip.h"
#include "tools/temp_folders.h"
#include "tools/zip.h"

namespace tools {
namespace {

std::atomic<std::uint64_t> unpack_counter{0};

Result<ArchiveListing> unpack_and_grant(shell::App& app, sources::Granted& granted, const std::filesystem::path& pack) {
  auto unpacked = unpacked_folder(app.paths());
  if (!unpacked) return fail(unpacked.error());
  std::uint64_t number = unpack_counter.fetch_add(1);
  auto destination = *unpacked / (std::to_string(platform::process_id()) + "-" + std::to_string(number));
  auto listing = list_7z_rar(pack, destination, tar_exe());
  if (!listing) return fail(listing.error());
  for (auto& model : listing->models) model.source = granted.register_path(model.unpacked_file);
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
  auto path = granted.resolve(source);
  if (!path) return fail(path.error());
  auto blobs = library::path_inside(state, "blobs");
  if (!blobs) return fail(blobs.error());
  if (entry) return import_zip_entry(*blobs, *path, *entry);
  return library::import_model_file(*blobs, *path);
}

std::vector<sources::PickedFile> models_pick_folder(shell::App& app, sources::Granted& granted) {
  auto folder = app.dialogs().pick_folder({"Add a folder of models to your library"});
  if (!folder) return {};
  return sources::collect_picked(granted, {*folder});
}

}  // namespace tools
