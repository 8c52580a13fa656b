// Files the user handed over: grant tokens, picked-file records and the intake of dropped files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "json.h"
#include "result.h"

namespace shell {
class App;
}

namespace sources {

inline constexpr char unknown_token[] = "Corvantile no longer knows that file. Add it again.";

// The registry of grant tokens: "file-" and a counter, each naming a path the user handed over.
// Keeps the newest `capacity` tokens. Nothing in it can be left half-changed, so its lock never
// becomes unavailable.
class Granted {
 public:
  static constexpr std::size_t capacity = 200'000;

  // What keeps a file of a one-import token there (a pack's unpacked folder, shared by its
  // members' tokens); it goes when the last of them is taken or forgotten.
  using Keeper = std::shared_ptr<const void>;
  struct Grant {
    std::filesystem::path path;
    Keeper keeper;  // null for an ordinary token
  };

  // Issues a new token for `path`.
  std::string register_path(const std::filesystem::path& path);
  // Issues a token for a file that one import uses up, kept there by `keeper` until then.
  std::string register_once(const std::filesystem::path& path, Keeper keeper);
  // The path of `token`, or `unknown_token` when it was never issued or has been forgotten.
  Result<std::filesystem::path> resolve(const std::string& token) const;
  // The grant of `token` for an import. A one-import token leaves the registry here: the caller
  // holds its keeper until the import has ended.
  Result<Grant> take(const std::string& token);

 private:
  std::string issue(Grant grant);

  mutable std::mutex mutex_;
  std::unordered_map<std::string, Grant> paths_;
  std::deque<std::string> issued_;  // oldest first
  std::uint64_t counter_ = 0;
};

// A file handed over by a drop or a picker.
struct PickedFile {
  std::string source;  // the grant token
  std::string name;
  std::optional<std::string> folder;  // for a file found inside a handed-over folder
};
void to_json(json& out, const PickedFile& file);

// Registers one path as it is, without walking it.
PickedFile picked_file(Granted& granted, const std::filesystem::path& path, std::optional<std::string> folder);
// Walks each handed-over path and registers every file the library takes, in walk order.
std::vector<PickedFile> collect_picked(Granted& granted, const std::vector<std::filesystem::path>& paths);
// The intake of a drop on the window: runs on the blocking pool, ends in "models-dropped".
void emit_models_dropped(shell::App& app, const std::vector<std::filesystem::path>& paths);

}  // namespace sources
