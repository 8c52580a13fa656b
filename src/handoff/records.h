// Hand-off records: which library item a model opened in a slicer belongs to, one small JSON file
// per item in the folder "Handoffs" of the program's data folder, kept for a week.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"
#include "shell/paths.h"

namespace handoff {

struct Record {
  std::string item_id;
  std::string model_file_name;  // as text, invalid bytes replaced
  std::string slicer;           // the slicer's name for the user
  std::uint64_t started_ms = 0;
  std::string folder;           // the opened model file's folder
  // The exports already taken or skipped: file name to its modification time (ms) when seen.
  std::map<std::string, std::uint64_t> attached;
};

// A record this old (or older) is removed.
inline constexpr std::uint64_t record_life_ms = 604'800'000;  // 7 days

// The record's file text: two-space indented JSON, keys in the order of `Record`, `attached` in
// byte order of its names, no newline at the end.
std::string record_text(const Record& record);
// A record read from its file text: the first five keys are required, `attached` may be missing,
// other keys are ignored.
std::optional<Record> parse_record(std::string_view text);

// Milliseconds since 1970 (0 before).
std::uint64_t now_ms();

// The data folder joined with "Handoffs"; none when the data folder cannot be learned.
std::optional<std::filesystem::path> folder(const shell::Paths& paths);
// "<the item id's ASCII letters, digits and "-">.json" in `handoffs`.
std::filesystem::path record_path(const std::filesystem::path& handoffs, std::string_view item_id);
// The record in `file`; none when it cannot be read or is no record.
std::optional<Record> read_record(const std::filesystem::path& file);
// Every record that can be read, in listing order; anything else in the folder is passed over.
std::vector<Record> read_records(const std::filesystem::path& handoffs);
// Writes the record's file (the folder made when missing) through a temporary file, so that a cut
// write never leaves half a record.
Status write_record(const std::filesystem::path& handoffs, const Record& record);

struct Partition {
  std::vector<Record> kept;
  std::vector<Record> expired;
};
// Splits records by age (a start in the future counts as age 0), each list in input order.
Partition partition_expired(std::vector<Record> records, std::uint64_t now);

// Registers the hand-off of a model file opened in `slicer` for `item_id`, carrying over the
// exports its earlier record already took. Only model kinds a slicer exports from are followed, and
// only a folder whose name is text (a lossy name would be watched in vain). Every failure is silent.
void begin(const shell::Paths& paths, const std::string& item_id, const std::filesystem::path& model_file,
           const std::string& slicer, std::uint64_t now = now_ms());

}  // namespace handoff
