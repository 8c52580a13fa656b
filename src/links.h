// Linked folders: folders of the user's own models, shown without copying them. Each link has an
// id every computer of the library knows and, on this computer, a place: the folder's path, kept
// in settings.json. Nothing inside a linked folder is ever written, moved or removed. The scan
// lives in src/links/scan.cpp.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json.h"
#include "library/blobs.h"
#include "result.h"

namespace shell {
class App;
}

namespace library {
class LibraryState;
}

namespace links {

// Where a link's folder is on this computer.
struct LinkPlace {
  std::string id;
  std::string path;
  bool exists = false;  // an existing directory, links followed
};
void to_json(json& out, const LinkPlace& place);

// A folder just stored as a link's place.
struct PickedFolder {
  std::string path;
  std::string name;  // the folder's own name, or "Linked folder"
};
void to_json(json& out, const PickedFolder& folder);

// One model file found by a scan.
struct ScanEntry {
  std::string path;  // relative to the linked folder, parts joined by "/"
  std::uint64_t size = 0;
  std::uint64_t modified_ms = 0;  // 0 for a time before 1970
  bool online_only = false;
};
void to_json(json& out, const ScanEntry& entry);

// The most entries one scan answers, and the deepest folder it reads below the linked folder.
inline constexpr std::size_t most_scanned = 200'000;
inline constexpr int deepest_scanned = 32;
// The most entries listed and folders opened in one scan: a folder past it (a tree of millions of
// files, or /proc) is refused with a sentence.
inline constexpr std::size_t most_examined = 1'000'000;

// 4 to 64 ASCII letters, digits and "-": the ids a place may be stored under.
bool valid_link_id(std::string_view id);
// A part of a path inside a linked folder: not empty, "." or "..", and without "/", ":", "\" or a
// control character (below U+0020, U+007F to U+009F).
bool valid_part(std::string_view part);

// One place per link, in link-id order, whether its folder is there or not.
std::vector<LinkPlace> collect_places(const std::map<std::string, std::string>& links);

// The folder of link `id` on this computer.
Result<std::filesystem::path> place_of(library::LibraryState& state, const std::string& id);
// The full path of the model file at `path` ("/"-separated) inside link `id`'s folder. A part that
// is not there under its exact name is taken from the single entry of its folder that has the same
// NFC form, as another computer may have written the name in another normal form.
Result<std::filesystem::path> linked_file(library::LibraryState& state, const std::string& id, const std::string& path);
// Stores `folder` as the place of link `id` and saves the settings.
Result<PickedFolder> adopt_folder(library::LibraryState& state, const std::string& id, const std::filesystem::path& folder);

// The model files below a place, depth first in byte order of names, links followed but each
// folder read once, at most `most_scanned` of them; past `most` entries listed and folders opened the
// scan fails with a sentence.
Result<std::vector<ScanEntry>> scan_link(const std::filesystem::path& place, std::size_t most = most_examined);

Result<std::vector<LinkPlace>> links_places(library::LibraryState& state);
Status link_forget(shell::App& app, library::LibraryState& state, const std::string& id);
Status link_move_place(shell::App& app, library::LibraryState& state, const std::string& from, const std::string& to);
// A `PickedFolder`, or null when no folder is waiting.
Result<json> link_adopt_picked(shell::App& app, library::LibraryState& state, const std::string& id);
// A `PickedFolder`, or null when the dialog is cancelled.
Result<json> link_choose(shell::App& app, library::LibraryState& state, const std::string& id);
Result<std::vector<ScanEntry>> link_scan(library::LibraryState& state, const std::string& id);
Result<Bytes> link_read_bytes(library::LibraryState& state, const std::string& id, const std::string& path,
                              const std::optional<bool>& download);
Result<library::BlobRecord> link_import(library::LibraryState& state, const std::string& id, const std::string& path);

}  // namespace links
