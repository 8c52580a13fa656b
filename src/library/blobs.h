// Blob import: every model file enters the library once, as blobs/<sha256>.<ext>.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "file_kinds.h"
#include "json.h"
#include "library/files.h"
#include "platform/beneath.h"
#include "result.h"
#include "sources.h"

namespace shell {
class App;
}

namespace library {

class LibraryState;

using file_kinds::model_extension;

// Reads up to the buffer's size; 0 at the end.
using ByteSource = std::function<Result<std::size_t>(std::span<std::uint8_t>)>;

struct ImportedBlob {
  std::string sha256;  // 64 lower-case hexadecimal digits
  std::uint64_t size = 0;
  bool added = false;  // false when the blob was already there
};

// Copies `source` into the library folder `destination` (the blobs folder, made when missing; the
// library root never is) as <sha256>.<extension> in one pass (copy and hash in 1 MiB pieces)
// through "~incoming.<pid>-<n>.tmp", flushed before the rename; no link below the root is
// followed. The extension must be 1 to 16 characters of a-z and 0-9, so no caller can name a path
// outside `destination`.
Result<ImportedBlob> import_blob(const LibraryPath& destination, const ByteSource& source, const std::string& extension,
                                 const platform::WriteSteps& steps = platform::disk());

// `import_blob` of an open regular file: copied inside the kernel (where the two file systems allow
// it, else through a buffer) while the copy is hashed as it grows, read back from the cache, and
// written to the disk as it goes.
Result<ImportedBlob> import_file_blob(const LibraryPath& destination, platform::File& source,
                                      const std::string& extension, const platform::WriteSteps& steps = platform::disk());

// The answer of every import into the library.
struct BlobRecord {
  std::string sha256;
  std::string ext;
  std::uint64_t size = 0;
  std::string original_name;
  bool added = false;
};
void to_json(json& out, const BlobRecord& record);

Result<std::vector<sources::PickedFile>> models_pick(shell::App& app, sources::Granted& granted);
std::vector<sources::PickedFile> models_at_startup(sources::Granted& granted);
// The form of `model_import` without `entry`: copies one handed-over model file into the blob
// folder `blobs`; the file itself is only read.
Result<BlobRecord> import_model_file(const LibraryPath& blobs, const std::filesystem::path& file);

}  // namespace library
