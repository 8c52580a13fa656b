#include "library/files.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

#include "library.h"
#include "platform/system.h"
#include "text.h"
#include "watch.h"

namespace library {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t longest_part = 200;
constexpr std::size_t parallel_from = 256;
constexpr unsigned most_threads = 8;

bool reserved(char32_t c) {
  return c < 32 || (c >= 127 && c <= 159) || std::u32string_view(U"\"*/:<>?\\|").find(c) != std::u32string_view::npos;
}

bool part_allowed(std::string_view part) {
  if (part.empty() || part.size() > longest_part || part == "." || part == ".." || part.back() == '.') return false;
  if (text::trim_white_space(part) != part) return false;
  auto characters = text::code_points(part);
  return std::none_of(characters.begin(), characters.end(), reserved);
}

Result<fs::path> path_below(const fs::path& root, const std::string& relative) {
  if (relative.empty()) return fail("not a path inside the library");
  fs::path full = root;
  for (std::size_t start = 0;;) {
    std::size_t end = relative.find('/', start);
    std::string_view part = std::string_view(relative).substr(start, end == std::string::npos ? end : end - start);
    if (!part_allowed(part)) return fail("not a path inside the library: " + relative);
    full /= std::string(part);
    if (end == std::string::npos) return full;
    start = end + 1;
  }
}

std::string_view as_text(const Bytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool byte_order(const std::string& a, const std::string& b) { return a < b; }

bool is_temporary_name(std::string_view name) {
  return name.size() >= 4 && name.starts_with('~') && name.ends_with(".tmp");
}

// The names in a folder that `keep` accepts; a folder that is not there has none.
template <typename Keep>
Result<std::vector<std::string>> folder_names(const fs::path& folder, Keep keep) {
  std::vector<std::string> names;
  std::error_code error;
  fs::directory_iterator listing(folder, error);
  if (error == std::errc::no_such_file_or_directory) return names;
  if (error) return fail(platform::error_text(error.value()));
  for (auto end = fs::directory_iterator(); listing != end; listing.increment(error)) {
    if (error) break;
    std::string name = listing->path().filename().native();
    if (text::is_utf8(name) && keep(name)) names.push_back(std::move(name));
  }
  std::stable_sort(names.begin(), names.end(), byte_order);
  return names;
}

unsigned reading_threads() {
  unsigned processors = platform::usable_processors();
  return std::min(processors == 0 ? 4u : processors, most_threads);
}

enum class Over { replace, never };

Status write_through(const fs::path& temp, const fs::path& target, std::span<const std::uint8_t> bytes,
                     const platform::WriteSteps& steps, Over over) {
  {
    auto file = steps.create(temp);
    if (!file) return fail(file.error());
    if (auto written = steps.write(*file, bytes); !written) return written;
    if (auto flushed = steps.flush(*file); !flushed) return flushed;
  }
  if (over == Over::replace) return steps.rename(temp, target);
  auto placed = steps.rename_new(temp, target);
  if (!placed) return fail(placed.error());
  if (!*placed) return fail(name_taken);
  return done();
}

Status write_via_temp(const fs::path& target, std::span<const std::uint8_t> bytes, const platform::WriteSteps& steps,
                      Over over) {
  watch::note_own_write(target);
  if (auto created = create_folders(target.parent_path()); !created) return created;
  fs::path temp = temp_path(target);
  if (auto written = write_through(temp, target, bytes, steps, over); !written) {
    platform::remove_quietly(temp);
    return written;
  }
  return platform::sync_folder(target.parent_path());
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

Result<fs::path> path_inside(LibraryState& state, const std::string& relative) {
  auto folder = root(state);
  if (!folder) return folder;
  return path_below(*folder, relative);
}

fs::path temp_path(const fs::path& target) {
  static std::atomic<std::uint64_t> counter{0};
  std::string name = target.filename().native();
  if (name.empty() || !text::is_utf8(name)) name = "file";
  return target.parent_path() / ("~" + name + "." + std::to_string(platform::process_id()) + "-" +
                                 std::to_string(counter.fetch_add(1)) + ".tmp");
}

Status create_folders(const fs::path& folder) {
  std::vector<fs::path> missing;
  std::error_code error;
  for (fs::path at = folder; !at.empty() && !fs::exists(at, error); at = at.parent_path()) {
    missing.push_back(at);
    if (at == at.parent_path()) break;
  }
  for (auto at = missing.rbegin(); at != missing.rend(); ++at) {
    watch::note_own_write(*at);
    if (!fs::create_directory(*at, error) && error && !fs::is_directory(*at))
      return fail(platform::error_text(error.value()));
  }
  return done();
}

Status write_atomic(const fs::path& target, std::span<const std::uint8_t> bytes, const platform::WriteSteps& steps) {
  return write_via_temp(target, bytes, steps, Over::replace);
}

Status write_new(const fs::path& target, std::span<const std::uint8_t> bytes, const platform::WriteSteps& steps) {
  return write_via_temp(target, bytes, steps, Over::never);
}

std::vector<TextFile> read_text_files(const fs::path& folder, const std::vector<std::string>& names) {
  std::vector<TextFile> files;
  files.reserve(names.size());
  for (const auto& name : names) {
    auto read = platform::read_whole(folder / name);
    files.push_back({name, read && *read ? text::lossy_utf8(as_text(**read)) : std::string()});
  }
  return files;
}

Result<std::vector<TextFile>> read_folder_texts(const fs::path& folder) {
  auto names = folder_names(folder, [](const std::string& name) { return name.size() >= 5 && name.ends_with(".json"); });
  if (!names) return fail(names.error());
  unsigned threads = reading_threads();
  if (names->size() < parallel_from || threads == 1) return read_text_files(folder, *names);
  std::size_t chunk = (names->size() + threads - 1) / threads;
  std::vector<std::vector<TextFile>> parts((names->size() + chunk - 1) / chunk);
  {
    std::vector<std::jthread> readers;
    for (std::size_t i = 0; i < parts.size(); ++i)
      readers.emplace_back([&, i] {
        auto first = names->begin() + static_cast<std::ptrdiff_t>(i * chunk);
        auto last = names->begin() + static_cast<std::ptrdiff_t>(std::min(names->size(), (i + 1) * chunk));
        parts[i] = read_text_files(folder, std::vector<std::string>(first, last));
      });
  }
  std::vector<TextFile> files;
  files.reserve(names->size());
  for (auto& part : parts) std::move(part.begin(), part.end(), std::back_inserter(files));
  return files;
}

Result<std::vector<ListEntry>> library_list(LibraryState& state, const std::string& dir) {
  auto folder = path_inside(state, dir);
  if (!folder) return fail(folder.error());
  auto names = folder_names(*folder, [](const std::string& name) { return !is_temporary_name(name); });
  if (!names) return fail(names.error());
  std::vector<ListEntry> entries;
  for (auto& name : *names) {
    auto facts = platform::entry_facts(*folder / name);
    if (!facts) continue;
    entries.push_back({std::move(name), facts->is_directory, facts->size,
                       static_cast<std::uint64_t>(std::max<std::int64_t>(facts->modified_ms, 0))});
  }
  return entries;
}

Result<json> library_read_text(LibraryState& state, const std::string& path) {
  auto file = path_inside(state, path);
  if (!file) return fail(file.error());
  auto read = platform::read_whole(*file);
  if (!read) return fail(read.error());
  if (!*read) return json(nullptr);
  return json(text::lossy_utf8(as_text(**read)));
}

Result<std::vector<TextFile>> library_read_texts(LibraryState& state, const std::string& dir) {
  auto folder = path_inside(state, dir);
  if (!folder) return fail(folder.error());
  return read_folder_texts(*folder);
}

Result<Bytes> library_read_bytes(LibraryState& state, const std::string& path) {
  auto file = path_inside(state, path);
  if (!file) return fail(file.error());
  auto read = platform::read_whole(*file);
  if (!read) return fail(read.error());
  if (!*read) return fail("missing");
  return std::move(**read);
}

Status library_write_text(LibraryState& state, const std::string& path, const std::string& text,
                          std::optional<bool> exclusive) {
  auto file = path_inside(state, path);
  if (!file) return fail(file.error());
  auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  return exclusive.value_or(false) ? write_new(*file, bytes) : write_atomic(*file, bytes);
}

Status library_write_bytes(LibraryState& state, const lib::RawRequest& request) {
  auto path = request.header("x-path");
  if (!path) return fail("missing path");
  const Bytes* bytes = request.bytes();
  if (!bytes) return fail("expected binary data");
  auto file = path_inside(state, *path);
  if (!file) return fail(file.error());
  return write_atomic(*file, *bytes);
}

Status library_remove(LibraryState& state, const std::string& path) {
  auto file = path_inside(state, path);
  if (!file) return fail(file.error());
  watch::note_own_write(*file);
  return platform::remove_file(*file);
}

}  // namespace library
