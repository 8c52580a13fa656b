/*
 * Maps tokens to file paths, and turns dropped or picked paths into a list of model files, each
 * with its own token. collect_picked searches each handed path and registers what it finds with
 * Granted, which later answers a token through resolve or take. Granted keeps at most `capacity`
 * tokens, dropping the oldest first, and its mutex guards the map, the queue and the counter
 * together.
 */
#include "sources.h"

#include <system_error>

#include "library/walk.h"
#include "shell/app.h"
#include "text.h"

namespace sources {
namespace fs = std::filesystem;
namespace {

// The handed-over folder's own name; a trailing separator names the folder before it. The root has
// no name and gives no label.
std::optional<std::string> folder_label(const fs::path& folder) {
  // "/a/Parts/" has an empty last part, so its parent "/a/Parts" is used; "/" stays without a
  // name.
  fs::path named = folder.has_filename() ? folder : folder.parent_path();
  if (!named.has_filename()) return std::nullopt;
  return text::shown_file_name(named);
}

// The label and the folders between `folder` and `file`, joined by "/".
std::optional<std::string> found_in(const fs::path& folder, const fs::path& file) {
  auto label = folder_label(folder);
  if (!label) return std::nullopt;
  std::string joined = *label;
  // "/a/Parts/gears/x.stl" found in "/a/Parts" gives "Parts/gears"; a file directly in the folder
  // gives "Parts".
  for (const auto& part : file.lexically_relative(folder).parent_path()) joined += "/" + text::lossy_utf8(part.native());
  return joined;
}

}  // namespace

std::string Granted::register_path(const fs::path& path) { return issue({path, nullptr}); }

std::string Granted::register_once(const fs::path& path, Keeper keeper) { return issue({path, std::move(keeper)}); }

std::string Granted::issue(Grant grant) {
  // Declared before the guard and so destroyed after it; swapping the two lines would let keepers
  // go under the lock.
  std::vector<Grant> forgotten;  // let go outside the lock: a keeper may remove a folder
  std::lock_guard guard(mutex_);
  std::string token = "file-" + std::to_string(++counter_);
  paths_.emplace(token, std::move(grant));
  issued_.push_back(token);
  while (issued_.size() > capacity) {
    // A token that take has already erased is still in the queue and is only popped.
    if (auto found = paths_.find(issued_.front()); found != paths_.end()) {
      forgotten.push_back(std::move(found->second));
      paths_.erase(found);
    }
    issued_.pop_front();
  }
  return token;
}

Result<fs::path> Granted::resolve(const std::string& token) const {
  std::lock_guard guard(mutex_);
  auto found = paths_.find(token);
  if (found == paths_.end()) return fail(unknown_token);
  return found->second.path;
}

Result<Granted::Grant> Granted::take(const std::string& token) {
  std::lock_guard guard(mutex_);
  auto found = paths_.find(token);
  if (found == paths_.end()) return fail(unknown_token);
  // Copied before the erase, which ends the stored grant. A grant with a keeper works for one
  // take; one without stays for later calls.
  Grant grant = found->second;
  if (grant.keeper) paths_.erase(found);
  return grant;
}

void to_json(json& out, const PickedFile& file) {
  out = json::object();
  out["source"] = file.source;
  out["name"] = file.name;
  if (file.folder) out["folder"] = *file.folder;
}

PickedFile picked_file(Granted& granted, const fs::path& path, std::optional<std::string> folder) {
  std::string name = text::shown_file_name(path);
  return PickedFile{granted.register_path(path), std::move(name), std::move(folder)};
}

std::vector<PickedFile> collect_picked(Granted& granted, const std::vector<fs::path>& paths) {
  std::vector<PickedFile> picked;
  for (const auto& handed : paths) {
    std::vector<fs::path> found;
    library::collect_model_files(handed, 0, found);
    std::error_code error;
    // A failed lookup counts as no folder, and the files then carry no folder label.
    bool folder = fs::is_directory(handed, error);
    for (const auto& file : found)
      picked.push_back(picked_file(granted, file, folder ? found_in(handed, file) : std::nullopt));
  }
  return picked;
}

void emit_models_dropped(shell::App& app, const std::vector<fs::path>& paths) {
  Granted* granted = app.states().get<Granted>();
  if (!granted) return;
  app.emit("models-dropped", json(collect_picked(*granted, paths)));
}

}  // namespace sources
