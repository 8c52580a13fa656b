#include "tools/zip.h"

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

// A stored name as UTF-8 when it is valid UTF-8, else decoded from code page 437.
std::string stored_name_text(std::string_view raw) {
  if (text::is_utf8(raw)) return std::string(raw);
  std::string decoded;
  for (unsigned char byte : raw) append_utf8(decoded, byte < 0x80 ? byte : cp437_high[byte - 0x80]);
  return decoded;
}

// A member stored from a Unix system with the file type of a symbolic link in its mode bits.
bool is_symbolic_link(zip_t* archive, zip_uint64_t index) {
  constexpr zip_uint32_t file_type_bits = 0170000, link_type = 0120000;
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) return false;
  return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & file_type_bits) == link_type;
}

// Whether the entry's local header can be read (its data found), without unpacking anything.
bool data_is_reachable(zip_t* archive, zip_uint64_t index) {
  zip_file_t* file = zip_fopen_index(archive, index, ZIP_FL_COMPRESSED);
  if (!file) return false;
  zip_fclose(file);
  return true;
}

}  // namespace

Result<OpenedZip> open_zip(const std::filesystem::path& path) {
  if (!file_kinds::is_zip_file(path)) return fail(not_a_zip);
  // Only an ordinary file is opened: a pipe named like a pack is never waited on.
  auto file = platform::open_for_reading(path);
  if (!file) return fail(file.error());
  int error = 0;
  zip_t* archive = zip_fdopen(file->descriptor(), ZIP_RDONLY, &error);
  if (!archive) return fail(unreadable_zip);
  file->release();  // the archive closes it
  return OpenedZip(archive);
}

Result<ArchiveListing> list_zip(const std::filesystem::path& path) {
  auto archive = open_zip(path);
  if (!archive) return fail(archive.error());
  zip_t* zip = archive->get();
  zip_int64_t entries = zip_get_num_entries(zip, 0);
  if (entries < 0 || static_cast<std::uint64_t>(entries) > entry_limit) return fail(too_many_entries);

  std::string label = pack_folder_label(path);
  ArchiveListing listing;
  std::uint64_t total = 0;
  for (zip_uint64_t index = 0; index < static_cast<zip_uint64_t>(entries); ++index) {
    zip_stat_t stat;
    if (!data_is_reachable(zip, index) || zip_stat_index(zip, index, ZIP_FL_ENC_RAW, &stat) != 0) {
      ++listing.skipped;
      continue;
    }
    std::string_view raw(stat.name);
    if (raw.ends_with('/') || raw.ends_with('\\')) continue;
    auto parts = member_parts(stored_name_text(raw));
    bool encrypted = stat.encryption_method != ZIP_EM_NONE;
    if (!parts || encrypted || is_symbolic_link(zip, index)) {
      ++listing.skipped;
      continue;
    }
    if (!add_within_unpack_limit(total, stat.size)) return fail(too_big_to_unpack);
    ArchiveModel model = model_of(*parts, label);
    model.index = static_cast<std::uint32_t>(index);
    listing.models.push_back(std::move(model));
  }
  return listing;
}

ZipMemberReader::ZipMemberReader(OpenedZip archive, zip_file_t* file, std::uint64_t declared_size)
    : archive_(std::move(archive)), file_(file), declared_size_(declared_size) {}

ZipMemberReader::~ZipMemberReader() = default;

Result<std::size_t> ZipMemberReader::read(std::span<std::uint8_t> buffer) {
  zip_int64_t got = zip_fread(file_.get(), buffer.data(), buffer.size());
  if (got < 0) return fail(damaged_member(zip_file_strerror(file_.get())));
  read_so_far_ += static_cast<std::uint64_t>(got);
  if (read_so_far_ > declared_size_) return fail(member_too_large);
  return static_cast<std::size_t>(got);
}

Result<ZipMember> open_zip_member(const std::filesystem::path& path, std::uint32_t index) {
  auto archive = open_zip(path);
  if (!archive) return fail(archive.error());
  zip_t* zip = archive->get();
  zip_stat_t stat;
  if (zip_stat_index(zip, index, ZIP_FL_ENC_RAW, &stat) != 0) return fail(unreadable_member);
  zip_file_t* file = zip_fopen_index(zip, index, 0);
  if (!file) return fail(unreadable_member);
  ZipMemberReader reader(std::move(*archive), file, stat.size);

  auto parts = member_parts(stored_name_text(stat.name));
  if (!parts || is_symbolic_link(zip, index)) return fail(not_a_kept_kind);
  if (stat.size > unpack_limit) return fail(member_too_large);
  std::string member = parts->back();
  std::string extension = *file_kinds::model_extension(member);
  return ZipMember{std::move(member), std::move(extension), std::move(reader)};
}

Result<library::BlobRecord> import_zip_entry(const library::LibraryPath& blobs, const std::filesystem::path& pack,
                                             std::uint32_t index) {
  auto member = open_zip_member(pack, index);
  if (!member) return fail(member.error());
  auto imported = library::import_blob(
      blobs, [&](std::span<std::uint8_t> buffer) { return member->reader.read(buffer); }, member->extension);
  if (!imported) return fail(imported.error());
  return library::BlobRecord{imported->sha256, member->extension, imported->size, member->name, imported->added};
}

}  // namespace tools
