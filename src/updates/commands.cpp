/*
 * Answers whether a newer release exists, and installs it and closes the program. Both commands
 * set up a fresh updater and ask the feed through `checked`, so an installation takes the release
 * offered at that moment, not an earlier answer. After a successful installation `restart_program`
 * is set; it tells what to start after the loop and also marks the installation as done.
 */
#include <chrono>
#include <mutex>
#include <thread>

#include "edition.h"
#include "log.h"
#include "runtime.h"
#include "updates.h"
#include "updates/package.h"
#include "updates/updater.h"

namespace updates {
namespace {

// Held for a whole installation, while `restart_mutex` is held only to touch `restart_program`, so
// `program_to_start` need not wait for a download. When both are taken, this one comes first.
std::mutex installing;
std::mutex restart_mutex;
std::optional<std::filesystem::path> restart_program;

Result<Updater> updater_of(const shell::App& app) {
  return Updater::set_up(app.context().updater, app.context().version);
}

// The release offered now, or the update-site sentence (the reason goes to the log).
Result<std::optional<Release>> checked(const Updater& updater) {
  auto release = updater.check();
  if (!release) {
    logs::target("updates")->warn("update check: {}", release.error());
    return fail(site_unreachable);
  }
  return release;
}

Result<Places> places_of(const shell::App& app) {
  auto install = app.paths().resource_dir();
  auto cache = app.paths().cache_dir();
  if (!install || !cache) return fail("the install or cache folder is not known");
  std::error_code error;
  // Resolves links in the path, so that the later steps get the real folder and not a link to it.
  auto resolved = std::filesystem::weakly_canonical(*install, error);
  if (error) return fail("the install folder cannot be resolved: " + error.message());
  return Places{resolved, *cache};
}

}  // namespace

Result<json> update_check(shell::App& app) {
  auto updater = updater_of(app);
  if (!updater) return fail(updater.error());
  auto release = checked(*updater);
  if (!release) return fail(release.error());
  // Two layers: a failed `release` is an error, an empty one inside means nothing newer.
  if (!*release) return json(nullptr);
  const Release& offered = **release;
  return json{{"version", offered.version}, {"notes", offered.notes ? json(*offered.notes) : json(nullptr)}};
}

Status update_install(shell::App& app) {
  std::lock_guard one_at_a_time(installing);
  // A second call that waited on the lock arrives here after the first has finished, and must not
  // install again.
  if (program_to_start()) return fail(edition::closing);
  auto updater = updater_of(app);
  if (!updater) return fail(updater.error());
  auto release = checked(*updater);
  if (!release) return fail(release.error());
  if (!*release) return fail(no_newer_version);
  auto places = places_of(app);
  auto installed = places ? updater->install(**release, *places) : Status(fail(places.error()));
  if (!installed) {
    logs::target("updates")->warn("update install: {}", installed.error());
    return fail(not_installed);
  }
  {
    std::lock_guard guard(restart_mutex);
    // Set before `quit`, so the path is there by the time the loop has ended.
    restart_program = places->install / program_name;
  }
  app.quit();
  // The answer would come after the page is gone: wait until the close has begun, when the bridge
  // drops it.
  while (!runtime::stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return done();
}

std::optional<std::filesystem::path> program_to_start() {
  std::lock_guard guard(restart_mutex);
  return restart_program;
}

}  // namespace updates
