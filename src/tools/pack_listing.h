// The commands that feed the page's import: the model members of a pack, the import of a handed-over
// file or of one member of a ZIP pack, and the model files of a folder the user picks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "library/blobs.h"
#include "result.h"
#include "sources.h"
#include "tools/packs.h"

namespace shell {
class App;
}

namespace library {
class LibraryState;
}

namespace tools {

// A ZIP pack's members stay in the pack; a 7z or RAR pack is unpacked at once into a folder of its
// own below "Unpacked" and each unpacked model is granted under a token of its own.
Result<ArchiveListing> archive_list(shell::App& app, sources::Granted& granted, const std::string& source);

// Copies the handed-over file of `source` into the library's blobs, or with `entry` that member of
// the ZIP pack (or backup) `source` names.
Result<library::BlobRecord> model_import(library::LibraryState& state, sources::Granted& granted,
                                         const std::string& source, const std::optional<std::uint32_t>& entry);

// The model files and packs below one folder the user picks; empty when the dialog is cancelled.
std::vector<sources::PickedFile> models_pick_folder(shell::App& app, sources::Granted& granted);

}  // namespace tools
