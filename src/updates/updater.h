// The self-updater: set up from the build's settings for one call, it asks the feed for a newer
// release, and downloads, verifies and installs one.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "context/context.h"
#include "platform/beneath.h"
#include "result.h"
#include "updates/feed.h"
#include "updates/signature.h"
#include "updates/versions.h"

namespace updates {

struct Limits {
  std::chrono::milliseconds check{30'000};  // the whole of one feed request
  std::chrono::seconds stall{30};           // a download under 1 byte a second this long fails
};

// Where an installation works: the install folder (links resolved) and the program's cache folder,
// which takes the download.
struct Places {
  std::filesystem::path install;
  std::filesystem::path cache;
};

class Updater {
 public:
  // Fails with the sentence for a faulty setting: no address, an address that is not https, a key
  // that is not a minisign public key.
  static Result<Updater> set_up(const context::UpdaterConfig& config, const std::string& running, Limits limits = {});

  // The newer release the feed offers; none when the feed answers 204 or offers nothing newer for
  // this system. Fails with why the feed could not be read (for the log).
  Result<std::optional<Release>> check() const;

  // Replaces the install folder with the release's package: the folder is checked, the package
  // downloaded into a private folder, verified from that open file and unpacked from it beside the
  // install folder, which it then replaces. Nothing of the installed program is changed before the
  // signature holds, and a failure leaves it as it was. Fails with why (for the log).
  Status install(const Release& release, const Places& places, const platform::WriteSteps& steps = platform::disk()) const;

 private:
  Updater(std::string endpoint, PublicKey key, Version running, Limits limits)
      : endpoint_(std::move(endpoint)), key_(key), running_(std::move(running)), limits_(limits) {}

  std::string endpoint_;
  PublicKey key_;
  Version running_;
  Limits limits_;
};

}  // namespace updates
