/*
 * Lists, takes and skips the waiting exports and shapes what is answered about them as JSON.
 * Skipping is taking with the export thrown away, so either way it leaves the table and is noted
 * in its item's record. The lock guards the table in memory and is released before the record's
 * file is touched.
 */
#include "handoff.h"

namespace handoff {
namespace {

constexpr char busy[] = "busy";
constexpr char not_waiting[] = "That export is no longer waiting.";

// Notes the taken export in its item's record, when that record is there to be read.
void note_taken(const shell::Paths& paths, const WaitingExport& taken) {
  auto handoffs = folder(paths);
  if (!handoffs) return;
  auto record = read_record(record_path(*handoffs, taken.item_id));
  // No record is made here, so an item whose record is gone stays without one and the take still
  // succeeds.
  if (!record) return;
  // Keyed by file name, so a newer export under the same name replaces the earlier time.
  record->attached[taken.file_name] = taken.modified_ms;
  (void)write_record(*handoffs, *record);
}

}  // namespace

void to_json(json& out, const PendingExport& pending) {
  out = json::object();
  out["token"] = pending.token;
  out["itemId"] = pending.item_id;
  out["fileName"] = pending.file_name;
  out["slicer"] = pending.slicer;
}

void to_json(json& out, const BlobRecord& record) {
  out = json::object();
  out["sha256"] = record.sha256;
  out["ext"] = record.ext;
  out["size"] = record.size;
  out["added"] = record.added;
  out["originalName"] = record.original_name;
}

Result<WaitingExport> take(const shell::Paths& paths, HandoffState& state, const std::string& token) {
  // Declared outside the block so that the export outlives the lock.
  std::optional<WaitingExport> taken;
  {
    auto table = state.table.lock(busy);
    if (!table) return fail(table.error());
    auto found = (*table)->waiting.find(token);
    // A token taken twice ends here the second time, because the first take erased its entry.
    if (found == (*table)->waiting.end()) return fail(not_waiting);
    // Moved out before the erase, which destroys the entry.
    taken = std::move(found->second);
    (*table)->waiting.erase(found);
  }
  note_taken(paths, *taken);
  return std::move(*taken);
}

Result<std::vector<PendingExport>> handoff_pending(HandoffState& state) {
  auto table = state.table.lock(busy);
  if (!table) return fail(table.error());
  std::vector<PendingExport> pending;
  // Copies what the page needs and leaves out the path. The order is that of the tokens as text,
  // so "ho-10" comes before "ho-2".
  for (const auto& [token, waiting] : (*table)->waiting)
    pending.push_back({waiting.token, waiting.item_id, waiting.file_name, waiting.slicer});
  return pending;
}

Status handoff_skip(shell::App& app, HandoffState& state, const std::string& token) {
  auto taken = take(app.paths(), state, token);
  if (!taken) return fail(taken.error());
  return done();
}

}  // namespace handoff
