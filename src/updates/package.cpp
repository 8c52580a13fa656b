/*
 * Unpacks an update ZIP in two passes. The first turns each entry into a checked Member and then
 * closes the archive, so a bad name, a link or a missing program fails before anything is written.
 * The second makes folders through Folders, which keeps one handle for each path, and streams each
 * file out of its own fresh opening of the package. The mark is read back from the unpacked files,
 * and the folders are flushed last.
 */
#include "updates/package.h"

#include <map>
#include <vector>

#include "text.h"
#include "tools/zip.h"

namespace updates {
namespace fs = std::filesystem;
namespace {

// Unix mode bits in octal. A stored mode of 0100755 gives 0100000 under type_bits, a regular file,
// and 0100 under owner_execute, so it counts as a program.
constexpr zip_uint32_t type_bits = 0170000, regular_type = 0100000, folder_type = 0040000, owner_execute = 0100;
constexpr std::uint32_t program_mode = 0755, file_mode = 0644, folder_mode = 0755;
constexpr std::size_t copy_piece = 1 << 20;

struct Member {
  // unpack_file opens the package again and finds the member by this index, so the package must
  // not change between the two passes.
  zip_uint64_t index = 0;
  std::vector<std::string> parts;  // the folders on the way, then the member's own name
  bool is_folder = false;
  std::uint32_t mode = file_mode;  // of a file
  std::uint64_t size = 0;
};

// The parts of a stored name, or none when one is empty, "." or "..", or holds a control character.
std::optional<std::vector<std::string>> parts_of(std::string_view name) {
  // Names come raw from the archive, so their encoding is checked before they are walked as code
  // points.
  if (!text::is_utf8(name)) return std::nullopt;
  for (char32_t c : text::code_points(name))
    if (text::is_control(c)) return std::nullopt;
  std::vector<std::string> parts;
  for (std::size_t start = 0;;) {
    std::size_t end = name.find('/', start);
    std::string_view part = name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // The empty part is what refuses absolute paths: "/etc/x" splits into "", "etc" and "x".
    // "a//b" and the empty name fail the same way.
    if (part.empty() || part == "." || part == "..") return std::nullopt;
    parts.emplace_back(part);
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// What member `index` is, or why it cannot be unpacked.
Result<Member> member_of(zip_t* archive, zip_uint64_t index) {
  zip_stat_t stat;
  if (zip_stat_index(archive, index, ZIP_FL_ENC_RAW, &stat) != 0) return fail("a member cannot be read");
  std::string_view name(stat.name);
  if (tools::is_symbolic_link(archive, index)) return fail("the package holds a link: " + text::lossy_utf8(name));
  if (stat.encryption_method != ZIP_EM_NONE) return fail("the package holds an encrypted member");
  Member member{index};
  // A trailing slash marks a folder. It is cut off first, since parts_of would split "bin/" into
  // "bin" and an empty part and refuse it.
  member.is_folder = name.ends_with('/');
  if (member.is_folder) name.remove_suffix(1);
  auto parts = parts_of(name);
  if (!parts) return fail("the package holds a name that is not a plain relative path: " + text::lossy_utf8(name));
  member.parts = std::move(*parts);
  member.size = stat.size;
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  // On Unix entries the upper 16 bits hold the mode: 0x81ED0000 shifted by 16 is 0x81ED, octal
  // 0100755. Entries from other systems keep the default 0644.
  if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) == 0 && system == ZIP_OPSYS_UNIX) {
    zip_uint32_t unix_mode = attributes >> 16;
    zip_uint32_t type = unix_mode & type_bits;
    // Type 0 means that none was stored, and it passes. A stored type must agree with the trailing
    // slash, so a device, or a folder type under a file's name, fails.
    if (type != 0 && type != (member.is_folder ? folder_type : regular_type))
      return fail("the package holds something that is neither a file nor a folder: " + text::lossy_utf8(name));
    // The owner's execute bit alone decides and the other stored permissions are dropped: 0100744
    // becomes 0755, 0100664 becomes 0644.
    if (!member.is_folder && (unix_mode & owner_execute)) member.mode = program_mode;
  }
  return member;
}

// The folders made so far, by their path below the top: each is flushed once its entries are in.
class Folders {
 public:
  explicit Folders(const platform::Folder& top, const platform::WriteSteps& steps) : top_(top), steps_(steps) {}

  // The folder of the first `depth` parts, made on the way as needed.
  Result<const platform::Folder*> at(const std::vector<std::string>& parts, std::size_t depth) {
    const platform::Folder* folder = &top_;
    std::string path;
    for (std::size_t i = 0; i < depth; ++i) {
      path += "/" + parts[i];
      auto found = made_.find(path);
      // Each path is made once, so a "bin/" entry listed after "bin/tool" finds the folder already
      // there.
      if (found == made_.end()) {
        auto made = folder->make_folder(parts[i]);
        if (!made) return fail(made.failure().text);
        if (auto moded = folder->set_mode(parts[i], folder_mode); !moded) return fail(moded.error());
        // Map entries stay in place as others are added, so the pointers given out by at() hold
        // while this object lives.
        found = made_.emplace(path, std::move(*made)).first;
      }
      folder = &found->second;
    }
    return folder;
  }

  // Flushes every folder, the deepest first, and the top last.
  Status flush_all() {
    // A path sorts before the longer ones that begin with it, so walking backwards reaches "/a/b"
    // before "/a".
    for (auto folder = made_.rbegin(); folder != made_.rend(); ++folder)
      if (auto flushed = steps_.sync(folder->second); !flushed) return flushed;
    return steps_.sync(top_);
  }

 private:
  // Held by reference: the top folder and the write steps must outlive this object.
  const platform::Folder& top_;
  const platform::WriteSteps& steps_;
  std::map<std::string, platform::Folder> made_;
};

Status unpack_file(const platform::File& package, const Member& member, const platform::Folder& folder,
                   const platform::WriteSteps& steps) {
  const std::string& name = member.parts.back();
  // The archive is opened on a duplicate, as the caller needs its own handle for the next member.
  auto copy = platform::duplicate(package);
  if (!copy) return fail(copy.error());
  auto archive = tools::open_zip(std::move(*copy));
  if (!archive) return fail(archive.error());
  zip_file_t* opened = zip_fopen_index(archive->get(), member.index, 0);
  if (!opened) return fail("a member cannot be opened: " + name);
  // The reader takes over the archive with the opened member, which is why each file opens the
  // package anew.
  tools::ZipMemberReader reader(std::move(*archive), opened, member.size);
  auto file = steps.create(folder, name);
  if (!file) return fail(file.failure().text);
  std::vector<std::uint8_t> buffer(copy_piece);
  for (;;) {
    auto got = reader.read(buffer);
    if (!got) return fail(got.error());
    if (*got == 0) break;
    if (auto written = steps.write(*file, std::span(buffer).first(*got)); !written) return written;
  }
  // The mode is set before the flush, so that the flush follows the last change to the file.
  if (auto moded = folder.set_mode(name, member.mode); !moded) return moded;
  return steps.flush(*file);
}

Status check_mark(const platform::Folder& into, const std::string& version) {
  auto mark = into.open_for_reading(install_mark);
  if (!mark) return fail("the package has no install mark");
  auto text = platform::read_all(*mark);
  if (!text) return fail(text.error());
  std::string line(text->begin(), text->end());
  // One newline is dropped, so "1.2.3\n" matches 1.2.3, while "1.2.3\r\n" leaves a "\r" and fails.
  if (line.ends_with('\n')) line.pop_back();
  if (line != version) return fail("the package's mark names version " + text::lossy_utf8(line) + ", not the offered one");
  return done();
}

}  // namespace

Status unpack_package(const platform::File& package, const platform::Folder& into, const std::string& version,
                      const platform::WriteSteps& steps) {
  auto copy = platform::duplicate(package);
  if (!copy) return fail(copy.error());
  auto archive = tools::open_zip(std::move(*copy));
  if (!archive) return fail("the package is not a ZIP file");
  zip_int64_t count = zip_get_num_entries(archive->get(), 0);
  std::vector<Member> members;
  bool has_program = false;
  for (zip_int64_t index = 0; index < count; ++index) {
    auto member = member_of(archive->get(), static_cast<zip_uint64_t>(index));
    if (!member) return fail(member.error());
    // Only a file at the top counts as the program: neither "bin/corvantile" nor a folder
    // "corvantile/" does.
    bool at_top = member->parts.size() == 1 && !member->is_folder;
    has_program = has_program || (at_top && member->parts[0] == program_name);
    members.push_back(std::move(*member));
  }
  archive->reset();
  if (!has_program) return fail("the package has no program");

  Folders folders(into, steps);
  for (const Member& member : members) {
    // A folder needs all its parts made, a file all but its last: "a/b/" asks for depth 2, "a/b"
    // for 1, and "a" for 0, the top itself.
    auto folder = folders.at(member.parts, member.parts.size() - (member.is_folder ? 0 : 1));
    if (!folder) return fail(folder.error());
    if (member.is_folder) continue;
    if (auto unpacked = unpack_file(package, member, **folder, steps); !unpacked) return unpacked;
  }
  if (auto marked = check_mark(into, version); !marked) return marked;
  return folders.flush_all();
}

}  // namespace updates
