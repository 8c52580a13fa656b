// The camera-share commands: one share at a time, its key in the keyring, made at the first start.
#include <array>
#include <memory>
#include <mutex>

#include "camera/picture_stream.h"
#include "camera_share.h"
#include "camera_share/addresses.h"
#include "camera_share/server.h"
#include "edition.h"
#include "platform/credentials.h"
#include "platform/system.h"
#include "text.h"

namespace camera_share {
namespace {

namespace credentials = platform::credentials;

constexpr char key_service[] = "Corvantile camera share";
constexpr char key_user[] = "key";

// Guards the three values below, which are set and cleared together. It is held through the whole
// start and stop, so a picture sent meanwhile waits until the change is complete.
std::mutex share_mutex;
std::unique_ptr<Server> running;
std::vector<std::string> running_addresses;
std::string running_key;

// Makes a key of 16 random bytes, written as 32 hexadecimal digits, so it needs no escaping in a
// query. It is answered only once the keyring has it; a key that could not be saved is not used.
Result<std::string> new_key() {
  std::array<std::uint8_t, 16> random{};
  if (!platform::system_random(random)) return fail(edition::share_no_random);
  std::string key = hex::encode_lower(random);
  if (auto saved = credentials::save({key_service, key_user, "", "", key}); !saved) return fail(saved.error());
  return key;
}

Result<std::string> share_key() {
  auto found = credentials::find(key_service, key_user);
  if (!found) return fail(found.error());
  // An entry with an empty secret is treated like none and replaced, so the share does not run
  // with an empty key.
  if (*found && !(*found)->secret.empty()) return (*found)->secret;
  return new_key();
}

// Call with share_mutex held and a share running, since running is used without a check.
json share_info() {
  json addresses = json::array();
  for (const auto& address : running_addresses)
    addresses.push_back("http://" + address + ":" + std::to_string(running->port()) + "/stream?key=" + running_key);
  return json{{"port", running->port()}, {"addresses", addresses}};
}

}  // namespace

Result<json> camera_share_start() {
  std::lock_guard guard(share_mutex);
  if (running) return share_info();
  auto addresses = share_addresses();
  if (!addresses) return fail(addresses.error());
  auto key = share_key();
  if (!key) return fail(key.error());
  // The globals are set only after this succeeds, so a failed start leaves no half-running share.
  auto server = Server::start(*addresses, *key);
  if (!server) return fail(server.error());
  running = std::move(*server);
  running_addresses = std::move(*addresses);
  running_key = std::move(*key);
  return share_info();
}

Status camera_share_stop() {
  std::lock_guard guard(share_mutex);
  // Waits in the server's destructor for its connections to end, which can take some seconds.
  running.reset();
  running_addresses.clear();
  running_key.clear();
  return done();
}

Status camera_share_new_key() {
  // Stops first, because a running server keeps the digest of its old key. If making the new key
  // then fails, the share stays stopped and the old key stays saved. The share is not started
  // again here.
  if (auto stopped = camera_share_stop(); !stopped) return stopped;
  auto key = new_key();
  if (!key) return fail(key.error());
  return done();
}

Status camera_share_frame(const lib::RawRequest& request) {
  const Bytes* bytes = request.bytes();
  if (!bytes) return fail("expected a picture");
  // Form and size are checked before the lock, so a refused body does not hold up other commands.
  if (!camera::begins_like_jpeg(*bytes)) return fail(edition::not_a_camera_picture);
  if (bytes->size() > camera::most_picture_bytes) return fail(edition::share_picture_too_large);
  std::lock_guard guard(share_mutex);
  if (!running) return fail(edition::share_not_running);
  running->take_picture(*bytes);
  return done();
}

}  // namespace camera_share
