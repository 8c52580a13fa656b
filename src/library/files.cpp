/*
 * Reads, lists, writes and removes files below the library folder, and writes whole files at full
 * paths outside it. A command first has path_inside copy the root out under the settings lock and
 * check the relative path part by part; reads then start from the root opened as a Folder, and
 * writes go through write_below. The writes meet in write_through, which fills, flushes and lets
 * go of a temporary sibling before place_temporary gives it the target's name, after which fill_in
 * syncs the folder. Listings and text reads answer a missing place with an empty or null result,
 * while a write to a missing root fails.
 */
#include "library/files.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

#include "edition.h"
#include "library.h"
#include "library/batch_write.h"
#include "library/compare_place.h"
#include "platform/system.h"
#include "text.h"
#include "watch.h"

namespace library {
namespace fs = std::filesystem;
namespace {

// Counted in bytes, not characters. temp_name adds to the name, so the limit leaves room: 200
// bytes with a seven-digit process id and a twenty-digit counter come to 234, below the 255 that
// Linux file systems commonly allow.
constexpr std::size_t longest_part = 200;
constexpr std::size_t parallel_from = 256;
constexpr unsigned most_threads = 8;

// The emptiness test has to stand first, since back() must not be called on an empty view.
// Refusing "." and ".." keeps a path from climbing out of the library.
bool part_allowed(std::string_view part) {
  if (part.empty() || part.size() > longest_part || part == "." || part == ".." || part.back() == '.') return false;
  // White space is refused at the ends only: " a" fails here because trimming changes it, while "a
  // b" passes this test.
  if (text::trim_white_space(part) != part) return false;
  auto characters = text::code_points(part);
  return std::none_of(characters.begin(), characters.end(), text::is_reserved_in_file_names);
}

// The checked parts of a library-relative path, joined.
Result<fs::path> path_below(const std::string& relative) {
  // An empty path would name the root itself, so the commands cannot list, overwrite or remove the
  // root through this rule.
  if (relative.empty()) return fail("not a path inside the library");
  fs::path full;
  // For "a/b.json" the first round takes "a" and moves start to 2; the second finds no slash,
  // takes "b.json" and returns. A leading, doubled or trailing slash yields an empty part, which
  // is refused; so no absolute part ever reaches the join, where it would replace what was joined
  // before.
  for (std::size_t start = 0;;) {
    std::size_t end = relative.find('/', start);
    std::string_view part = std::string_view(relative).substr(start, end == std::string::npos ? end : end - start);
    if (!part_allowed(part)) return fail("not a path inside the library: " + relative);
    full /= std::string(part);
    if (end == std::string::npos) return full;
    start = end + 1;
  }
}

// The view borrows the bytes, so they must outlive it.
std::string_view as_text(const Bytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// std::string compares its characters as unsigned bytes, so the order does not depend on the
// locale: "B" comes before "a", and names starting with a non-ASCII letter come after both.
bool byte_order(const std::string& a, const std::string& b) { return a < b; }

// Matches what temp_name produces. It looks at both ends only, so a user's own "~notes.tmp" is
// hidden from library_list too.
bool is_temporary_name(std::string_view name) {
  return name.size() >= 4 && name.starts_with('~') && name.ends_with(".tmp");
}

// The names in a folder that `keep` accepts, links passed over, in byte order.
template <typename Keep>
Result<std::vector<std::string>> folder_names(const platform::Folder& folder, Keep keep) {
  auto entries = folder.entries();
  if (!entries) return fail(entries.error());
  std::vector<std::string> names;
  // Names that are not UTF-8 are passed over like links, because the names go to the page in JSON,
  // which carries only UTF-8.
  for (auto& entry : *entries)
    if (entry.kind != platform::EntryKind::link && text::is_utf8(entry.name) && keep(entry.name))
      names.push_back(std::move(entry.name));
  std::stable_sort(names.begin(), names.end(), byte_order);
  return names;
}

// The folder at `place` for reading; none when it (or the root) is not there.
Result<std::optional<platform::Folder>> folder_for_reading(const LibraryPath& place) {
  auto root = platform::Folder::open(place.root);
  // The missing case is tested before the general failure, so an unplugged drive reads as nothing
  // there; open_root_for_writing treats the same case as an error.
  if (!root && root.failure().kind == platform::FileError::Kind::missing) return std::optional<platform::Folder>();
  if (!root) return fail(root.error());
  auto folder = root->folder(place.relative);
  if (!folder && folder.failure().kind == platform::FileError::Kind::missing) return std::optional<platform::Folder>();
  if (!folder) return fail(below_root_text(place.root, folder.failure()));
  return std::optional<platform::Folder>(std::move(*folder));
}

// The whole file at `place`; none when it (or the root) is not there.
Result<std::optional<Bytes>> read_below(const LibraryPath& place) {
  auto root = platform::Folder::open(place.root);
  // As in folder_for_reading, only a missing root or file becomes none. Other failures stay
  // errors, so an unreadable file is not mistaken for an absent one.
  if (!root && root.failure().kind == platform::FileError::Kind::missing) return std::optional<Bytes>();
  if (!root) return fail(root.error());
  auto file = root->open_for_reading(place.relative);
  if (!file && file.failure().kind == platform::FileError::Kind::missing) return std::optional<Bytes>();
  if (!file) return fail(below_root_text(place.root, file.failure()));
  auto bytes = platform::read_all(*file);
  if (!bytes) return fail(bytes.error());
  return std::optional<Bytes>(std::move(*bytes));
}

// A processor count of 0 is taken as 4, and the result is between 1 and 8: 16 processors give 8,
// and 2 give 2. The result is used as a divisor, so it must not be 0.
unsigned reading_threads() {
  unsigned processors = platform::usable_processors();
  return std::min(processors == 0 ? 4u : processors, most_threads);
}

// For "a.json" in process 812 with the counter at 5 this gives "~a.json.812-5.tmp". The atomic
// counter keeps threads apart and the process id keeps running copies on one computer apart. The
// counter starts at 0 in each run, so a leftover under a reused process id can still collide;
// create_temporary handles that.
std::string temp_name(const std::string& target_name) {
  static std::atomic<std::uint64_t> counter{0};
  std::string name = target_name.empty() || !text::is_utf8(target_name) ? "file" : target_name;
  return "~" + name + "." + std::to_string(platform::process_id()) + "-" + std::to_string(counter.fetch_add(1)) + ".tmp";
}

// Each step runs only when the ones before it succeeded, so a half-written or unflushed file never
// takes the target's name. The first failure is the one reported.
platform::Below<Done> write_through(const platform::Folder& folder, const std::string& name, const Filler& fill,
                                    const platform::WriteSteps& steps, const Placement& placement) {
  auto temp = create_temporary(folder, name, steps);
  if (!temp) return temp.failure();
  Status written = fill(temp->file);
  if (written) written = steps.flush(temp->file);
  // The handle is let go after the flush, which needs it, and before placing, which works by name
  // alone.
  temp->file = platform::File(-1);
  if (written) written = place_temporary(folder, temp->name, name, steps, placement);
  if (!written) {
    // Also reached when an exclusive write finds its name taken, so a refused write leaves no
    // temporary file to pile up as the page tries further names.
    folder.remove_quietly(temp->name);
    return fail(written.error());
  }
  return Done{};
}

// `write_in` with the file's contents written by `fill`.
platform::Below<Done> fill_in(const platform::Folder& folder, const std::string& name, const Filler& fill,
                              const platform::WriteSteps& steps, const Placement& placement) {
  if (auto written = write_through(folder, name, fill, steps, placement); !written) return written;
  // Flushing the file covers its contents but not its entry in the folder. The sync has to follow
  // the placing, or the new name could be lost in a power cut.
  if (auto synced = steps.sync(folder); !synced) return fail(synced.error());
  return Done{};
}

// `fill_in` at a full path whose folder is there, links followed.
Status fill_outside(const fs::path& target, const Filler& fill, const platform::WriteSteps& steps, Over over) {
  auto folder = platform::Folder::open(target.parent_path());
  if (!folder) return fail(folder.error());
  if (auto written = fill_in(*folder, target.filename().native(), fill, steps, {over, std::nullopt}); !written)
    return fail(written.error());
  return done();
}

// A write to a full path whose folders are made as needed, links followed.
Status write_outside(const fs::path& target, std::span<const std::uint8_t> bytes, const platform::WriteSteps& steps,
                     Over over) {
  // Noted before the folders and the file are touched, so that the note is already there when the
  // change shows up on disk.
  watch::note_own_write(target);
  if (auto created = create_folders(target.parent_path()); !created) return created;
  // The filler holds references to bytes and steps; it is run before this call returns, so they
  // outlive it.
  return fill_outside(target, [&](platform::File& file) { return steps.write(file, bytes); }, steps, over);
}

}  // namespace

void to_json(json& out, const ListEntry& entry) {
  out = json::object();
  out["name"] = entry.name;
  out["isDirectory"] = entry.is_directory;
  out["size"] = entry.size;
  out["modifiedMs"] = entry.modified_ms;
}

void to_json(json& out, const TextFile& file) {
  out = json::object();
  out["name"] = file.name;
  out["text"] = file.text;
}

Result<fs::path> root(LibraryState& state) {
  auto settings = state.settings.lock(settings_unavailable);
  if (!settings) return fail(settings.error());
  if (!(*settings)->library_folder) return fail(no_library_folder);
  return fs::path(*(*settings)->library_folder);
}

// The root is looked up first, so with no library chosen the answer is no_library_folder even for
// a path the rule would refuse.
Result<LibraryPath> path_inside(LibraryState& state, const std::string& relative) {
  auto folder = root(state);
  if (!folder) return fail(folder.error());
  auto below = path_below(relative);
  if (!below) return fail(below.error());
  return LibraryPath{std::move(*folder), std::move(*below)};
}

std::string missing_root_text(const fs::path& root) {
  return "The library folder used last time is not there now: " + text::lossy_utf8(root.native()) +
         ". Reconnect the drive it is on, or choose a folder.";
}

// error.at is joined to `root`, so callers must pass the folder from which the failing open
// started. With "/lib" and a link at "a/b" the sentence names "/lib/a/b".
std::string below_root_text(const fs::path& root, const platform::FileError& error) {
  if (error.kind != platform::FileError::Kind::link) return error.text;
  return edition::link_inside_library(text::lossy_utf8((root / error.at).native()));
}

Result<bool> is_regular_file_below(const LibraryPath& place) {
  auto root = platform::Folder::open(place.root);
  // A missing or unreadable root answers false rather than an error; below it, only a link is
  // reported as a failure.
  if (!root) return false;
  auto file = root->open_for_reading(place.relative);
  if (!file && file.failure().kind == platform::FileError::Kind::link) return fail(below_root_text(place.root, file.failure()));
  return file && platform::regular_size(*file);
}

Result<platform::Folder> open_root_for_writing(const fs::path& root) {
  auto folder = platform::Folder::open(root);
  if (!folder && folder.failure().kind == platform::FileError::Kind::missing) return fail(missing_root_text(root));
  if (!folder) return fail(folder.error());
  return std::move(*folder);
}

// Goes down one part at a time, opening each folder from the one before it, so a link is met at
// the very part where it stands. For "a/b" it opens or makes "a" in the root, then "b" in "a". An
// empty relative path skips the loop and gives the root, as for a file directly in the library.
Result<platform::Folder> make_library_folders(const LibraryPath& place) {
  auto folder = open_root_for_writing(place.root);
  if (!folder) return folder;
  fs::path walked = place.root;
  for (const auto& part : place.relative) {
    walked /= part;
    auto next = folder->folder(part);
    if (!next && next.failure().kind == platform::FileError::Kind::missing) {
      // The note comes before the folder is made, and only for one found missing; folders already
      // there are not noted.
      watch::note_own_write(walked);
      next = folder->make_folder(part.native());
    }
    // The failing open started from the folder above `walked`, so that parent is the base the
    // link's path is joined to.
    if (!next) return fail(below_root_text(walked.parent_path(), next.failure()));
    folder = std::move(*next);
  }
  return folder;
}

Status place_temporary(const platform::Folder& folder, const std::string& temp, const std::string& name,
                       const platform::WriteSteps& steps, const Placement& placement) {
  if (placement.over == Over::never) {
    auto placed = steps.rename_new(folder, temp, name);
    // A failed rename and a taken name are different answers: the first passes on the system's
    // text, the second becomes the fixed name_taken, which the page recognises.
    if (!placed) return fail(placed.error());
    if (!*placed) return fail(name_taken);
    return done();
  }
  if (placement.expect) return place_expected(folder, temp, name, *placement.expect, steps);
  return steps.rename(folder, temp, name);
}

fs::path temp_path(const fs::path& target) { return target.parent_path() / temp_name(target.filename().native()); }

// Each round asks temp_name again and so gets a fresh counter value. If leftovers hold the first
// three names, the fourth try succeeds. Only `exists` is worth another try; any other failure, or
// a sixteenth taken name, is returned with its kind intact.
platform::Below<TemporaryFile> create_temporary(const platform::Folder& folder, const std::string& name,
                                                const platform::WriteSteps& steps) {
  constexpr int most_tries = 16;
  for (int tries = 1;; ++tries) {
    std::string temp = temp_name(name);
    auto file = steps.create(folder, temp);
    if (file) return TemporaryFile{std::move(*file), std::move(temp)};
    if (file.failure().kind != platform::FileError::Kind::exists || tries == most_tries) return file.failure();
  }
}

Status create_folders(const fs::path& folder) {
  std::vector<fs::path> missing;
  std::error_code error;
  // Climbs until a folder exists. For "/home/u/a/b" with "/home/u" present it collects "a/b" and
  // then "a". A relative path ends the climb when its parent becomes empty.
  for (fs::path at = folder; !at.empty() && !fs::exists(at, error); at = at.parent_path()) {
    missing.push_back(at);
    // The parent of "/" is "/" itself, so without this stop the climb would not end if the file
    // system root could not be looked up.
    if (at == at.parent_path()) break;
  }
  // Collected from the innermost outwards, so creation runs backwards: a folder can be made only
  // once its parent is there.
  for (auto at = missing.rbegin(); at != missing.rend(); ++at) {
    watch::note_own_write(*at);
    // create_directory returns false without an error when the folder already exists, so one made
    // by another process in the meantime counts as success.
    if (!fs::create_directory(*at, error) && error && !fs::is_directory(*at))
      return fail(platform::error_text(error.value()));
  }
  return done();
}

platform::Below<Done> write_in(const platform::Folder& folder, const std::string& name,
                               std::span<const std::uint8_t> bytes, const platform::WriteSteps& steps,
                               const Placement& placement) {
  return fill_in(folder, name, [&](platform::File& file) { return steps.write(file, bytes); }, steps, placement);
}

Status fill_atomic(const fs::path& target, const Filler& fill, const platform::WriteSteps& steps) {
  watch::note_own_write(target);
  return fill_outside(target, fill, steps, Over::replace);
}

Status write_atomic(const fs::path& target, std::span<const std::uint8_t> bytes, const platform::WriteSteps& steps) {
  return write_outside(target, bytes, steps, Over::replace);
}

Status write_new(const fs::path& target, std::span<const std::uint8_t> bytes, const platform::WriteSteps& steps) {
  return write_outside(target, bytes, steps, Over::never);
}

Status write_below(const LibraryPath& target, std::span<const std::uint8_t> bytes, const platform::WriteSteps& steps,
                   const Placement& placement) {
  watch::note_own_write(target.full());
  // A failure here ends the write before its folders or its temporary file are made.
  if (auto synced = sync_pending(steps); !synced) return synced;
  // Only the parent part is made as folders; the last part is the file's own name and is handed to
  // write_in.
  auto folder = make_library_folders({target.root, target.relative.parent_path()});
  if (!folder) return fail(folder.error());
  auto written = write_in(*folder, target.relative.filename().native(), bytes, steps, placement);
  if (!written) return fail(below_root_text(target.full().parent_path(), written.failure()));
  return done();
}

std::vector<TextFile> read_text_files(const platform::Folder& folder, const std::vector<std::string>& names) {
  std::vector<TextFile> files;
  files.reserve(names.size());
  for (const auto& name : names) {
    auto file = folder.open_for_reading(name);
    // A failed open is turned into a failed read, so both end as an empty text and the result
    // keeps one record per name, in the order given.
    auto read = file ? platform::read_all(*file) : Result<Bytes>(fail(file.error()));
    files.push_back({name, read ? text::lossy_utf8(as_text(*read)) : std::string()});
  }
  return files;
}

Result<std::vector<TextFile>> read_folder_texts(const platform::Folder& folder) {
  auto names = folder_names(folder, [](const std::string& name) { return name.size() >= 5 && name.ends_with(".json"); });
  if (!names) return fail(names.error());
  unsigned threads = reading_threads();
  if (names->size() < parallel_from || threads == 1) return read_text_files(folder, *names);
  // Both divisions round up so that no name is left over. With 300 names and 8 threads a chunk is
  // 307 / 8 = 38 names and there are 337 / 38 = 8 parts, the last holding 34.
  std::size_t chunk = (names->size() + threads - 1) / threads;
  std::vector<std::vector<TextFile>> parts((names->size() + chunk - 1) / chunk);
  {
    // A jthread joins when destroyed, so the closing brace of this block waits for the readers.
    // The merge below must stay outside it, or it would take parts still being filled.
    std::vector<std::jthread> readers;
    for (std::size_t i = 0; i < parts.size(); ++i)
      readers.emplace_back([&, i] {
        // Each reader fills only its own element of `parts`, which is not resized meanwhile, so no
        // lock is needed. In the example, reader 7 takes names 266 up to min(300, 304) = 300.
        auto first = names->begin() + static_cast<std::ptrdiff_t>(i * chunk);
        auto last = names->begin() + static_cast<std::ptrdiff_t>(std::min(names->size(), (i + 1) * chunk));
        parts[i] = read_text_files(folder, std::vector<std::string>(first, last));
      });
  }
  std::vector<TextFile> files;
  files.reserve(names->size());
  // Joined by part number, not by which thread finished first, so the byte order of the names is
  // kept.
  for (auto& part : parts) std::move(part.begin(), part.end(), std::back_inserter(files));
  return files;
}

Result<std::vector<ListEntry>> library_list(LibraryState& state, const std::string& dir) {
  auto place = path_inside(state, dir);
  if (!place) return fail(place.error());
  auto folder = folder_for_reading(*place);
  if (!folder) return fail(folder.error());
  if (!*folder) return std::vector<ListEntry>();
  auto names = folder_names(**folder, [](const std::string& name) { return !is_temporary_name(name); });
  if (!names) return fail(names.error());
  std::vector<ListEntry> entries;
  for (auto& name : *names) {
    // The file may have gone or become a link since the folder was listed, so such an entry is
    // dropped instead of failing the whole listing.
    auto facts = (*folder)->facts(name);
    if (!facts || facts->is_link) continue;
    // A time before 1970 is negative and would turn into a huge number when cast to unsigned, so
    // it is raised to 0 first.
    entries.push_back({std::move(name), facts->is_directory, facts->size,
                       static_cast<std::uint64_t>(std::max<std::int64_t>(facts->modified_ms, 0))});
  }
  return entries;
}

Result<json> library_read_text(LibraryState& state, const std::string& path) {
  auto place = path_inside(state, path);
  if (!place) return fail(place.error());
  auto read = read_below(*place);
  if (!read) return fail(read.error());
  // Null tells the page that the file is not there, as distinct from an empty file, which gives
  // "".
  if (!*read) return json(nullptr);
  return json(text::lossy_utf8(as_text(**read)));
}

Result<std::vector<TextFile>> library_read_texts(LibraryState& state, const std::string& dir) {
  auto place = path_inside(state, dir);
  if (!place) return fail(place.error());
  auto folder = folder_for_reading(*place);
  if (!folder) return fail(folder.error());
  if (!*folder) return std::vector<TextFile>();
  return read_folder_texts(**folder);
}

namespace {

// The length of valid UTF-8 text in UTF-16 code units: one a character, two from U+10000 on.
std::size_t utf16_length(std::string_view text) {
  std::size_t units = 0;
  for (unsigned char byte : text) {
    // Continuation bytes have the form 10xxxxxx and add nothing; a lead byte of 0xF0 or more adds
    // a second unit for the surrogate pair. "a", U+00E9 and U+1F600 take 1, 2 and 4 bytes and
    // count as 1 + 1 + 2 = 4 units.
    if ((byte & 0xC0) != 0x80) ++units;
    if (byte >= 0xF0) ++units;
  }
  return units;
}

}  // namespace

// One file "a.json" holding "{}" gives the line [["a.json",2]] followed by {}. No separator stands
// between texts, so the lengths and the shared order of the two loops are all that lets a reader
// split them.
Bytes text_pack(const std::vector<TextFile>& files) {
  json lengths = json::array();
  std::size_t size = 0;
  for (const auto& file : files) {
    lengths.push_back(json::array({file.name, utf16_length(file.text)}));
    size += file.text.size();
  }
  // An indent of -1 keeps the list on one line, and JSON escapes a line break inside a name, so
  // the first newline byte always ends the header. Invalid UTF-8 in a name is replaced, where the
  // default handler would throw.
  std::string header = lengths.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
  Bytes pack;
  pack.reserve(header.size() + size);
  pack.insert(pack.end(), header.begin(), header.end());
  for (const auto& file : files) pack.insert(pack.end(), file.text.begin(), file.text.end());
  return pack;
}

Result<Bytes> library_text_pack(LibraryState& state, const std::string& dir) {
  auto files = library_read_texts(state, dir);
  if (!files) return fail(files.error());
  return text_pack(*files);
}

Result<Bytes> library_read_bytes(LibraryState& state, const std::string& path) {
  auto place = path_inside(state, path);
  if (!place) return fail(place.error());
  auto read = read_below(*place);
  if (!read) return fail(read.error());
  // Raw bytes have no null to stand for an absent file, so absence is a failure with this fixed
  // text, unlike in library_read_text.
  if (!*read) return fail("missing");
  return std::move(**read);
}

Status library_write_text(LibraryState& state, const std::string& path, const std::string& text,
                          std::optional<bool> exclusive, const std::optional<lib::ExpectedFile>& expect) {
  auto place = path_inside(state, path);
  if (!place) return fail(place.error());
  // A view of the caller's text, not a copy; the write is over before `text` can go away.
  auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  Placement placement{exclusive.value_or(false) ? Over::never : Over::replace, expect};
  return write_below(*place, bytes, platform::disk(), placement);
}

Status library_write_bytes(LibraryState& state, const lib::RawRequest& request) {
  // The body is the file's raw contents, so the path travels in a header. This write uses the
  // default placement: it replaces what is at the name, with no expected file compared.
  auto path = request.header("x-path");
  if (!path) return fail("missing path");
  const Bytes* bytes = request.bytes();
  if (!bytes) return fail("expected binary data");
  auto place = path_inside(state, *path);
  if (!place) return fail(place.error());
  return write_below(*place, *bytes);
}

Status library_remove(LibraryState& state, const std::string& path) {
  auto place = path_inside(state, path);
  if (!place) return fail(place.error());
  watch::note_own_write(place->full());
  auto folder = folder_for_reading({place->root, place->relative.parent_path()});
  if (!folder) return fail(folder.error());
  // With the folder or the root gone there is no file to remove, so the call succeeds.
  if (!*folder) return done();
  return (*folder)->remove_file(place->relative.filename().native());
}

}  // namespace library
