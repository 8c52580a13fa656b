// The slicers this computer has installed, and opening a model in one of them (or in the program
// the desktop uses for its kind of file).
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json.h"
#include "lib/arg_types.h"
#include "result.h"

namespace shell {
class App;
}

namespace library {
class LibraryState;
}

namespace tools {

// One known slicer: its id, its name for the user, and how it is installed.
struct KnownSlicer {
  std::string_view id;
  std::string_view name;
  std::span<const std::string_view> programs;         // program file names
  std::span<const std::string_view> flatpak_ids;      // exported by flatpak under these names
  std::span<const std::string_view> appimage_prefixes;  // lower-cased AppImage name beginnings
};

// PrusaSlicer, Bambu Studio, OrcaSlicer, UltiMaker Cura: the order of the installed list.
std::span<const KnownSlicer> known_slicers();

// An installed slicer as the page sees it.
struct SlicerInfo {
  std::string id;
  std::string name;
};
void to_json(json& out, const SlicerInfo& info);

// The folders programs are installed in, each once, in this order: the absolute folders of PATH,
// flatpak's exported programs of the system and of the user, ~/Applications, ~/AppImages and
// ~/.local/bin. Never fails.
std::vector<std::filesystem::path> program_folders();

// The program file of the slicer `id`: for each folder in order, the first executable regular file
// (links followed) among the slicer's program names, then its flatpak ids, then its AppImages there
// from the newest name (runs of digits compared as numbers, so 5.10.0 is newer than 5.9.0). None for
// an unknown id or when no folder has one.
std::optional<std::filesystem::path> find_slicer_in(const std::vector<std::filesystem::path>& folders,
                                                    std::string_view id);
// `find_slicer_in` over `program_folders`.
std::optional<std::filesystem::path> find_slicer(std::string_view id);
bool slicer_installed(std::string_view id);

// The copy of a library file that another program is handed: "<opened>/<first 12 of sha256>/<safe
// name>", copied afresh unless a file of that name and size is already there. Its time is the time
// of copying, or of this open for a copy used again, so that the start-up clean-up counts from the
// last open.
Result<std::filesystem::path> prepare_opened_copy(const std::filesystem::path& opened,
                                                  const std::filesystem::path& model_file,
                                                  const std::string& sha256, const std::string& name,
                                                  const std::string& ext);

// The installed slicers in table order.
std::vector<SlicerInfo> slicers_installed();
// Opens the model in the slicer `slicer`, or in the desktop's program for its kind when none is
// given, without waiting for it; with a slicer and an item, the slicer's export is then watched for.
Status model_open(shell::App& app, library::LibraryState& state, const lib::ModelRef& model,
                  const std::optional<std::string>& slicer, const std::optional<std::string>& item_id);

}  // namespace tools
