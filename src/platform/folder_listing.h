// Folders outside the library read as the user made them: links are followed, and a folder
// reached along two paths is known to be one.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "result.h"

namespace platform {

// The same file or folder, whatever path reached it, has one identity.
struct Identity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  auto operator<=>(const Identity&) const = default;
};

struct Facts {
  EntryKind kind = EntryKind::other;
  std::uint64_t size = 0;         // bytes of a file
  std::int64_t modified_ms = 0;   // since 1970-01-01 UTC, negative before
  Identity identity;
};

// What `path` names, links followed; none when nothing is there (a dangling link included).
Result<std::optional<Facts>> facts_of(const std::filesystem::path& path);

// A folder open for listing, reached with links followed; closed when dropped.
class OpenFolder {
 public:
  // None when the folder cannot be opened.
  static std::optional<OpenFolder> open(const std::filesystem::path& path);
  std::optional<OpenFolder> open_child(const std::string& name) const;

  // The names of its entries but "." and "..", in the order the system lists them, at most `most`
  // of them; a listing that fails part-way gives the names read until then.
  std::vector<std::string> names(std::size_t most) const;
  // What the entry `name` names, links followed; none when that cannot be read.
  std::optional<Facts> child_facts(const std::string& name) const;
  // The entry `name` itself: a link is `EntryKind::link`, never followed.
  std::optional<Facts> entry_facts(const std::string& name) const;
  Identity identity() const;

 private:
  explicit OpenFolder(File folder) : folder_(std::move(folder)) {}
  File folder_;
};

}  // namespace platform
