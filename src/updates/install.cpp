/*
 * Replaces the install folder by filling a new folder beside it and then swapping their names.
 * `beside` checks the install folder and makes the new one, `install_package` fills it, and
 * `replace_install` swaps. The two names a `StagedFolder` keeps decide what its destructor
 * deletes: the new folder before the swap, the old program after it.
 */
#include "updates/install.h"

#include <utility>

#include "tools/temp_folders.h"
#include "updates/package.h"

namespace updates {
namespace fs = std::filesystem;

// The names are emptied explicitly, since a moved-from string may keep its text and the destructor
// of `other` would then delete the folder now held here.
StagedFolder::StagedFolder(StagedFolder&& other) noexcept
    : install_(std::move(other.install_)),
      parent_(std::move(other.parent_)),
      staged_name_(std::exchange(other.staged_name_, {})),
      staged_(std::move(other.staged_)),
      old_name_(std::exchange(other.old_name_, {})) {}

StagedFolder::~StagedFolder() {
  fs::path parent = install_.parent_path();
  // After an exchange of names this name leads to the old program; after the two renames it is
  // empty and `old_name_` leads there.
  if (!staged_name_.empty()) tools::remove_tree(parent / staged_name_);
  if (!old_name_.empty()) tools::remove_tree(parent / old_name_);
}

Result<StagedFolder> StagedFolder::beside(const fs::path& install) {
  auto folder = platform::Folder::open(install);
  if (!folder) return fail("the install folder cannot be opened: " + folder.failure().text);
  auto mark = folder->facts(install_mark);
  if (!mark || mark->is_directory || mark->is_link) return fail("the install folder has no install mark");
  auto parent = platform::Folder::open(install.parent_path());
  if (!parent) return fail("the install folder's parent cannot be opened: " + parent.failure().text);
  auto staged = platform::make_temporary_folder(install.parent_path(), "." + install.filename().string() + ".update-");
  if (!staged) return fail("the install folder's parent takes no new folder: " + staged.error());
  std::string staged_name = staged->filename().string();
  auto opened = parent->folder(staged_name);
  if (!opened) {
    // No `StagedFolder` owns the new folder yet, so it has to be removed by hand.
    tools::remove_tree(*staged);
    return fail("the new folder cannot be opened: " + opened.failure().text);
  }
  return StagedFolder(install, std::move(*parent), std::move(staged_name), std::move(*opened));
}

Status StagedFolder::replace_install(const platform::WriteSteps& steps) {
  std::error_code error;
  auto mode = fs::status(install_, error).permissions();
  if (error) return fail("the install folder's mode cannot be read: " + error.message());
  // Done before the swap, so the new folder never stands in the program's place with another mode.
  if (auto moded = parent_.set_mode(staged_name_, static_cast<std::uint32_t>(mode)); !moded) return moded;
  const std::string name = install_.filename().string();
  auto exchanged = steps.exchange(parent_, staged_name_, name);
  if (!exchanged) return fail(exchanged.error());
  // Nothing was swapped, so the staged name still means the new folder, and that is what the
  // destructor removes.
  if (*exchanged == platform::Exchange::missing) return fail("the install folder went away");
  if (*exchanged == platform::Exchange::unsupported) {
    if (auto renamed = rename_through_sibling(steps); !renamed) return renamed;
  }
  // The old folder is gone from the program's place; a failed flush now cannot bring it back.
  (void)steps.sync(parent_);
  return done();
}

// The install folder goes to an empty sibling (a folder may replace an empty one), the new folder
// takes its name.
Status StagedFolder::rename_through_sibling(const platform::WriteSteps& steps) {
  const std::string name = install_.filename().string();
  auto sibling = platform::make_temporary_folder(install_.parent_path(), "." + name + ".old-");
  if (!sibling) return fail("the install folder's parent takes no new folder: " + sibling.error());
  std::string sibling_name = sibling->filename().string();
  // For an install folder "app" the renames are "app" to ".app.old-XXXXXX", then
  // ".app.update-XXXXXX" to "app". If the first fails, the sibling is still empty and can go.
  if (auto moved = steps.rename(parent_, name, sibling_name); !moved) {
    tools::remove_tree(*sibling);
    return moved;
  }
  if (auto placed = steps.rename(parent_, staged_name_, name); !placed) {
    // Should the way back fail too, the old program stays in the sibling, which is never removed.
    (void)steps.rename(parent_, sibling_name, name);
    return placed;
  }
  // Recorded only after both renames worked: set any earlier, the destructor could delete the only
  // copy of the old program. The staged name no longer exists and is cleared.
  old_name_ = std::move(sibling_name);
  staged_name_.clear();
  return done();
}

Status install_package(StagedFolder& staged, const platform::File& package, const std::string& version,
                       const platform::WriteSteps& steps) {
  // The install folder is not touched until unpacking has succeeded; after a failure the staged
  // folder goes when the caller drops it.
  if (auto unpacked = unpack_package(package, staged.folder(), version, steps); !unpacked)
    return fail("the package could not be unpacked: " + unpacked.error());
  return staged.replace_install(steps);
}

}  // namespace updates
