// The path resolver: the program's own folders, named after the application identifier.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace shell {

class Paths {
 public:
  explicit Paths(std::string identifier) : identifier_(std::move(identifier)) {}

  // $XDG_CONFIG_HOME/<id>: settings.json lives here.
  std::optional<std::filesystem::path> config_dir() const;
  // $XDG_DATA_HOME/<id>: hand-off records and the web view's stored data.
  std::optional<std::filesystem::path> data_dir() const;
  // $XDG_CACHE_HOME/<id>, made with mode 0700 on first use: the temporary folders.
  std::optional<std::filesystem::path> cache_dir() const;
  // The folder that holds the program file; the "occt" resource folder sits in it.
  std::optional<std::filesystem::path> resource_dir() const;

 private:
  std::string identifier_;
};

}  // namespace shell
