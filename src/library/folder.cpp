// Which folder is the library on this computer, and this computer's device id and name.
#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "edition.h"
#include "library.h"
#include "library/blobs.h"
#include "library/files.h"
#include "library/leftovers.h"
#include "platform/beneath.h"
#include "platform/known_folders.h"
#include "platform/system.h"
#include "shell/app.h"
#include "text.h"
#include "watch.h"

namespace library {
namespace fs = std::filesystem;
namespace {

// A folder holding a file of this name is taken as an existing library: choose_root uses it as it
// is, and the model count passes it over.
constexpr char marker[] = "corvantile.json";
constexpr char new_library_name[] = "Corvantile Library";
// Counting stops here, so a result of 500 means at least 500, and library_choose then sets `more`.
constexpr std::uint32_t most_counted = 500;
// The chosen folder is depth 0 and subfolders are entered from depths up to this one, so the
// deepest folders listed are at depth 8.
constexpr int deepest_counted_folder = 7;

std::string shown(const fs::path& path) { return text::lossy_utf8(path.native()); }

// The error_code form does not throw; a folder that cannot be looked into counts as having no
// marker.
bool holds_marker(const fs::path& folder) {
  std::error_code error;
  return fs::is_regular_file(folder / marker, error);
}

// Entries that systems leave behind by themselves should not make a folder look used. Lowering the
// name first lets "Thumbs.db" match.
bool ignorable(const std::string& name) {
  std::string lower = text::ascii_lower(name);
  return lower.starts_with('.') || lower == "thumbs.db" || lower == "desktop.ini";
}

// The counter is shared by reference through the recursion, so the limit holds for the whole tree
// and not for each folder. A folder that cannot be listed adds nothing, and the count goes on with
// its siblings.
void count_in(const fs::path& folder, int depth, std::uint32_t& counter) {
  std::error_code error;
  fs::directory_iterator listing(folder, error);
  if (error) return;
  for (auto end = fs::directory_iterator(); listing != end && counter < most_counted; listing.increment(error)) {
    if (error) return;
    const fs::path& entry = listing->path();
    // Linked folders are not entered, which keeps a link to a parent from sending the count in
    // circles. A link whose own name has a model extension still counts as a model.
    bool link = listing->is_symlink(error);
    if (!link && listing->is_directory(error)) {
      if (depth <= deepest_counted_folder && !skip_folder(entry)) count_in(entry, depth + 1, counter);
    } else if (model_extension(entry) && !entry.filename().native().starts_with('.')) {
      ++counter;
    }
  }
}

// Reads the settings without locking, so the caller must hold the settings lock. folder_exists is
// false both with no folder chosen and with a chosen one that is gone, for example on an unplugged
// drive.
LibraryInfo info(const Settings& settings) {
  std::error_code error;
  bool exists = settings.library_folder && fs::is_directory(*settings.library_folder, error);
  return LibraryInfo{settings.library_folder, settings.device_id, exists, std::nullopt};
}

// Makes `folder` the library folder: created first, then stored and saved.
Status set_folder(LibraryState& state, Settings& settings, const fs::path& folder) {
  // The path is kept as text and sent to the page in JSON, so a name that is not UTF-8 is refused
  // before anything is created.
  if (!text::is_utf8(folder.native())) return fail(edition::folder_name_not_text);
  // Creating comes before storing, so a folder that cannot be made leaves the earlier choice in
  // the settings.
  if (auto created = create_folders(folder); !created) return created;
  settings.library_folder = folder.native();
  return save_settings(state, settings);
}

// Shared end of the three ways to choose a folder; the caller holds the settings lock. Leftovers
// are removed only once the folder has been created and saved as the library.
Result<LibraryInfo> adopt(LibraryState& state, Settings& settings, const fs::path& folder) {
  if (auto set = set_folder(state, settings, folder); !set) return fail(set.error());
  remove_leftovers(folder, std::chrono::system_clock::now());
  return info(settings);
}

bool valid_device_id(const std::string& id) {
  // Written out as ASCII ranges because isalnum depends on the locale. "ab12" passes, while "ab1"
  // is too short and "ab-12" has a character outside the ranges.
  auto letter_or_digit = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
  return id.size() >= 4 && id.size() <= 40 && std::all_of(id.begin(), id.end(), letter_or_digit);
}

// COMPUTERNAME, else HOSTNAME; when neither is set, the system's host name.
std::string raw_computer_name() {
  const char* computer = std::getenv("COMPUTERNAME");
  if (computer && text::is_utf8(computer)) return computer;
  const char* host = std::getenv("HOSTNAME");
  if (host) return host;
  // The system is asked only when neither variable is set. A COMPUTERNAME that is not UTF-8, with
  // no HOSTNAME, gives an empty string, which computer_name replaces with its fallback.
  return computer ? std::string() : platform::host_name();
}

}  // namespace

void to_json(json& out, const LibraryInfo& info) {
  out = json::object();
  out["folder"] = info.folder ? json(*info.folder) : json(nullptr);
  out["deviceId"] = info.device_id ? json(*info.device_id) : json(nullptr);
  out["folderExists"] = info.folder_exists;
  // The key is written as null when there is no offer, so the answer has the same keys either way.
  if (!info.offer) {
    out["offer"] = nullptr;
    return;
  }
  json offer = json::object();
  offer["path"] = info.offer->path;
  offer["models"] = info.offer->models;
  offer["more"] = info.offer->more;
  offer["defaultLibrary"] = info.offer->default_library ? json(*info.offer->default_library) : json(nullptr);
  out["offer"] = std::move(offer);
}

// Keeps the library's files from mixing with other files. A folder with the marker, or with
// nothing but ignorable entries, is used itself; one holding "photo.jpg" gets a "Corvantile
// Library" subfolder. An empty folder counts as ignorable because all_of is true for no entries,
// and one that cannot be read is returned unchanged.
fs::path choose_root(const fs::path& folder) {
  if (holds_marker(folder)) return folder;
  auto opened = platform::Folder::open(folder);
  auto entries = opened ? opened->readable_entries() : std::nullopt;
  if (!entries) return folder;
  bool only_ignorable = std::all_of(entries->begin(), entries->end(), [](const auto& entry) { return ignorable(entry.name); });
  return only_ignorable ? folder : folder / new_library_name;
}

std::uint32_t count_models(const fs::path& folder) {
  std::uint32_t counter = 0;
  count_in(folder, 0, counter);
  return counter;
}

std::optional<fs::path> default_folder() {
  auto documents = platform::documents();
  if (!documents) return std::nullopt;
  return *documents / new_library_name;
}

// Used for folders below the counted one, not for the counted folder itself; library_choose tests
// that one for the marker on its own.
bool skip_folder(const fs::path& folder) {
  return folder.filename().native().starts_with('.') || holds_marker(folder);
}

Result<LibraryInfo> library_info(LibraryState& state) {
  auto settings = state.settings.lock(settings_unavailable);
  if (!settings) return fail(settings.error());
  return info(**settings);
}

Result<LibraryInfo> library_choose(shell::App& app, LibraryState& state) {
  auto picked = app.dialogs().pick_folder({"Choose a folder for your Corvantile library"});
  // Counted before the settings lock is taken, so that no other command waits on a large folder.
  std::uint32_t models = picked && !holds_marker(*picked) ? count_models(*picked) : 0;
  auto settings = state.settings.lock(settings_unavailable);
  if (!settings) return fail(settings.error());
  // A cancelled dialog changes nothing and answers with the present state.
  if (!picked) return info(**settings);
  if (!holds_marker(*picked)) {
    if (models > 0) {
      // A folder with models in it is only remembered here, and the settings stay as they are. The
      // choice takes effect when library_use_picked is called; library_use_default takes the
      // Documents folder instead.
      auto waiting = state.waiting_folder.lock(settings_unavailable);
      if (!waiting) return fail(waiting.error());
      **waiting = *picked;
      LibraryInfo offered = info(**settings);
      auto fallback = default_folder();
      offered.offer = FolderOffer{shown(*picked), models, models >= most_counted,
                                  fallback ? std::optional(shown(*fallback)) : std::nullopt};
      return offered;
    }
  }
  return adopt(state, **settings, choose_root(*picked));
}

Result<LibraryInfo> library_use_picked(shell::App&, LibraryState& state) {
  std::optional<fs::path> folder;
  {
    // This lock is released at the end of the block, before the settings lock is taken.
    // library_choose takes the waiting lock while holding the settings lock, so holding both here
    // in the opposite order could deadlock.
    auto waiting = state.waiting_folder.lock(settings_unavailable);
    if (!waiting) return fail(waiting.error());
    // The folder is taken out as it is read, so a second call without a new choice finds none and
    // fails below.
    folder = std::exchange(**waiting, std::nullopt);
  }
  auto settings = state.settings.lock(settings_unavailable);
  if (!settings) return fail(settings.error());
  if (!folder) return fail("No folder is waiting to be used. Choose the folder again.");
  // The root is worked out from the folder as it is now, not as it was when it was picked.
  return adopt(state, **settings, choose_root(*folder));
}

Result<LibraryInfo> library_use_default(shell::App&, LibraryState& state) {
  auto settings = state.settings.lock(settings_unavailable);
  if (!settings) return fail(settings.error());
  auto folder = default_folder();
  if (!folder) return fail("The Documents folder could not be found. Choose a folder for the library instead.");
  // default_folder already ends in the library's own name, so choose_root is not asked for a
  // subfolder.
  return adopt(state, **settings, *folder);
}

Result<LibraryInfo> library_forget(shell::App& app, LibraryState& state) {
  auto settings = state.settings.lock(settings_unavailable);
  if (!settings) return fail(settings.error());
  (*settings)->library_folder.reset();
  if (auto saved = save_settings(state, **settings); !saved) return fail(saved.error());
  // Watching ends only after the change is saved; a failed save returns earlier and leaves the
  // watches running. The watch state may not be there, hence the test. The library's files are not
  // touched.
  if (auto* watch = app.states().get<watch::WatchState>()) watch::stop_all(*watch);
  return info(**settings);
}

Result<LibraryInfo> library_set_device(shell::App&, LibraryState& state, const std::string& device_id) {
  if (!valid_device_id(device_id)) return fail("a device id is 4 to 40 letters or digits");
  auto settings = state.settings.lock(settings_unavailable);
  if (!settings) return fail(settings.error());
  // Two copies started on a new computer both ask; the one that asks second takes the first one's id.
  if (!(*settings)->device_id) (*settings)->device_id = stored_device_id(state);
  // An id already held is never replaced, so the answer may carry another id than the one passed
  // in, and the caller must go by the answer.
  if (!(*settings)->device_id) {
    (*settings)->device_id = device_id;
    if (auto saved = save_settings(state, **settings); !saved) return fail(saved.error());
  }
  return info(**settings);
}

std::string computer_name() {
  // Trimming comes last, so a name of which only spaces remain becomes empty and takes the
  // fallback.
  std::string name = text::trim_white_space(text::take_printable(raw_computer_name(), 80));
  return name.empty() ? std::string(edition::this_computer) : name;
}

}  // namespace library
