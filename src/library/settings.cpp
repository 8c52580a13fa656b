// settings.json: reading it at start-up and writing it after each change.
#include <fstream>
#include <iterator>
#include <set>
#include <vector>

#include "library.h"
#include "library/files.h"
#include "platform/files.h"
#include "shell/app.h"

namespace library {
namespace fs = std::filesystem;
namespace {

json optional_text(const std::optional<std::string>& value) { return value ? json(*value) : json(nullptr); }

// The JSON value of `text`; discarded when it is not JSON or names a key twice in one object
// (which would otherwise keep the last).
json parse_without_repeated_keys(std::string_view text) {
  // One key set for each object still open, innermost last, so a key may recur in different
  // objects but not within one: {"a":1,"b":{"a":2}} passes, {"a":1,"a":2} is marked as repeated.
  std::vector<std::set<std::string>> open_objects;
  bool repeated = false;
  auto check = [&](int, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::object_start) open_objects.emplace_back();
    if (event == json::parse_event_t::object_end && !open_objects.empty()) open_objects.pop_back();
    if (event == json::parse_event_t::key && !open_objects.empty() &&
        !open_objects.back().insert(parsed.get<std::string>()).second)
      repeated = true;
    return true;
  };
  // The last argument turns exceptions off: bad syntax gives a discarded value, which
  // parse_settings refuses because it is not an object.
  json value = json::parse(text, check, false);
  return repeated ? json(json::value_t::discarded) : value;
}

// An absent key or null counts as success and leaves `into` as it was; only a value of another
// type fails.
bool read_optional_text(const json& record, const char* key, std::optional<std::string>& into) {
  auto found = record.find(key);
  if (found == record.end() || found->is_null()) return true;
  if (!found->is_string()) return false;
  into = found->get<std::string>();
  return true;
}

// The links may be absent but, unlike the optional texts, not null.
bool read_links(const json& record, std::map<std::string, std::string>& into) {
  auto found = record.find("links");
  if (found == record.end()) return true;
  if (!found->is_object()) return false;
  for (const auto& [id, folder] : found->items()) {
    if (!folder.is_string()) return false;
    into[id] = folder.get<std::string>();
  }
  return true;
}

std::optional<std::string> read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

// The old file may hold a device id and linked folders that a hand edit broke: keep one copy.
Status keep_unreadable_copy(const fs::path& file) {
  auto old = platform::read_whole(file);
  if (!old) return fail(old.error());
  if (!*old) return done();
  return write_atomic(fs::path(file.native() + ".unreadable"), **old);
}

}  // namespace

// Unset values are written as null, which parse_settings reads back as unset.
std::string settings_text(const Settings& settings) {
  json links = json::object();
  for (const auto& [id, folder] : settings.links) links[id] = folder;
  json record = json::object();
  record["libraryFolder"] = optional_text(settings.library_folder);
  record["deviceId"] = optional_text(settings.device_id);
  record["links"] = std::move(links);
  return record.dump(2);
}

// One value of the wrong type refuses the whole text, so the caller never gets half-read settings.
// Keys other than the three read here are ignored.
std::optional<Settings> parse_settings(std::string_view text) {
  json record = parse_without_repeated_keys(text);
  if (!record.is_object()) return std::nullopt;
  Settings settings;
  if (!read_optional_text(record, "libraryFolder", settings.library_folder) ||
      !read_optional_text(record, "deviceId", settings.device_id) || !read_links(record, settings.links))
    return std::nullopt;
  return settings;
}

// settings_file_ may hold the error of the path lookup instead of a path, so it has to be checked
// before the file is read or written.
LibraryState::LibraryState(LoadedSettings loaded)
    : settings(std::move(loaded.settings)),
      settings_file_(std::move(loaded.file)),
      unreadable_(loaded.unreadable) {}

Result<fs::path> settings_path(const shell::App& app) {
  auto folder = app.paths().config_dir();
  if (!folder)
    return fail("The configuration folder could not be found. Set HOME to your home folder and start Corvantile again.");
  return *folder / "settings.json";
}

// A missing file gives empty settings with `unreadable` false, as on a first start. A file that is
// there but cannot be read or parsed also gives empty settings but sets `unreadable`, so that a
// copy can be kept before a save replaces it.
LoadedSettings load_settings(const shell::App& app) {
  LoadedSettings loaded{settings_path(app), {}, false};
  if (!loaded.file) return loaded;
  std::error_code error;
  if (!fs::exists(*loaded.file, error)) return loaded;
  auto text = read_file(*loaded.file);
  auto settings = text ? parse_settings(*text) : std::nullopt;
  if (settings)
    loaded.settings = std::move(*settings);
  else
    loaded.unreadable = true;
  return loaded;
}

// Reads the file anew instead of using the settings in memory, and answers none on any failure.
std::optional<std::string> stored_device_id(const LibraryState& state) {
  const auto& file = state.settings_file();
  if (!file) return std::nullopt;
  auto text = read_file(*file);
  auto settings = text ? parse_settings(*text) : std::nullopt;
  return settings ? settings->device_id : std::nullopt;
}

Status save_settings(LibraryState& state, Settings& settings) {
  const auto& file = state.settings_file();
  if (!file) return fail(file.error());
  // Another copy of the program may have stored this computer's id since this one started.
  if (!settings.device_id) settings.device_id = stored_device_id(state);
  // The copy must come before the write, which replaces the broken text. When the copy fails, the
  // save ends here and settings.json stays as it was.
  if (state.take_unreadable()) {
    if (auto kept = keep_unreadable_copy(*file); !kept) {
      state.keep_unreadable();
      return kept;
    }
  }
  std::string text = settings_text(settings);
  return write_atomic(*file, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace library
