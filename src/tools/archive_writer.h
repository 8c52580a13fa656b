// The ZIP archives the program writes: backups (a manifest, then the models and their sliced files)
// and ZIPs of chosen models. One writer for both: entries streamed from disk in the order given,
// ".3mf" and ".bgcode" stored and the rest deflated at level 6, every entry dated 1980-01-01
// 00:00:00, non-ASCII names flagged UTF-8, ZIP64 where a file needs it, written through a temporary
// file beside the target that is flushed, renamed over it and whose folder is synced.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/beneath.h"
#include "result.h"

namespace tools {

struct ArchiveEntry {
  std::string name;  // the entry's name inside the archive
  std::filesystem::path source;
};

// Whether an entry of this name is stored rather than deflated: ".3mf" and ".bgcode" files are
// ZIP files or compressed already.
bool is_stored_entry(std::string_view name);

// Writes the archive at `target`: "manifest.json" first when a manifest is given, then `entries`.
// On failure the target is as it was, no temporary file is left, and the answer is the system's
// text or the archive writer's.
Status write_archive(const std::filesystem::path& target,
                     const std::optional<std::string>& manifest,
                     const std::vector<ArchiveEntry>& entries,
                     const platform::WriteSteps& steps = platform::disk());

inline Status write_backup(const std::filesystem::path& target, const std::string& manifest,
                           const std::vector<ArchiveEntry>& entries,
                           const platform::WriteSteps& steps = platform::disk()) {
  return write_archive(target, manifest, entries, steps);
}

inline Status write_zip(const std::filesystem::path& target,
                        const std::vector<ArchiveEntry>& entries,
                        const platform::WriteSteps& steps = platform::disk()) {
  return write_archive(target, std::nullopt, entries, steps);
}

}  // namespace tools
