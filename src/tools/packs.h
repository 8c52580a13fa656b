// Packs of models (ZIP, 7z, RAR): their listing and the member path rule. The kind tests by
// extension live in file_kinds.h.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "file_kinds.h"
#include "json.h"

namespace tools {

struct ArchiveModel {
  std::uint32_t index = 0;  // position in a ZIP's central directory; 0 for unpacked members
  std::string name;
  std::string folder;
  std::string source;                  // grant token of an unpacked 7z/RAR member; empty for ZIP
  std::filesystem::path unpacked_file;  // never sent to the page
};

struct ArchiveListing {
  std::vector<ArchiveModel> models;
  std::uint32_t skipped = 0;
};

void to_json(json& out, const ArchiveModel& model);
void to_json(json& out, const ArchiveListing& listing);

// 16 GiB: the most a pack may unpack to, and the most one ZIP member may hold.
inline constexpr std::uint64_t unpack_limit = 17'179'869'184;
// The most entries (ZIP) or listing lines (7z, RAR) a pack may have.
inline constexpr std::size_t entry_limit = 100'000;

// The parts of a member's stored name, or none when the member is a folder, leaves the pack, is
// hidden, is resource-fork litter, holds a control character (U+0000–U+001F, U+007F) or is not a
// model kind.
std::optional<std::vector<std::string>> member_parts(std::string_view name);

// The pack's file name without its extension when that is valid text and not blank, else "Archive".
std::string pack_folder_label(const std::filesystem::path& pack);

// The listed model for member parts: the last part is the name; a first part equal to the label
// is dropped when more follow; the folder is the label and the other parents.
ArchiveModel model_of(const std::vector<std::string>& parts, const std::string& label);

// Adds `size` to `total`; false (the limit is passed) when the sum is over `unpack_limit` or
// would wrap.
bool add_within_unpack_limit(std::uint64_t& total, std::uint64_t size);

using file_kinds::is_7z_or_rar;
using file_kinds::is_backup_file;
using file_kinds::is_shared_file;

}  // namespace tools
