/*
 * Opens backup archives and saves new ones. For opening, `backup_pick` turns the user's choice
 * into a grant token, `backup_open` resolves that token, and `open_backup` lists the usable
 * entries and reads the manifest, which is checked for UTF-8 but not parsed here. For saving,
 * `backup_export` checks the entry names, finds the files behind them, asks for a target and hands
 * everything to `write_backup`. Reading skips an entry it cannot use, while saving refuses the
 * whole request over one bad name.
 */
#include "tools/backups.h"

#include <algorithm>
#include <new>
#include <span>

#include "shell/app.h"
#include "text.h"
#include "tools/archive_writer.h"
#include "tools/model_files.h"
#include "tools/packs.h"
#include "tools/save_targets.h"
#include "tools/zip.h"

namespace tools {
namespace fs = std::filesystem;
namespace {

constexpr char not_a_backup[] = "That is not a Corvantile backup (.cvbackup).";
constexpr char unreadable_backup[] =
    "This backup could not be read. It may be damaged or still downloading.";
constexpr char too_many_files[] = "This backup holds more files than Corvantile opens at once.";
constexpr char no_manifest[] = "This file is not a Corvantile backup: it has no manifest.json.";
constexpr char unreadable_manifest[] = "The backup's list of models could not be read.";
constexpr char manifest_too_large[] =
    "The backup's list of models is larger than Corvantile reads.";
constexpr char not_a_place[] = "That is not a place inside a backup.";
constexpr char backup_filter_name[] = "Corvantile backup";

constexpr std::size_t manifest_piece = 1 << 20;

bool is_listed_place(std::string_view name) {
  return (name.starts_with("stls/") || name.starts_with("sidecars/")) &&
         member_parts(name).has_value();
}

// The whole manifest: exactly its declared size, then its end, where the reader checks its CRC-32.
Result<std::string> read_manifest(ZipMemberReader& reader, std::uint64_t declared) {
  std::string manifest;
  try {
    manifest.resize(static_cast<std::size_t>(declared));
  } catch (const std::bad_alloc&) {
    return fail(unreadable_manifest);
  }
  auto* bytes = reinterpret_cast<std::uint8_t*>(manifest.data());
  for (std::size_t filled = 0; filled < manifest.size();) {
    auto got =
        reader.read(std::span(bytes + filled, std::min(manifest_piece, manifest.size() - filled)));
    // A read of 0 before the string is full means that the member is shorter than declared.
    if (!got || *got == 0) return fail(unreadable_manifest);
    filled += *got;
  }
  // One byte of room is enough to tell a member longer than declared from one that ends where it
  // should.
  std::uint8_t past_end[1];
  auto more = reader.read(past_end);
  if (!more || *more != 0 || !text::is_utf8(manifest)) return fail(unreadable_manifest);
  return manifest;
}

}  // namespace

void to_json(json& out, const BackupFile& file) {
  out = json{{"index", file.index}, {"name", file.name}};
}

void to_json(json& out, const OpenedBackup& backup) {
  out = json{{"manifest", backup.manifest}, {"files", backup.files}};
}

void to_json(json& out, const BackupSaved& saved) {
  out = json{{"fileName", saved.file_name}, {"models", saved.models}, {"missing", saved.missing}};
}

Result<OpenedBackup> open_backup(const fs::path& path) {
  if (!is_backup_file(path)) return fail(not_a_backup);
  auto archive = open_zip(path);
  if (!archive) return fail(unreadable_backup);
  zip_t* zip = archive->get();
  zip_int64_t entries = zip_get_num_entries(zip, 0);
  if (entries < 0) return fail(unreadable_backup);
  // Negative counts are gone by now, so the cast keeps the value.
  if (static_cast<std::uint64_t>(entries) > entry_limit) return fail(too_many_files);

  OpenedBackup backup;
  std::optional<zip_uint64_t> manifest;
  // An entry that cannot be used is passed over, so one odd member does not spoil the backup.
  for (zip_uint64_t index = 0; index < static_cast<zip_uint64_t>(entries); ++index) {
    zip_stat_t stat;
    if (!data_is_reachable(zip, index) || zip_stat_index(zip, index, ZIP_FL_ENC_RAW, &stat) != 0)
      continue;
    std::string_view raw(stat.name);
    // A trailing separator marks a folder. Both kinds are tested because backslashes are replaced
    // only further down.
    if (raw.ends_with('/') || raw.ends_with('\\')) continue;
    if (stat.encryption_method != ZIP_EM_NONE || is_symbolic_link(zip, index)) continue;
    std::string name = stored_name_text(raw);
    // Lets "stls\a.stl" match the "stls/" prefix.
    std::replace(name.begin(), name.end(), '\\', '/');
    // `index` is the entry's position in the archive, not in `files`, so the listed numbers can
    // have gaps. If two entries are called "manifest.json", the later one is used.
    if (name == "manifest.json")
      manifest = index;
    else if (is_listed_place(name))
      backup.files.push_back({static_cast<std::uint32_t>(index), std::move(name)});
  }
  if (!manifest) return fail(no_manifest);

  zip_stat_t stat;
  // Without a known size neither the limit nor the allocation could be worked out, so the backup
  // is refused.
  if (zip_stat_index(zip, *manifest, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
    return fail(unreadable_manifest);
  if (stat.size > manifest_limit) return fail(manifest_too_large);
  zip_file_t* file = zip_fopen_index(zip, *manifest, 0);
  if (!file) return fail(unreadable_manifest);
  // The archive moves into the reader along with the open member; `archive` must not be used after
  // this.
  ZipMemberReader reader(std::move(*archive), file, stat.size);
  auto text = read_manifest(reader, stat.size);
  if (!text) return fail(text.error());
  backup.manifest = std::move(*text);
  return backup;
}

bool is_backup_place(std::string_view entry) {
  // "stls/" alone passes this test, but its empty last part is refused in the loop below.
  if (entry.size() < 5 || !(entry.starts_with("stls/") || entry.starts_with("sidecars/")))
    return false;
  // ".." is refused anywhere, even within a name such as "stls/a..b.stl".
  if (entry.find("..") != std::string_view::npos || entry.find('\\') != std::string_view::npos ||
      entry.find('\0') != std::string_view::npos)
    return false;
  // `<=` gives a trailing slash its empty last part: for "stls/" the second round starts at 5,
  // equal to the size, and finds "". For "stls/a.stl" `start` ends at 11, past the size of 10.
  for (std::size_t start = 0; start <= entry.size();) {
    std::size_t end = std::min(entry.find('/', start), entry.size());
    std::string_view part = entry.substr(start, end - start);
    if (part.empty() || part == ".") return false;
    start = end + 1;
  }
  return true;
}

Result<json> backup_pick(shell::App& app, sources::Granted& granted) {
  auto chosen = app.dialogs().pick_files({"Open a Corvantile backup from the Mac, iPhone or iPad",
                                          {{backup_filter_name, {"cvbackup"}}},
                                          false});
  // A closed dialog is not an error; it answers JSON null.
  if (chosen.empty()) return json(nullptr);
  return json(sources::picked_file(granted, chosen.front(), std::nullopt));
}

Result<OpenedBackup> backup_open(sources::Granted& granted, const std::string& source) {
  auto path = granted.resolve(source);
  if (!path) return fail(path.error());
  return open_backup(*path);
}

Result<json> backup_export(shell::App& app, library::LibraryState& state,
                           const std::string& manifest, const std::vector<lib::BackupModel>& models,
                           const std::vector<lib::BackupSliced>& sliced,
                           const std::string& suggested) {
  // Every name is checked before a file is looked up or the dialog opens, so a bad one costs the
  // user nothing.
  for (const auto& model : models)
    if (!is_backup_place(model.entry)) return fail(not_a_place);
  for (const auto& file : sliced)
    if (!is_backup_place(file.entry)) return fail(not_a_place);

  std::vector<ArchiveEntry> entries;
  BackupSaved saved;
  for (const auto& model : models) {
    // A model without a file does not stop the backup; it is counted and reported in `missing`.
    if (auto file = model_path(state, model.model))
      entries.push_back({model.entry, *file});
    else
      ++saved.missing;
  }
  // Taken before the sliced files join `entries`, so it counts models alone. Five models, one
  // without a file, and three sliced files give 4 models and 1 missing.
  saved.models = static_cast<std::uint32_t>(entries.size());
  // A sliced file that has no blob is left out without being counted.
  for (const auto& file : sliced)
    if (auto blob = blob_path(state, file.sha256, file.ext)) entries.push_back({file.entry, *blob});

  auto chosen = app.dialogs().save_file({"Save a backup for the Mac, iPhone or iPad",
                                         safe_file_name(suggested, "cvbackup"),
                                         {{backup_filter_name, {"cvbackup"}}}});
  // Cancelling also answers JSON null, and nothing has been written by then.
  if (!chosen) return json(nullptr);
  if (auto written = write_backup(*chosen, manifest, entries); !written)
    return fail(not_saved(written.error()));
  saved.file_name = text::shown_file_name(*chosen);
  return json(saved);
}

}  // namespace tools
