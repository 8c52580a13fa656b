// Slicer exports waiting to be taken back to their models: the table of waiting exports, the
// watcher that fills it, and the commands that list, take and skip them.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "guarded.h"
#include "handoff/records.h"
#include "json.h"
#include "platform/folder_listing.h"
#include "runtime.h"
#include "shell/app.h"

namespace library {
class LibraryState;
}

namespace handoff {

// One export found by the watcher and not yet taken or skipped.
struct WaitingExport {
  std::string token;  // "ho-" and the counter
  std::string item_id;
  std::string file_name;
  std::string slicer;
  std::filesystem::path path;
  std::uint64_t modified_ms = 0;  // when it was found
};

// A waiting export as the page hears of it.
struct PendingExport {
  std::string token;
  std::string item_id;
  std::string file_name;
  std::string slicer;
};
void to_json(json& out, const PendingExport& pending);

struct ExportTable {
  std::map<std::string, WaitingExport> waiting;  // by token
  std::uint64_t counter = 0;                     // the last token's number
};

// The hand-offs waiting for an export, behind a lock; in memory only, empty at every start.
struct HandoffState {
  Guarded<ExportTable> table;
};

// The answer of taking an export: `added` comes before `originalName`.
struct BlobRecord {
  std::string sha256;
  std::string ext;
  std::uint64_t size = 0;
  bool added = false;
  std::string original_name;
};
void to_json(json& out, const BlobRecord& record);

// Takes the export out of the table and notes its time in its record's `attached`, so that the
// unchanged file is not offered again. The record's update is best effort.
Result<WaitingExport> take(const shell::Paths& paths, HandoffState& state, const std::string& token);

// A file found by a scan.
struct ExportCandidate {
  std::filesystem::path path;
  std::string name;  // as text, invalid bytes replaced
  std::uint64_t modified = 0;
  bool operator==(const ExportCandidate&) const = default;
};

// One pass's look at the scan folders: each folder is listed once, each name's stem worked out
// once, and an entry's own attributes read (links not followed) only when asked. No file is opened.
class FolderListings {
 public:
  struct Entry {
    std::string bytes;  // the name as the folder holds it
    std::string name;   // as text, invalid bytes replaced
    std::string stem;   // `model_stem` of the name
    bool looked = false;
    std::optional<platform::Facts> facts;
  };
  struct Listing {
    std::optional<platform::OpenFolder> open;
    std::vector<Entry> entries;        // the exports, in listing order
    std::vector<std::size_t> by_stem;  // their places in `entries`, in order of stem
    // The places of the exports whose stem matches the model's, in listing order.
    std::vector<std::size_t> matching(std::string_view model) const;
    // The entry's own attributes, read at the first ask; null when they cannot be read.
    const platform::Facts* facts_of(Entry& entry);
  };
  Listing& of(const std::filesystem::path& folder);

 private:
  std::map<std::filesystem::path, Listing> listed_;
};

// The record's new exports in its folder and then the slicers' export folders (each scanned once),
// the oldest first: export names of the model's stem, regular files written no earlier than 5 s
// before the hand-off and left alone for 2 s, and not taken or skipped since they last changed.
std::vector<ExportCandidate> find_exports(FolderListings& listings, const std::vector<std::filesystem::path>& folders,
                                          const Record& record, std::uint64_t now);

// Adds the candidate to the table under a new token unless the same file of the same item already
// waits with this time or a later one; answers what to announce.
std::optional<PendingExport> offer(HandoffState& state, const Record& record, const ExportCandidate& candidate);

// How long the watcher sleeps before each pass.
inline constexpr std::chrono::milliseconds watch_interval{3000};

using ThreadMaker = runtime::ThreadMaker;
// Sleeps the interval; false when the watcher is to stop instead.
using Sleep = std::function<bool(std::chrono::milliseconds)>;

// The running watcher, kept as a managed state of its own: its thread and the signal that ends it.
class Watcher {
 public:
  ~Watcher() { stop(); }
  void run(std::thread thread) { thread_ = std::move(thread); }
  const std::shared_ptr<runtime::StopSignal>& signal() const { return signal_; }
  // Tells the watcher to stop and waits until it has, a pass under way included.
  void stop();

 private:
  std::shared_ptr<runtime::StopSignal> signal_ = std::make_shared<runtime::StopSignal>();
  std::thread thread_;
};

// Starts the hand-off watcher on a thread of its own that runs until `stop_watcher`. The program
// stops (exit code 101) when the system cannot make the thread.
void spawn_watcher(shell::App& app, const ThreadMaker& make_thread = {});
// Tells the watcher to stop and waits for it; nothing when none runs.
void stop_watcher(shell::App& app);

// The watcher: sleeps the interval (also before the first pass), runs one pass, and again, until
// a sleep is ended by the stop.
void watch_loop(shell::App& app, const Sleep& sleep, const std::function<void(shell::App&)>& pass);

// One pass: expired records go, and each new export of a kept record is added to the table and
// announced to the page as "slicer-export". Every failure is passed over.
void watch_pass(shell::App& app);
void watch_pass_at(shell::App& app, std::uint64_t now);

Result<std::vector<PendingExport>> handoff_pending(HandoffState& state);
Status handoff_skip(shell::App& app, HandoffState& state, const std::string& token);
// Copies the export into the library's blobs from the descriptor it checked: a regular file of at
// most 2 GiB, opened without following a link.
Result<BlobRecord> handoff_take(shell::App& app, library::LibraryState& library, HandoffState& state,
                                const std::string& token);

}  // namespace handoff
