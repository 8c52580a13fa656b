// The scan of a linked folder: its model files, depth first in byte order of names. Links are
// followed, but every folder (by device and inode) is read once per scan however many paths lead
// to it, so neither a link back up nor a lattice of links repeats anything; and a scan that would
// examine more than its bound of entries and folders is refused rather than left to run on.
#include <algorithm>
#include <set>

#include "file_kinds.h"
#include "library.h"
#include "links.h"
#include "platform/folder_listing.h"
#include "platform/placeholders.h"
#include "text.h"

namespace links {
namespace fs = std::filesystem;
namespace {

constexpr char place_gone[] =
    "The linked folder is not there now. Reconnect the drive it is on, or locate it again in Settings.";
constexpr char too_many_entries[] =
    "This folder holds more than 1,000,000 files and folders, more than Corvantile reads in one pass. "
    "Link a folder further down that holds your models.";

struct Scan {
  fs::path place;
  std::size_t most = most_examined;
  std::set<platform::Identity> visited;
  std::vector<ScanEntry> found;
  std::size_t examined = 0;  // entries listed and folders opened

  bool full() const { return found.size() >= most_scanned; }
  bool cut_short() const { return examined > most; }
  // Counts `more` examined; true once the scan is past its bound.
  bool examine(std::size_t more) {
    examined += more;
    return cut_short();
  }
  bool done() const { return full() || cut_short(); }
};

void scan_folder(Scan& scan, const platform::OpenFolder& folder, const std::string& prefix, int depth);

void enter_folder(Scan& scan, const platform::OpenFolder& parent, const std::string& name, const std::string& relative,
                  int depth) {
  if (depth >= deepest_scanned || library::skip_folder(scan.place / relative)) return;
  if (scan.examine(1)) return;
  auto folder = parent.open_child(name);
  if (!folder || !scan.visited.insert(folder->identity()).second) return;
  scan_folder(scan, *folder, relative, depth + 1);
}

void scan_folder(Scan& scan, const platform::OpenFolder& folder, const std::string& prefix, int depth) {
  // One name past the bound is enough to know the scan is cut short.
  auto names = folder.names(scan.most - std::min(scan.examined, scan.most) + 1);
  if (scan.examine(names.size())) return;
  std::sort(names.begin(), names.end());
  for (const auto& name : names) {
    if (scan.done()) return;
    if (!text::is_utf8(name) || name.starts_with('.') || !valid_part(name)) continue;
    auto facts = folder.child_facts(name);
    if (!facts) continue;
    std::string relative = prefix.empty() ? name : prefix + "/" + name;
    if (facts->kind == platform::EntryKind::folder) {
      enter_folder(scan, folder, name, relative, depth);
    } else if (facts->kind == platform::EntryKind::file && file_kinds::model_extension(name)) {
      bool online_only = platform::is_online_only(scan.place / relative);
      auto modified_ms = static_cast<std::uint64_t>(std::max<std::int64_t>(facts->modified_ms, 0));
      scan.found.push_back({std::move(relative), facts->size, modified_ms, online_only});
    }
  }
}

}  // namespace

Result<std::vector<ScanEntry>> scan_link(const fs::path& place, std::size_t most) {
  auto facts = platform::facts_of(place);
  if (!facts || !*facts || (*facts)->kind != platform::EntryKind::folder) return fail(place_gone);
  Scan scan{place, most, {}, {}};
  if (auto top = platform::OpenFolder::open(place)) {
    scan.visited.insert(top->identity());
    scan_folder(scan, *top, "", 0);
  }
  // A short answer would read as the whole folder, and models past the cut as gone.
  if (scan.cut_short()) return fail(too_many_entries);
  return std::move(scan.found);
}

}  // namespace links
