/*
 * Maps link ids to folders on this computer and scans, reads and imports the model files in them.
 * The map lives in the shared settings; the functions that change it lock the settings, edit the
 * map and save it under the same lock. A path relative to a link goes through linked_file, which
 * checks it and finds the spelling on disk, and then to read_linked or import_linked. Both ways of
 * choosing a folder, link_choose and link_adopt_picked, end in adopt_folder.
 */
#include "links.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "edition.h"
#include "file_kinds.h"
#include "library.h"
#include "library/files.h"
#include "platform/files.h"
#include "platform/folder_listing.h"
#include "platform/placeholders.h"
#include "platform/unicode.h"
#include "shell/app.h"
#include "text.h"

namespace links {
namespace fs = std::filesystem;
namespace {

constexpr char not_located[] = "This linked folder has not been located on this computer.";
constexpr char not_a_file_in_folder[] = "not a file in the linked folder";
constexpr char not_a_model_file[] = "That is not a model file.";
constexpr char not_a_link_id[] = "not a link id";
constexpr char missing[] = "missing";
constexpr char online_only[] = "online-only";
constexpr char nothing_stored[] = "No folder is waiting for that link.";
constexpr char inside_library[] =
    "That folder is inside the Corvantile library. Choose the folder your own model files are in.";
constexpr char unnamed_folder[] = "Linked folder";

// Empty parts are kept: "a//b" gives "a", "" and "b", and a leading or trailing slash gives an
// empty part too, which valid_part then refuses. There is at least one part in the result, so
// linked_file may call parts.back().
std::vector<std::string> split_parts(const std::string& path) {
  std::vector<std::string> parts;
  for (std::size_t start = 0;;) {
    std::size_t end = path.find('/', start);
    parts.push_back(path.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

// The single entry of `folder` whose name has the NFC form of `part`; none when no entry or more
// than one has it.
std::optional<std::string> single_nfc_match(const fs::path& folder, const std::string& part) {
  // NFC makes composed and decomposed spellings equal, such as "é" as one character or as "e" with
  // a combining accent.
  std::string wanted = platform::nfc(part);
  std::optional<std::string> found;
  std::error_code error;
  fs::directory_iterator listing(folder, error);
  for (auto end = fs::directory_iterator(); !error && listing != end; listing.increment(error)) {
    std::string name = listing->path().filename().native();
    if (!text::is_utf8(name) || platform::nfc(name) != wanted) continue;
    // With two matches there is no telling which was meant, so neither is taken.
    if (found) return std::nullopt;
    found = std::move(name);
  }
  if (error) return std::nullopt;
  return found;
}

// `parts` appended to `folder`. A part that is not there as written is taken from its single NFC
// match; without one, the rest is appended as written.
fs::path join_parts(fs::path folder, const std::vector<std::string>& parts) {
  bool searching = true;
  for (const auto& part : parts) {
    fs::path next = folder / part;
    std::error_code error;
    // symlink_status does not follow a link, so a link whose target is gone still counts as there.
    // The folder is listed only when the spelling as written is not found.
    if (searching && !fs::exists(fs::symlink_status(next, error))) {
      auto match = single_nfc_match(folder, part);
      if (match) next = folder / *match;
      // Without a single match the path leads nowhere, so the later parts are not looked up.
      searching = match.has_value();
    }
    folder = std::move(next);
  }
  return folder;
}

// `inner` is `outer` or lies below it, compared part by part.
bool within(const fs::path& inner, const fs::path& outer) {
  // "/models/a" is within "/models" because the outer path runs out first; "/models2" is not,
  // since "models2" and "models" differ as whole parts. Equal paths count as within.
  return std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end()).first == outer.end();
}

// True when a library folder is chosen and `folder` is it or lies inside it, both with their links
// resolved; false as well when either cannot be resolved.
bool inside_the_library(library::LibraryState& state, const fs::path& folder) {
  auto root = library::root(state);
  if (!root) return false;
  std::error_code error;
  fs::path library_folder = fs::canonical(*root, error);
  if (error) return false;
  fs::path chosen = fs::canonical(folder, error);
  return !error && within(chosen, library_folder);
}

// The folder's own name when it is text with something besides white space, unchanged.
std::string shown_name(const fs::path& folder) {
  // A path with a trailing slash has an empty filename, so "/home/models/" is named through its
  // parent path as "models". The root "/" has no such part and ends up as "Linked folder".
  fs::path named = folder.filename().empty() && folder.has_relative_path() ? folder.parent_path() : folder;
  std::string name = named.filename().native();
  if (!text::is_utf8(name) || text::trim_white_space(name).empty()) return unnamed_folder;
  return name;
}

Result<json> as_answer(Result<PickedFolder> picked) {
  if (!picked) return fail(picked.error());
  return json(*picked);
}

// What `file` names, links followed; "missing" when nothing is there.
Result<platform::Facts> facts_or_missing(const fs::path& file) {
  auto facts = platform::facts_of(file);
  if (!facts) return fail(facts.error());
  if (!*facts) return fail(missing);
  return **facts;
}

Result<Bytes> read_linked(const fs::path& file, bool download) {
  if (!download) {
    // Both checks come before the read, since reading an online-only file can make the cloud drive
    // fetch it. With `download` true they are skipped, and a missing file is noticed by the read
    // itself.
    if (auto facts = facts_or_missing(file); !facts) return fail(facts.error());
    if (platform::is_online_only(file)) return fail(online_only);
  }
  auto read = platform::read_whole(file);
  if (!read) return fail(read.error());
  if (!*read) return fail(missing);
  return std::move(**read);
}

Result<library::BlobRecord> import_linked(const fs::path& file, const library::LibraryPath& blobs) {
  auto facts = facts_or_missing(file);
  if (!facts) return fail(facts.error());
  // linked_file checks only the extension, so a folder named like a model file can get this far.
  if (facts->kind == platform::EntryKind::folder) return fail(not_a_model_file);
  if (platform::is_online_only(file)) return fail(online_only);
  return library::import_model_file(blobs, file);
}

}  // namespace

void to_json(json& out, const LinkPlace& place) {
  out = json::object();
  out["id"] = place.id;
  out["path"] = place.path;
  out["exists"] = place.exists;
}

void to_json(json& out, const PickedFolder& folder) {
  out = json::object();
  out["path"] = folder.path;
  out["name"] = folder.name;
}

void to_json(json& out, const ScanEntry& entry) {
  out = json::object();
  out["path"] = entry.path;
  out["size"] = entry.size;
  out["modifiedMs"] = entry.modified_ms;
  out["onlineOnly"] = entry.online_only;
}

bool valid_link_id(std::string_view id) {
  auto allowed = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'; };
  // Sizes are in bytes, which equal characters here because only ASCII passes: "a-12" is valid,
  // "abc" is too short and "my_id" has a character outside the set.
  return id.size() >= 4 && id.size() <= 64 && std::all_of(id.begin(), id.end(), allowed);
}

bool valid_part(std::string_view part) {
  if (part.empty() || part == "." || part == "..") return false;
  auto characters = text::code_points(part);
  // Colons and backslashes are refused although Unix file names may hold them.
  return std::none_of(characters.begin(), characters.end(),
                      [](char32_t c) { return c == '/' || c == ':' || c == '\\' || text::is_control(c); });
}

// A folder that is gone or cannot be examined is still listed, with `exists` false. The places
// come in order of their ids, as the map is sorted.
std::vector<LinkPlace> collect_places(const std::map<std::string, std::string>& links) {
  std::vector<LinkPlace> places;
  for (const auto& [id, folder] : links) {
    std::error_code error;
    places.push_back({id, folder, fs::is_directory(folder, error)});
  }
  return places;
}

// Returns a copy of the path, so the settings lock is released before the caller works on the
// disk.
Result<fs::path> place_of(library::LibraryState& state, const std::string& id) {
  auto settings = state.settings.lock(library::settings_unavailable);
  if (!settings) return fail(settings.error());
  auto found = (*settings)->links.find(id);
  if (found == (*settings)->links.end()) return fail(not_located);
  return fs::path(found->second);
}

Result<fs::path> linked_file(library::LibraryState& state, const std::string& id, const std::string& path) {
  auto place = place_of(state, id);
  if (!place) return place;
  if (path.empty()) return fail(not_a_file_in_folder);
  auto parts = split_parts(path);
  // Each part must be a plain name; ".." would climb out of the linked folder. This comes before
  // join_parts, so a refused path causes no lookup on disk.
  if (!std::all_of(parts.begin(), parts.end(), [](const std::string& part) { return valid_part(part); }))
    return fail(std::string(not_a_file_in_folder) + ": " + path);
  if (!file_kinds::model_extension(parts.back())) return fail(not_a_model_file);
  return join_parts(*place, parts);
}

Result<PickedFolder> adopt_folder(library::LibraryState& state, const std::string& id, const fs::path& folder) {
  if (!valid_link_id(id)) return fail(not_a_link_id);
  // The path is saved as JSON text, and the JSON library throws on bytes that are not UTF-8.
  if (!text::is_utf8(folder.native())) return fail(edition::folder_name_not_text);
  if (inside_the_library(state, folder)) return fail(inside_library);
  auto settings = state.settings.lock(library::settings_unavailable);
  if (!settings) return fail(settings.error());
  (*settings)->links[id] = folder.native();
  if (auto saved = library::save_settings(state, **settings); !saved) return fail(saved.error());
  return PickedFolder{folder.native(), shown_name(folder)};
}

Result<std::vector<LinkPlace>> links_places(library::LibraryState& state) {
  auto settings = state.settings.lock(library::settings_unavailable);
  if (!settings) return fail(settings.error());
  return collect_places((*settings)->links);
}

Status link_forget(shell::App&, library::LibraryState& state, const std::string& id) {
  auto settings = state.settings.lock(library::settings_unavailable);
  if (!settings) return fail(settings.error());
  // An unknown id counts as success, and the file is not rewritten when nothing changed.
  if ((*settings)->links.erase(id) == 0) return done();
  return library::save_settings(state, **settings);
}

Status link_move_place(shell::App&, library::LibraryState& state, const std::string& from, const std::string& to) {
  auto settings = state.settings.lock(library::settings_unavailable);
  if (!settings) return fail(settings.error());
  if (!valid_link_id(from) || !valid_link_id(to) || from == to) return fail(not_a_link_id);
  auto& links = (*settings)->links;
  // An unknown id gives an empty handle and leaves the map unchanged. Moving "old-1" to "new-1"
  // stores the folder under "new-1", replacing any folder already there.
  auto place = links.extract(from);
  if (!place) return fail(nothing_stored);
  links[to] = std::move(place.mapped());
  return library::save_settings(state, **settings);
}

Result<json> link_adopt_picked(shell::App&, library::LibraryState& state, const std::string& id) {
  std::optional<fs::path> folder;
  {
    auto waiting = state.waiting_folder.lock(library::settings_unavailable);
    if (!waiting) return fail(waiting.error());
    // Taking the folder also clears it, so one pick is used at most once, even when its adoption
    // fails. The inner block releases this lock before adopt_folder locks the settings.
    folder = std::exchange(**waiting, std::nullopt);
  }
  if (!folder) return json(nullptr);
  return as_answer(adopt_folder(state, id, *folder));
}

Result<json> link_choose(shell::App& app, library::LibraryState& state, const std::string& id) {
  auto folder = app.dialogs().pick_folder({"Choose a folder of models to show in Corvantile"});
  if (!folder) return json(nullptr);
  return as_answer(adopt_folder(state, id, *folder));
}

Result<std::vector<ScanEntry>> link_scan(library::LibraryState& state, const std::string& id) {
  auto place = place_of(state, id);
  if (!place) return fail(place.error());
  return scan_link(*place);
}

Result<Bytes> link_read_bytes(library::LibraryState& state, const std::string& id, const std::string& path,
                              const std::optional<bool>& download) {
  auto file = linked_file(state, id, path);
  if (!file) return fail(file.error());
  // An absent `download` counts as false, so fetching an online-only file must be asked for.
  return read_linked(*file, download.value_or(false));
}

Result<library::BlobRecord> link_import(library::LibraryState& state, const std::string& id, const std::string& path) {
  auto file = linked_file(state, id, path);
  if (!file) return fail(file.error());
  auto blobs = library::path_inside(state, "blobs");
  if (!blobs) return fail(blobs.error());
  return import_linked(*file, *blobs);
}

}  // namespace links
