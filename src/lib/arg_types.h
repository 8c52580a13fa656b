// Structured arguments of the commands.
#pragma once

#include <optional>
#include <string>

namespace lib {

// The page's reference to a model's file: a blob of the library (sha256, ext) or a file of a
// linked folder (link, path), with its display name.
struct ModelRef {
  std::string sha256;
  std::string ext;
  std::string name;
  std::optional<std::string> link;
  std::optional<std::string> path;
};

struct BackupModel {
  std::string entry;  // the name inside the backup
  ModelRef model;
};

// One file of a batch write: a library-relative path and its text.
struct TextWrite {
  std::string path;
  std::string text;
};

struct BackupSliced {
  std::string entry;
  std::string sha256;
  std::string ext;
};

}  // namespace lib
