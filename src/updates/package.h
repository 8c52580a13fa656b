// The update package: a ZIP of the install folder, with the program `corvantile` and the mark
// `corvantile.install`, whose one line is the package's version.
#pragma once

#include <string>

#include "platform/beneath.h"
#include "platform/files.h"
#include "result.h"

namespace updates {

inline constexpr char program_name[] = "corvantile";
inline constexpr char install_mark[] = "corvantile.install";

// Unpacks the package read from `package` into the empty folder `into`: regular files and folders
// only, under relative names without "..", empty parts or control characters; files 0755 when the
// owner's execute bit was stored, else 0644, folders 0755; each file and folder flushed. The
// package must hold the program and a mark naming `version`. Fails with what was wrong (for the
// log), leaving what it had unpacked for the caller to remove.
Status unpack_package(const platform::File& package, const platform::Folder& into, const std::string& version,
                      const platform::WriteSteps& steps = platform::disk());

}  // namespace updates
