// Replacing the install folder with an update: the checks made before anything is downloaded, the
// new folder beside the old one, and the swap of the two.
#pragma once

#include <filesystem>
#include <string>

#include "platform/beneath.h"
#include "result.h"

namespace updates {

// A new folder beside the install folder, ".<name>.update-XXXXXX", which the update is unpacked
// into; it goes with whatever it holds when dropped (after the swap, the old program).
class StagedFolder {
 public:
  // Only a folder holding the install mark is replaced (a program copied elsewhere, or run from
  // its build folder, keeps its neighbours), and only when its parent takes a new folder.
  static Result<StagedFolder> beside(const std::filesystem::path& install);
  StagedFolder(StagedFolder&& other) noexcept;
  ~StagedFolder();

  const platform::Folder& folder() const { return staged_; }

  // Gives the new folder the install folder's mode and puts it in its place: one exchange of the two
  // names, or where the file system refuses that, two renames through an empty sibling, the first
  // undone when the second fails. The old folder is removed after.
  Status replace_install(const platform::WriteSteps& steps = platform::disk());

 private:
  StagedFolder(std::filesystem::path install, platform::Folder parent, std::string staged_name, platform::Folder staged)
      : install_(std::move(install)), parent_(std::move(parent)), staged_name_(std::move(staged_name)), staged_(std::move(staged)) {}
  Status rename_through_sibling(const platform::WriteSteps& steps);

  std::filesystem::path install_;
  platform::Folder parent_;
  std::string staged_name_;  // empty once moved from
  platform::Folder staged_;
  std::string old_name_;  // where the old folder went, when not at `staged_name_`
};

// Unpacks the verified package (`unpack_package`) into the staged folder and puts that in the
// install folder's place.
Status install_package(StagedFolder& staged, const platform::File& package, const std::string& version,
                       const platform::WriteSteps& steps = platform::disk());

}  // namespace updates
