// ZIP packs (and backups, which are ZIP files): opening, listing the model members, and reading
// one member's bytes straight out of the pack.
#pragma once

#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "library/blobs.h"
#include "platform/files.h"
#include "result.h"
#include "tools/packs.h"

namespace tools {

struct ZipCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using OpenedZip = std::unique_ptr<zip_t, ZipCloser>;

// Opens a ".zip" or backup file; the file stays open while the archive lives.
Result<OpenedZip> open_zip(const std::filesystem::path& path);
// Opens the ZIP read from `file`, which the archive owns from now on.
Result<OpenedZip> open_zip(platform::File file);

// A stored name as UTF-8 when it is valid UTF-8, else decoded from code page 437.
std::string stored_name_text(std::string_view raw);
// Whether the entry was stored as a symbolic link by a Unix archiver.
bool is_symbolic_link(zip_t* archive, zip_uint64_t index);
// Whether the entry's local header can be read (its data found), without unpacking anything.
bool data_is_reachable(zip_t* archive, zip_uint64_t index);

Result<ArchiveListing> list_zip(const std::filesystem::path& path);

// The unpacked bytes of one member, checked against its CRC-32 and its declared size: a member
// that inflates past its declared size fails rather than being cut.
class ZipMemberReader {
 public:
  ZipMemberReader(OpenedZip archive, zip_file_t* file, std::uint64_t declared_size);
  ZipMemberReader(ZipMemberReader&&) noexcept = default;
  ~ZipMemberReader();
  // The next bytes into `buffer`; 0 at the end.
  Result<std::size_t> read(std::span<std::uint8_t> buffer);

 private:
  struct FileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
  };
  OpenedZip archive_;
  std::unique_ptr<zip_file_t, FileCloser> file_;
  std::uint64_t declared_size_;
  std::uint64_t read_so_far_ = 0;
};

struct ZipMember {
  std::string name;       // the last part of the member's path
  std::string extension;  // its kind in lower case
  ZipMemberReader reader;
};

// Opens member `index` of the pack for reading.
Result<ZipMember> open_zip_member(const std::filesystem::path& path, std::uint32_t index);

// Streams member `index` of the pack into the blob folder `blobs`; a member that fails on the way
// leaves no blob and no temporary file.
Result<library::BlobRecord> import_zip_entry(const library::LibraryPath& blobs, const std::filesystem::path& pack,
                                             std::uint32_t index);

}  // namespace tools
