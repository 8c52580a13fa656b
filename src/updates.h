// The self-updater's commands: whether updates are offered, the check for a newer release, and its
// installation, after which the program starts again in its new version.
#pragma once

#include <filesystem>
#include <optional>

#include "json.h"
#include "result.h"
#include "shell/app.h"

namespace updates {

inline constexpr char site_unreachable[] = "Corvantile could not reach its update site. Try again later.";
inline constexpr char no_newer_version[] = "There is no newer version any more.";
inline constexpr char not_installed[] =
    "The update could not be downloaded or did not pass its signature check. Nothing was changed.";

// Whether this build can update itself: always true.
inline bool updates_enabled() { return true; }

// UpdateInfo {version, notes} of a newer release, or null.
Result<json> update_check(shell::App& app);

// Installs the newer release and ends the loop, never answering; one installation at a time, a
// second call waiting for the first.
Status update_install(shell::App& app);

// The program an installed update left to be started once the loop has ended; none before.
std::optional<std::filesystem::path> program_to_start();

}  // namespace updates
