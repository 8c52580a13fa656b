/*
 * Keeps one JSON file per item that tells which model was opened, in which slicer, when and from
 * what folder, and which of its exports were already dealt with. Opening a model writes the
 * record, and a later opening for the same item replaces it but carries the list of handled
 * exports over. Reading turns a file back into a record or gives none, so callers see no
 * half-filled ones. Splitting by age only sorts the records; it removes no file.
 */
#include "handoff/records.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <exception>

#include "handoff/names.h"
#include "json.h"
#include "library/files.h"
#include "platform/files.h"
#include "text.h"
#include "tools/listing_steps.h"

namespace fs = std::filesystem;

namespace handoff {
namespace {

constexpr std::array<std::string_view, 6> followed_kinds{"stl", "3mf", "obj", "amf", "stp", "step"};

// The pointer leads into `object` and holds only while that object lives unchanged.
const json* text_member(const json& object, const char* key) {
  auto found = object.find(key);
  return found != object.end() && found->is_string() ? &*found : nullptr;
}

}  // namespace

std::string record_text(const Record& record) {
  json attached = json::object();
  for (const auto& [name, modified] : record.attached) attached[name] = modified;
  json out = json::object();
  out["itemId"] = record.item_id;
  out["modelFileName"] = record.model_file_name;
  out["slicer"] = record.slicer;
  out["startedMs"] = record.started_ms;
  out["folder"] = record.folder;
  out["attached"] = std::move(attached);
  // With the replace handler, invalid UTF-8 is written as the replacement character; the default
  // handler would throw.
  return out.dump(2, ' ', false, json::error_handler_t::replace);
}

std::optional<Record> parse_record(std::string_view text) {
  json parsed = json::parse(text, nullptr, false);
  if (!parsed.is_object()) return std::nullopt;
  const json* item_id = text_member(parsed, "itemId");
  const json* model_file_name = text_member(parsed, "modelFileName");
  const json* slicer = text_member(parsed, "slicer");
  const json* folder = text_member(parsed, "folder");
  auto started = parsed.find("startedMs");
  // A negative or fractional start rejects the whole record, while a bad time in `attached` below
  // costs just its own entry.
  if (!item_id || !model_file_name || !slicer || !folder || started == parsed.end() || !started->is_number_unsigned())
    return std::nullopt;
  // The checks above make these conversions from JSON sure to succeed; on another type they would
  // throw.
  Record record{*item_id, *model_file_name, *slicer, started->get<std::uint64_t>(), *folder, {}};
  if (auto attached = parsed.find("attached"); attached != parsed.end() && attached->is_object())
    for (const auto& [name, modified] : attached->items())
      if (modified.is_number_unsigned()) record.attached[name] = modified.get<std::uint64_t>();
  return record;
}

std::uint64_t now_ms() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

std::optional<fs::path> folder(const shell::Paths& paths) {
  auto data = paths.data_dir();
  if (!data) return std::nullopt;
  return *data / "Handoffs";
}

fs::path record_path(const fs::path& handoffs, std::string_view item_id) {
  // Dots and slashes are dropped from the id, so "../x" gives "x.json" and the path stays in the
  // folder.
  return handoffs / (text::keep_alnum_dash(item_id) + ".json");
}

std::optional<Record> read_record(const fs::path& file) {
  auto bytes = platform::read_whole(file);
  // Two tests, since the read can fail or succeed with nothing inside; both count as no record.
  if (!bytes || !*bytes) return std::nullopt;
  std::string_view text(reinterpret_cast<const char*>((*bytes)->data()), (*bytes)->size());
  if (!text::is_utf8(text)) return std::nullopt;
  return parse_record(text);
}

std::vector<Record> read_records(const fs::path& handoffs) {
  std::vector<Record> records;
  for (const auto& entry : tools::list_folder(handoffs))
    if (auto record = read_record(entry.path())) records.push_back(std::move(*record));
  return records;
}

Status write_record(const fs::path& handoffs, const Record& record) {
  std::string text = record_text(record);
  // The bytes are a view into `text`, which must live until the write returns.
  return library::write_atomic(record_path(handoffs, record.item_id),
                               {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

Partition partition_expired(std::vector<Record> records, std::uint64_t now) {
  Partition partition;
  for (auto& record : records) {
    // The numbers are unsigned: with now 5 and a start of 9 the plain difference would wrap to a
    // huge age, and a record from the future would expire at once.
    std::uint64_t age = now > record.started_ms ? now - record.started_ms : 0;
    (age >= record_life_ms ? partition.expired : partition.kept).push_back(std::move(record));
  }
  return partition;
}

void begin(const shell::Paths& paths, const std::string& item_id, const fs::path& model_file, const std::string& slicer,
           std::uint64_t now) {
  if (!model_file.has_filename()) return;
  std::string name = text::shown_file_name(model_file);
  // Must be asked apart from the kind below: "x.gcode.3mf" is already sliced, yet its extension
  // "3mf" is a followed kind.
  if (is_export_name(name)) return;
  std::string kind = lower_extension(name);
  if (std::find(followed_kinds.begin(), followed_kinds.end(), kind) == followed_kinds.end()) return;
  if (item_id.empty()) return;
  auto handoffs = folder(paths);
  std::string parent = model_file.parent_path().native();
  // The parent is empty for a bare file name, which leaves no folder to search for exports.
  if (!handoffs || parent.empty() || !text::is_utf8(parent)) return;
  Record record{item_id, name, slicer, now, parent, {}};
  // Has to be read before the write below replaces the file; without it, exports already taken or
  // skipped would be offered again after the model is reopened.
  if (auto earlier = read_record(record_path(*handoffs, item_id))) record.attached = std::move(earlier->attached);
  (void)write_record(*handoffs, record);
}

}  // namespace handoff
