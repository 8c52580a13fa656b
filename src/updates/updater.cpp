/*
 * Runs a self-update from settings to replaced folder. set_up refuses unusable settings, check
 * asks the feed what is newer than the running version, and install stages, downloads, verifies
 * and hands over the package. The download lives in a Download object, whose end removes it on
 * success and failure alike.
 */
#include "updates/updater.h"

#include "edition.h"
#include "http.h"
#include "tools/temp_folders.h"
#include "updates/install.h"

namespace updates {
namespace fs = std::filesystem;
namespace {

// 512 MiB, which is 536,870,912 bytes.
constexpr std::uint64_t package_limit = 512ull << 20;
constexpr std::uint64_t slowest_download = 1;  // bytes a second
constexpr long no_update = 204, answered = 200;

// The downloaded package in a private folder of the cache, both gone when dropped.
struct Download {
  fs::path folder;
  platform::File file;
  Download(fs::path folder, platform::File file) : folder(std::move(folder)), file(std::move(file)) {}
  // The moved-from folder is emptied explicitly, because a moved-from path has no promised value
  // and the destructor would otherwise remove the tree the new object owns.
  Download(Download&& other) noexcept : folder(std::exchange(other.folder, {})), file(std::move(other.file)) {}
  ~Download() {
    if (!folder.empty()) tools::remove_tree(folder);
  }
};

Result<Download> download(const std::string& url, const fs::path& cache, const Limits& limits) {
  auto folder = platform::make_temporary_folder(cache, "update-");
  if (!folder) return fail("no folder for the download: " + folder.error());
  auto file = platform::create_private_file(*folder / "package.zip");
  if (!file) {
    // No Download owns the folder yet, so it is removed by hand here. Once `package` exists, its
    // destructor does this on each way out.
    tools::remove_tree(*folder);
    return fail("no file for the download: " + file.error());
  }
  Download package(std::move(*folder), std::move(*file));
  // The limit is on stalling, not on the total time, so a large package on a slow line can still
  // finish.
  http::Request request{.url = url,
                        .redirects = http::Redirects::follow,
                        .limits = {.slowest = slowest_download, .stall = limits.stall},
                        .most_body_bytes = package_limit};
  auto sent = http::send(request, [&package](std::span<const std::uint8_t> bytes) {
    return platform::disk().write(package.file, bytes);
  });
  if (!sent) return fail("the package could not be downloaded: " + sent.error());
  // Looked at after the transfer, so a body that came with another status may already be in the
  // file. It goes when `package` is dropped.
  if (sent->status != answered) return fail("the package's address answered " + std::to_string(sent->status));
  return package;
}

}  // namespace

Result<Updater> Updater::set_up(const context::UpdaterConfig& config, const std::string& running, Limits limits) {
  // Only the first endpoint is used, and later ones are not looked at.
  if (config.endpoints.empty() || config.endpoints.front().empty()) return fail(edition::no_update_address);
  const std::string& endpoint = config.endpoints.front();
  if (!endpoint.starts_with("https://")) return fail(edition::update_address_not_https);
  auto key = read_public_key(config.pubkey);
  if (!key) return fail(edition::update_key_not_minisign);
  auto version = parse_version(running);
  if (!version) return fail("the running version " + running + " is not MAJOR.MINOR.PATCH");
  return Updater(endpoint, *key, std::move(*version), limits);
}

Result<std::optional<Release>> Updater::check() const {
  std::string record;
  http::Request request{.url = endpoint_,
                        .redirects = http::Redirects::follow,
                        .limits = {.whole = limits_.check},
                        .most_body_bytes = feed_limit};
  auto sent = http::send(request, [&record](std::span<const std::uint8_t> bytes) {
    record.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return done();
  });
  if (!sent) return fail("the feed could not be reached: " + sent.error());
  // An empty release is a success here, which lets the caller tell "up to date" from a feed that
  // failed.
  if (sent->status == no_update) return std::optional<Release>();
  if (sent->status != answered) return fail("the feed answered " + std::to_string(sent->status));
  return read_release(record, running_, edition::update_platform());
}

Status Updater::install(const Release& release, const Places& places, const platform::WriteSteps& steps) const {
  // Comes before the download, so that an install folder which cannot be staged beside fails
  // without fetching anything.
  auto staged = StagedFolder::beside(places.install);
  if (!staged) return fail(staged.error());
  auto package = download(release.url, places.cache, limits_);
  if (!package) return fail(package.error());
  // The check and the unpacking use the same open file, so a file put at its path in between would
  // not be the one installed. install_package must stay after this line.
  if (auto verified = verify(key_, release.signature, package->file); !verified) return verified;
  return install_package(*staged, package->file, release.version, steps);
}

}  // namespace updates
