/*
 * Looks for fresh slicer exports on a background thread and announces them to the app. Each pass
 * drops expired records, lists the scan folders once through a shared FolderListings, matches
 * export names against each record's model, and puts new finds in the waiting table before
 * emitting an event. The thread sleeps between passes on a signal that stopping also uses, so a
 * stop need not wait out the interval.
 */
#include <algorithm>
#include <string>
#include <system_error>

#include "handoff.h"
#include "handoff/export_folders.h"
#include "handoff/names.h"
#include "platform/system.h"
#include "text.h"

namespace fs = std::filesystem;

namespace handoff {
namespace {

// An export may be slightly older than its record. With started_ms at 100000, a file modified at
// 95000 still counts and one at 94999 does not.
constexpr std::uint64_t written_before_start_ms = 5000;
// A file must have been left unmodified this long before it is offered, which keeps back one still
// being written.
constexpr std::uint64_t settled_ms = 2000;
// A folder is listed up to this many entries, so that a huge one cannot hold a pass up for long.
constexpr std::size_t most_listed = 1'000'000;

// The record's scan folders: its own folder, then the export folders.
std::vector<fs::path> scan_folders(const Record& record, const std::vector<fs::path>& export_folders) {
  std::vector<fs::path> folders{fs::path(record.folder)};
  folders.insert(folders.end(), export_folders.begin(), export_folders.end());
  return folders;
}

std::uint64_t modified_of(const platform::Facts& facts) {
  // A time before 1970 is negative and would turn into a huge number in the cast, so it counts as
  // 0.
  return facts.modified_ms < 0 ? 0 : static_cast<std::uint64_t>(facts.modified_ms);
}

bool is_new(const Record& record, const FolderListings::Entry& entry, const platform::Facts& facts, std::uint64_t now) {
  if (facts.kind != platform::EntryKind::file) return false;
  std::uint64_t modified = modified_of(facts);
  if (modified + written_before_start_ms < record.started_ms) return false;
  // A modification time ahead of the clock gives an age of 0, not a wrapped subtraction, so such a
  // file waits until the clock has passed it by two seconds.
  if ((now > modified ? now - modified : 0) < settled_ms) return false;
  // A name already attached counts again only when the file was modified after the time noted for
  // it, as when the user slices anew under the same name.
  auto attached = record.attached.find(entry.name);
  return attached == record.attached.end() || attached->second < modified;
}

}  // namespace

void Watcher::stop() {
  // The signal must come before the join, or the join would wait on a loop that nothing has told
  // to end. The joinable check lets this run when no thread was started or it was already joined.
  signal_->give();
  if (thread_.joinable()) thread_.join();
}

void spawn_watcher(shell::App& app, const ThreadMaker& make_thread) {
  Watcher& watcher = app.states().manage<Watcher>();
  // The thread holds the app by reference, so the app must outlive it; the signal is captured by
  // value.
  auto body = [&app, signal = watcher.signal()] {
    watch_loop(
        app, [&signal](std::chrono::milliseconds interval) { return signal->sleep_for(interval); }, watch_pass);
  };
  try {
    watcher.run(make_thread ? make_thread(body) : std::thread(body));
  } catch (const std::system_error& error) {
    platform::stop_program(std::string("unable to create the hand-off watcher thread: ") +
                           error.what());
  }
}

void stop_watcher(shell::App& app) {
  if (auto* watcher = app.states().get<Watcher>()) watcher->stop();
}

// Sleeps first, so the first pass comes one interval after the start; a false from sleep ends the
// loop.
void watch_loop(shell::App& app, const Sleep& sleep, const std::function<void(shell::App&)>& pass) {
  while (sleep(watch_interval)) pass(app);
}

FolderListings::Listing& FolderListings::of(const fs::path& folder) {
  // A folder that could not be opened stays in the map with no entries, so later records in the
  // same pass do not try it again.
  auto [found, added] = listed_.try_emplace(folder);
  Listing& listing = found->second;
  if (!added) return listing;
  listing.open = platform::OpenFolder::open(folder);
  if (!listing.open) return listing;
  // Only exports are kept: nothing else in the folder is ever looked at again.
  for (auto& bytes : listing.open->names(most_listed)) {
    if (bytes.starts_with('.') || !is_export_name(bytes)) continue;
    std::string name = text::lossy_utf8(bytes);
    std::string stem = model_stem(name);
    // The raw bytes are kept beside the readable name because the lossy conversion may not lead
    // back to the file on disk.
    listing.entries.push_back({std::move(bytes), std::move(name), std::move(stem)});
  }
  // by_stem holds places in entries, so sorting it leaves the entries themselves in listing order.
  for (std::size_t place = 0; place < listing.entries.size(); ++place) listing.by_stem.push_back(place);
  std::sort(listing.by_stem.begin(), listing.by_stem.end(),
            [&](std::size_t a, std::size_t b) { return listing.entries[a].stem < listing.entries[b].stem; });
  return listing;
}

std::vector<std::size_t> FolderListings::Listing::matching(std::string_view model) const {
  // Every matching stem begins with the model's, so they lie together from the model's on.
  auto first = std::lower_bound(by_stem.begin(), by_stem.end(), model,
                                [&](std::size_t place, std::string_view stem) { return entries[place].stem < stem; });
  std::vector<std::size_t> found;
  // With sorted stems "cap", "cube", "cube_v2", "cup" and the model "cube", the walk starts at
  // "cube" and stops at "cup". The shared beginning only narrows the range; stem_matches decides.
  for (auto at = first; at != by_stem.end() && entries[*at].stem.starts_with(model); ++at)
    if (stem_matches(model, entries[*at].stem)) found.push_back(*at);
  // Back from stem order to listing order.
  std::sort(found.begin(), found.end());
  return found;
}

const platform::Facts* FolderListings::Listing::facts_of(Entry& entry) {
  if (!entry.looked) {
    // Set before the lookup, so a failed one is remembered as well and gives null from then on
    // without asking the disk again.
    entry.looked = true;
    entry.facts = open->entry_facts(entry.bytes);
  }
  return entry.facts ? &*entry.facts : nullptr;
}

std::vector<ExportCandidate> find_exports(FolderListings& listings, const std::vector<fs::path>& folders,
                                          const Record& record, std::uint64_t now) {
  std::string model = model_stem(record.model_file_name);
  std::vector<ExportCandidate> found;
  // Every stem begins with an empty string, so without this a nameless model would have all
  // exports as candidates.
  if (model.empty()) return found;
  std::vector<fs::path> scanned;
  for (const auto& folder : folders) {
    // The record's own folder may also be an export folder; scanning it twice would return its
    // files twice.
    if (std::find(scanned.begin(), scanned.end(), folder) != scanned.end()) continue;
    scanned.push_back(folder);
    auto& listing = listings.of(folder);
    for (std::size_t place : listing.matching(model)) {
      auto& entry = listing.entries[place];
      const platform::Facts* facts = listing.facts_of(entry);
      if (!facts || !is_new(record, entry, *facts, now)) continue;
      found.push_back({folder / entry.bytes, entry.name, modified_of(*facts)});
    }
  }
  // Oldest first; files with equal times keep the order in which they were found.
  std::stable_sort(found.begin(), found.end(),
                   [](const ExportCandidate& a, const ExportCandidate& b) { return a.modified < b.modified; });
  return found;
}

std::optional<PendingExport> offer(HandoffState& state, const Record& record, const ExportCandidate& candidate) {
  auto table = state.table.lock("busy");
  if (!table) return std::nullopt;
  // The same file for the same item is not offered twice while it waits. If it has been modified
  // since, it gets a second entry with a new token.
  for (const auto& [token, waiting] : (*table)->waiting)
    if (waiting.item_id == record.item_id && waiting.path == candidate.path && waiting.modified_ms >= candidate.modified)
      return std::nullopt;
  // Counted up under the table's lock, so two offers cannot share a token: a counter at 4 gives
  // "ho-5".
  std::string token = "ho-" + std::to_string(++(*table)->counter);
  WaitingExport added{token, record.item_id, candidate.name, record.slicer, candidate.path, candidate.modified};
  (*table)->waiting.emplace(token, added);
  return PendingExport{added.token, added.item_id, added.file_name, added.slicer};
}

void watch_pass(shell::App& app) { watch_pass_at(app, now_ms()); }

void watch_pass_at(shell::App& app, std::uint64_t now) {
  HandoffState* state = app.states().get<HandoffState>();
  auto handoffs = folder(app.paths());
  if (!state || !handoffs) return;
  auto [kept, expired] = partition_expired(read_records(*handoffs), now);
  for (const auto& record : expired) {
    // The error code overload keeps a failed removal from throwing and ending the pass; a record
    // left behind is read again next time.
    std::error_code ignored;
    fs::remove(record_path(*handoffs, record.item_id), ignored);
  }
  if (kept.empty()) return;
  auto export_folders = slicer_export_folders();
  // Lives for one pass: records share its listings, and the next pass reads the folders afresh.
  FolderListings listings;
  for (const auto& record : kept)
    for (const auto& candidate : find_exports(listings, scan_folders(record, export_folders), record, now))
      // Announced once the table holds it and its lock is let go.
      if (auto pending = offer(*state, record, candidate)) app.emit("slicer-export", json(*pending));
}

}  // namespace handoff
