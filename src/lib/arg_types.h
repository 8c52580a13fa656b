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

// What a write expects at its target: the file whose SHA-256 its caller read there, or none.
struct ExpectedFile {
  std::optional<std::string> sha256;  // 64 lower-case hexadecimal digits; none: no file
};

// One file of a batch write: a library-relative path, its text and, when given, what it replaces.
struct TextWrite {
  std::string path;
  std::string text;
  std::optional<ExpectedFile> expect;
};

struct BackupSliced {
  std::string entry;
  std::string sha256;
  std::string ext;
};

}  // namespace lib
