// The scan of a linked folder: its model files, depth first in byte order of names. Links are
// followed, but never into a folder already on the way down from the linked folder, so a link
// back up is passed over however the tree is drawn.
#include <algorithm>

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

struct Scan {
  fs::path place;
  std::vector<platform::Identity> descent;  // the folders from the linked folder to the one being read
  std::vector<ScanEntry> found;

  bool full() const { return found.size() >= most_scanned; }
};

void scan_folder(Scan& scan, const platform::OpenFolder& folder, const std::string& prefix, int depth);

void enter_folder(Scan& scan, const platform::OpenFolder& parent, const std::string& name, const std::string& relative,
                  int depth) {
  if (depth >= deepest_scanned || library::skip_folder(scan.place / relative)) return;
  auto folder = parent.open_child(name);
  if (!folder) return;
  auto identity = folder->identity();
  if (std::find(scan.descent.begin(), scan.descent.end(), identity) != scan.descent.end()) return;
  scan.descent.push_back(identity);
  scan_folder(scan, *folder, relative, depth + 1);
  scan.descent.pop_back();
}

void scan_folder(Scan& scan, const platform::OpenFolder& folder, const std::string& prefix, int depth) {
  auto names = folder.names();
  std::sort(names.begin(), names.end());
  for (const auto& name : names) {
    if (scan.full()) return;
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

Result<std::vector<ScanEntry>> scan_link(const fs::path& place) {
  auto facts = platform::facts_of(place);
  if (!facts || !*facts || (*facts)->kind != platform::EntryKind::folder) return fail(place_gone);
  Scan scan{place, {}, {}};
  if (auto top = platform::OpenFolder::open(place)) {
    scan.descent.push_back(top->identity());
    scan_folder(scan, *top, "", 0);
  }
  return std::move(scan.found);
}

}  // namespace links
