/*
 * Opens ZIP files through libzip, lists the members that can become models, and reads a single
 * member as a checked stream of bytes. `list_zip` and `open_zip_member` both start at `open_zip`
 * and judge names through `member_name` and `member_parts`, so a listed index meets the same name
 * rules again when it is opened. The archive handle then moves into a `ZipMemberReader`, which
 * `import_zip_entry` drains into the blob folder. The NUL check alone goes past libzip, parsing
 * the central directory through a second stream on the same path.
 */
#include "tools/zip.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <string_view>

#include "library/blobs.h"
#include "platform/files.h"
#include "text.h"

namespace tools {
namespace {

constexpr const char* not_a_zip = "That is not a ZIP file.";
constexpr const char* unreadable_zip = "This ZIP file could not be read. It may be damaged or still downloading.";
constexpr const char* too_many_entries =
    "This ZIP holds more files than Corvantile opens at once. Unzip it and drop the folder on the window instead.";
constexpr const char* too_big_to_unpack =
    "This ZIP would unpack to more than 16 GB. Unzip it and drop the folder on the window instead.";
constexpr const char* unreadable_member =
    "This file inside the ZIP could not be read. It may be password-protected or packed in a way Corvantile does "
    "not open.";
constexpr const char* not_a_kept_kind = "This file type is not one Corvantile keeps.";
constexpr const char* member_too_large = "This file is larger than Corvantile unpacks from a ZIP.";

// A member whose data fails on the way (a CRC-32 that does not match, data cut short), with the
// reader's own words in brackets.
std::string damaged_member(const char* reason) {
  return std::string("This file inside the ZIP could not be unpacked (") + reason +
         "). The ZIP may be damaged or still downloading.";
}

// The upper half of code page 437, the old DOS names' encoding.
constexpr std::u32string_view cp437_high =
    U"ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    U"αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";

// Writes one to three bytes, so it covers code points up to U+FFFF, enough for the table above.
// For é (U+00E9) the second branch gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string stored_name_text(std::string_view raw) {
  if (text::is_utf8(raw)) return std::string(raw);
  std::string decoded;
  // Byte 0x82 takes entry 2 of the table, é. The table must keep its 128 entries in order, one for
  // each byte from 0x80 to 0xFF.
  for (unsigned char byte : raw) append_utf8(decoded, byte < 0x80 ? byte : cp437_high[byte - 0x80]);
  return decoded;
}

// A member stored from a Unix system with the file type of a symbolic link in its mode bits.
bool is_symbolic_link(zip_t* archive, zip_uint64_t index) {
  constexpr zip_uint32_t file_type_bits = 0170000, link_type = 0120000;
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) return false;
  // The upper 16 bits hold a Unix mode only when the entry comes from a Unix system, hence the
  // first test. A mode of 0120777 masked with 0170000 leaves 0120000, a link; a plain file's
  // 0100644 leaves 0100000.
  return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & file_type_bits) == link_type;
}

std::uint64_t little_endian(std::string_view bytes) {
  std::uint64_t value = 0;
  // Runs from the last byte to the first, so the bytes 34 12 give 0x12 and then 0x1234. Up to
  // eight bytes fit the result; an empty view gives 0.
  for (std::size_t i = bytes.size(); i-- > 0;) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  return value;
}

std::optional<std::string> read_at(std::istream& in, std::uint64_t offset, std::size_t size) {
  std::string bytes(size, '\0');
  in.seekg(static_cast<std::streamoff>(offset));
  // A short read counts as a failure, so callers can take fields at fixed offsets without checking
  // the length again. The stream keeps its error state, and later reads on it fail too.
  if (!in.read(bytes.data(), static_cast<std::streamsize>(size))) return std::nullopt;
  return bytes;
}

// Where the central directory begins, from the end record (or its ZIP64 form).
std::optional<std::uint64_t> central_directory_offset(std::istream& in) {
  in.seekg(0, std::ios::end);
  std::uint64_t size = static_cast<std::uint64_t>(in.tellg());
  // The end record takes 22 bytes and is followed by a comment of at most 65535, so it starts
  // within the last 65557 bytes. A smaller file is read whole.
  std::uint64_t tail_size = std::min<std::uint64_t>(size, 22 + 65535);
  auto tail = read_at(in, size - tail_size, tail_size);
  if (!tail) return std::nullopt;
  auto end = tail->rfind("PK\x05\x06");
  // All 22 bytes must lie inside the tail, or the offset field at byte 16 could be cut short.
  if (end == std::string::npos || end + 22 > tail->size()) return std::nullopt;
  std::uint64_t offset = little_endian(std::string_view(*tail).substr(end + 16, 4));
  // 0xFFFFFFFF says that the real offset did not fit 32 bits and stands in the ZIP64 end record.
  if (offset != 0xFFFFFFFF) return offset;
  std::uint64_t end_at = size - tail_size + end;
  // The ZIP64 locator is the 20 bytes right before the end record; its bytes 8 to 15 say where the
  // ZIP64 end record lies. Testing for 20 first keeps the unsigned subtraction from wrapping.
  auto locator = end_at >= 20 ? read_at(in, end_at - 20, 20) : std::nullopt;
  if (!locator || !locator->starts_with("PK\x06\x07")) return std::nullopt;
  auto end64 = read_at(in, little_endian(std::string_view(*locator).substr(8, 8)), 56);
  if (!end64 || !end64->starts_with("PK\x06\x06")) return std::nullopt;
  return little_endian(std::string_view(*end64).substr(48, 8));
}

// Whether the stored name of entry `index` holds a NUL byte, read from the central directory
// itself: the ZIP reader answers a NUL inside a name as a space. False when it cannot be told.
bool stored_name_holds_nul(const std::filesystem::path& path, zip_uint64_t index) {
  std::ifstream in(path, std::ios::binary);
  auto at = central_directory_offset(in);
  if (!at) return false;
  // Counts headers in directory order, the order of libzip's indexes. The walk ends at the wanted
  // entry or at the first place without a header signature, which also covers an index past the
  // last entry.
  for (zip_uint64_t entry = 0;; ++entry) {
    auto header = read_at(in, *at, 46);
    if (!header || !header->starts_with("PK\x01\x02")) return false;
    std::string_view fields(*header);
    // Each header is 46 fixed bytes, then the name, extra field and comment, whose lengths stand
    // at 28, 30 and 32. With a 9-byte name and nothing else, the next header begins 55 bytes on.
    std::size_t name_size = little_endian(fields.substr(28, 2));
    if (entry == index) {
      auto name = read_at(in, *at + 46, name_size);
      return name && name->find('\0') != std::string::npos;
    }
    *at += 46 + name_size + little_endian(fields.substr(30, 2)) + little_endian(fields.substr(32, 2));
  }
}

// The stored name of entry `index` as text, or none when it is not a name a model may carry.
std::optional<std::string> member_name(const std::filesystem::path& path, zip_uint64_t index, std::string_view raw) {
  // The directory is walked from its start for each name asked about, so this is done only for
  // names with a space, the one sign of a possible NUL.
  if (raw.find(' ') != std::string_view::npos && stored_name_holds_nul(path, index)) return std::nullopt;
  return stored_name_text(raw);
}

bool data_is_reachable(zip_t* archive, zip_uint64_t index) {
  // Asking for the compressed data makes libzip find the member's data without setting up any
  // unpacking.
  zip_file_t* file = zip_fopen_index(archive, index, ZIP_FL_COMPRESSED);
  if (!file) return false;
  zip_fclose(file);
  return true;
}

Result<OpenedZip> open_zip(const std::filesystem::path& path) {
  if (!file_kinds::is_zip_file(path)) return fail(not_a_zip);
  // Only an ordinary file is opened: a pipe named like a pack is never waited on.
  auto file = platform::open_for_reading(path);
  if (!file) return fail(file.error());
  return open_zip(std::move(*file));
}

Result<OpenedZip> open_zip(platform::File file) {
  int error = 0;
  // When this fails the descriptor still belongs to `file`; `release` may come only after success,
  // or nobody would close it.
  zip_t* archive = zip_fdopen(file.descriptor(), ZIP_RDONLY, &error);
  if (!archive) return fail(unreadable_zip);
  file.release();  // the archive closes it
  return OpenedZip(archive);
}

Result<ArchiveListing> list_zip(const std::filesystem::path& path) {
  auto archive = open_zip(path);
  if (!archive) return fail(archive.error());
  zip_t* zip = archive->get();
  zip_int64_t entries = zip_get_num_entries(zip, 0);
  // A negative count must be caught before the cast, which would turn -1 into a huge number.
  if (entries < 0 || static_cast<std::uint64_t>(entries) > entry_limit) return fail(too_many_entries);

  std::string label = pack_folder_label(path);
  ArchiveListing listing;
  std::uint64_t total = 0;
  for (zip_uint64_t index = 0; index < static_cast<zip_uint64_t>(entries); ++index) {
    zip_stat_t stat;
    // The raw flag gives the name's bytes as stored; without it libzip would convert them before
    // `stored_name_text` could choose the encoding.
    if (!data_is_reachable(zip, index) || zip_stat_index(zip, index, ZIP_FL_ENC_RAW, &stat) != 0) {
      ++listing.skipped;
      continue;
    }
    std::string_view raw(stat.name);
    // Folder entries are passed over without counting as skipped.
    if (raw.ends_with('/') || raw.ends_with('\\')) continue;
    auto name = member_name(path, index, raw);
    auto parts = name ? member_parts(*name) : std::nullopt;
    bool encrypted = stat.encryption_method != ZIP_EM_NONE;
    if (!parts || encrypted || is_symbolic_link(zip, index)) {
      ++listing.skipped;
      continue;
    }
    // Only members that passed the checks above count toward the limit. Going over it fails the
    // whole listing instead of returning part of it.
    if (!add_within_unpack_limit(total, stat.size)) return fail(too_big_to_unpack);
    ArchiveModel model = model_of(*parts, label);
    // The index is the entry's place in the pack, not in the list: after a folder at 0, the first
    // model gets 1. `open_zip_member` needs it in this form.
    model.index = static_cast<std::uint32_t>(index);
    listing.models.push_back(std::move(model));
  }
  return listing;
}

// Takes over both handles. Fields are destroyed in reverse order of declaration, so the member is
// closed before its archive is discarded; keep `archive_` declared first.
ZipMemberReader::ZipMemberReader(OpenedZip archive, zip_file_t* file, std::uint64_t declared_size)
    : archive_(std::move(archive)), file_(file), declared_size_(declared_size) {}

ZipMemberReader::~ZipMemberReader() = default;

Result<std::size_t> ZipMemberReader::read(std::span<std::uint8_t> buffer) {
  zip_int64_t got = zip_fread(file_.get(), buffer.data(), buffer.size());
  if (got < 0) return fail(damaged_member(zip_file_strerror(file_.get())));
  // A count of 0 is the end only once the declared size is reached. `buffer` must therefore not be
  // empty, since a read of 0 bytes into it would count as data cut short.
  if (got == 0 && read_so_far_ < declared_size_) return fail(damaged_member("size mismatch"));
  read_so_far_ += static_cast<std::uint64_t>(got);
  // The bytes of the read that crosses the declared size are not handed out: with 100 declared and
  // 90 read, a further 20 fail.
  if (read_so_far_ > declared_size_) return fail(member_too_large);
  return static_cast<std::size_t>(got);
}

Result<ZipMember> open_zip_member(const std::filesystem::path& path, std::uint32_t index) {
  auto archive = open_zip(path);
  if (!archive) return fail(archive.error());
  zip_t* zip = archive->get();
  zip_stat_t stat;
  if (zip_stat_index(zip, index, ZIP_FL_ENC_RAW, &stat) != 0) return fail(unreadable_member);
  // No password is set, so an encrypted member fails here.
  zip_file_t* file = zip_fopen_index(zip, index, 0);
  if (!file) return fail(unreadable_member);
  // The reader owns both handles before the remaining checks, so each early return closes them.
  // `zip` and `stat.name` stay valid, because moving the owner does not move the archive.
  ZipMemberReader reader(std::move(*archive), file, stat.size);

  auto name = member_name(path, index, stat.name);
  auto parts = name ? member_parts(*name) : std::nullopt;
  if (!parts || is_symbolic_link(zip, index)) return fail(not_a_kept_kind);
  if (stat.size > unpack_limit) return fail(member_too_large);
  std::string member = parts->back();
  // The dereference counts on `member_parts` having let through only names with a model extension.
  std::string extension = *file_kinds::model_extension(member);
  return ZipMember{std::move(member), std::move(extension), std::move(reader)};
}

Result<library::BlobRecord> import_zip_entry(const library::LibraryPath& blobs, const std::filesystem::path& pack,
                                             std::uint32_t index) {
  auto member = open_zip_member(pack, index);
  if (!member) return fail(member.error());
  // A failed `read`, such as a wrong CRC-32, reaches `import_blob` as a failed source. The lambda
  // refers to `member`, which must live until the call returns.
  auto imported = library::import_blob(
      blobs, [&](std::span<std::uint8_t> buffer) { return member->reader.read(buffer); }, member->extension);
  if (!imported) return fail(imported.error());
  return library::BlobRecord{imported->sha256, member->extension, imported->size, member->name, imported->added};
}

}  // namespace tools
