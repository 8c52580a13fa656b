/*
 * Refuses or unpacks a 7z or RAR pack by running an external archive tool up to three times: for
 * sizes, for names, then for the extraction itself. Each run goes through one helper, and its
 * result is turned into a value or into a sentence that names the kind of pack. Both listings are
 * judged before the first folder is made, so a refused pack leaves nothing on disk. After
 * extraction the tree is first made accessible to its owner and then walked, because a folder
 * without read permission could not be listed. The walk gathers models and counts what it skips,
 * and the models are sorted last.
 */
#include "tools/seven_zip.h"

#include <algorithm>
#include <system_error>
#include <tuple>

#include "edition.h"
#include "platform/process.h"
#include "text.h"
#include "tools/listing_steps.h"
#include "tools/temp_folders.h"

namespace tools {
namespace fs = std::filesystem;
namespace {

// Bounds the packed file itself, at 1 GiB; a file of exactly this size is still accepted. What the
// pack may grow to is checked separately, from the listing.
constexpr std::uintmax_t pack_size_limit = 1'073'741'824;
constexpr std::size_t output_limit = 33'554'432;

struct Messages {
  std::string kind;

  std::string too_large() const {
    return "This " + kind + " file is larger than Corvantile unpacks. Unpack it by hand and drop the folder on the window instead.";
  }
  std::string cannot_open() const { return edition::archive_tool_cannot_open(kind); }
  std::string too_many_files() const { return "This " + kind + " file holds more files than Corvantile opens at once."; }
  std::string points_outside() const {
    return "This " + kind + " file holds names that point outside its own folder, so Corvantile does not unpack it.";
  }
  std::string too_big_to_unpack() const {
    return "This " + kind + " file would unpack to more than 16 GB. Unpack it by hand and drop the folder on the window instead.";
  }
};

// Cuts at line feeds only, so a carriage return stays at the end of its line. A final line feed
// adds no empty line: "a\n\nb\n" gives "a", "" and "b", and empty output gives no lines.
std::vector<std::string> split_lines(std::string_view output) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < output.size()) {
    auto end = output.find('\n', start);
    if (end == std::string_view::npos) end = output.size();
    lines.emplace_back(output.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

bool is_blank(std::string_view line) { return line.find_first_not_of(" \t\r\v\f") == std::string_view::npos; }

// Judges the name as text, without resolving it: "a/../b" is refused although it would end up
// inside, while "a..b" passes because only a whole component of two dots counts. Both slashes
// separate components, whatever the system.
bool points_outside(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  if (line.starts_with('/') || line.starts_with('\\') || (line.size() >= 2 && line[1] == ':')) return true;
  std::size_t start = 0;
  // The last round sets `start` one past the size, which ends the loop before `substr` could
  // throw. For "a/.." the pieces are "a" from 0 and ".." from 2.
  while (start <= line.size()) {
    auto end = line.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = line.size();
    if (line.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

// Gives the owner full access to every folder and read and write access to every file of the
// tree, so that a pack with mode-000 members still yields its models and can be cleaned up.
// Links and files with other names elsewhere (hard links) are left as they are.
void make_owner_accessible(const fs::path& folder) {
  std::error_code error;
  // The folder's own mode comes first: without read and search permission its entries could not be
  // listed below.
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, error);
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    // The status of the entry itself, not of a link's target, so a link matches neither branch and
    // nothing outside the tree is changed.
    auto status = it->symlink_status(error);
    if (error) {
      error.clear();
      continue;
    }
    if (fs::is_directory(status)) {
      make_owner_accessible(it->path());
    } else if (fs::is_regular_file(status) && fs::hard_link_count(it->path(), error) == 1) {
      fs::permissions(it->path(), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, error);
    }
    // The loop condition tests the same `error`, so one entry that could not be changed would
    // otherwise end the pass over its siblings.
    error.clear();
  }
}

// Compares whole path components, so "/a/bc" does not lie below "/a/b". The root does not lie
// below itself either. Both paths must be resolved already.
bool lies_below(const fs::path& file, const fs::path& root) {
  auto [root_end, file_end] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
  return root_end == root.end() && file_end != file.end();
}

// Collects the models of one unpacked tree. `root` must be canonical, since each file's resolved
// path is compared with it and member names are taken relative to it.
struct Walk {
  fs::path root;
  std::string label;
  ArchiveListing listing;

  void file(const fs::path& path) {
    std::error_code error;
    fs::path resolved = fs::canonical(path, error);
    // A file with a second hard link is skipped even when it lies below the root, since its
    // content may be shared with a name elsewhere.
    if (error || !lies_below(resolved, root) || fs::hard_link_count(path, error) != 1 || error) {
      ++listing.skipped;
      return;
    }
    auto parts = member_parts(text::lossy_utf8(path.lexically_relative(root).string()));
    if (!parts) {
      ++listing.skipped;
      return;
    }
    ArchiveModel model = model_of(*parts, label);
    // Keeps the real path, while the names above come from text in which invalid UTF-8 was
    // replaced and might no longer find the file.
    model.unpacked_file = path;
    listing.models.push_back(std::move(model));
  }

  void folder(const fs::path& path) {
    std::error_code error;
    for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
      auto status = it->symlink_status(error);
      if (error) {
        error.clear();
        continue;
      }
      if (fs::is_directory(status))
        folder(it->path());
      else if (fs::is_regular_file(status))
        file(it->path());
      else
        ++listing.skipped;  // links and special files
    }
  }
};

bool by_folder_then_name(const ArchiveModel& a, const ArchiveModel& b) {
  return std::tie(a.folder, a.name) < std::tie(b.folder, b.name);
}

// The sizes the verbose listing declares, summed; false in `within_limit` past 16 GiB.
Result<bool> check_sized_listing(const fs::path& pack, const fs::path& program, const Messages& messages) {
  auto sized = run_archive_tool(program, {"-tvf", pack.string()});
  if (!sized) return fail(messages.cannot_open());
  // Output cut at the limit makes the tool fail on its closed pipe: the size decides first.
  if (sized->output.size() >= output_limit) return fail(messages.too_many_files());
  if (sized->exit_code != 0) return fail(messages.cannot_open());
  std::vector<std::string> lines;
  for (auto& line : split_lines(text::lossy_utf8(sized->output)))
    if (!is_blank(line)) lines.push_back(std::move(line));
  if (lines.size() > entry_limit) return fail(messages.too_many_files());
  auto sizes = listing_sizes(lines);
  if (!sizes) return fail(messages.cannot_open());
  std::uint64_t total = 0;
  bool within_limit = true;
  // Once the limit is passed the `&&` stops further additions, so `total` is not touched again.
  for (auto size : *sizes) within_limit = within_limit && add_within_unpack_limit(total, size);
  return within_limit;
}

// A run that ends with an error is refused like a bad name: a list that broke off cannot show that
// the remaining names stay inside.
Status check_names(const fs::path& pack, const fs::path& program, const Messages& messages) {
  auto names = run_archive_tool(program, {"-tf", pack.string()});
  if (!names) return fail(messages.cannot_open());
  if (names->exit_code != 0) return fail(messages.points_outside());
  for (const auto& line : split_lines(text::lossy_utf8(names->output)))
    if (points_outside(line)) return fail(messages.points_outside());
  return done();
}

Status unpack(const fs::path& pack, const fs::path& folder, const fs::path& program, const Messages& messages) {
  auto unpacked = run_archive_tool(program, {"-xf", pack.string(), "-C", folder.string(), "--no-same-owner", "--no-same-permissions"});
  if (unpacked && unpacked->exit_code == 0) return done();
  // Access is widened before deleting, as members may have arrived with modes that forbid it. Only
  // files go; the emptied folders stay.
  make_owner_accessible(folder);
  delete_files_below(folder);
  std::string line = unpacked ? tool_error_line(unpacked->error_output) : "";
  return fail(line.empty() ? messages.cannot_open() : messages.cannot_open() + " (" + line + ")");
}

}  // namespace

fs::path tar_exe() { return platform::archive_tool(); }

// Fails only when the run itself fails. A tool that ran and reported an error still gives a value,
// so callers must look at `exit_code`.
Result<ArchiveToolOutput> run_archive_tool(const fs::path& program, const std::vector<std::string>& arguments) {
  platform::ProgramRun run;
  run.program = program;
  run.arguments = arguments;
  // bsdtar fails on non-ASCII 7z names under the C locale.
  run.environment = {{"LC_ALL", "C.UTF-8"}};
  run.output_limit = output_limit;
  auto finished = platform::run_program(run);
  if (!finished) return fail(finished.error() == platform::program_timed_out ? archive_tool_timed_out : finished.error());
  return ArchiveToolOutput{std::move(finished->output), text::lossy_utf8(finished->error_output), finished->exit_code};
}

Result<ArchiveListing> list_7z_rar(const fs::path& given_pack, const fs::path& destination, const fs::path& program) {
  Messages messages{file_kinds::has_extension(given_pack, "rar") ? "RAR" : "7z"};
  std::error_code error;
  fs::path pack = fs::absolute(given_pack, error);
  auto size = fs::file_size(pack, error);
  if (error) return fail("The file could not be read.");
  if (size > pack_size_limit) return fail(messages.too_large());

  auto within_limit = check_sized_listing(pack, program, messages);
  if (!within_limit) return fail(within_limit.error());
  if (auto names = check_names(pack, program, messages); !names) return fail(names.error());
  // Held back until the names have passed, so a pack that is both too big and points outside is
  // answered with the sentence about its names.
  if (!*within_limit) return fail(messages.too_big_to_unpack());

  fs::path folder = destination / ".unpack";
  fs::create_directories(folder, error);
  if (error) return fail(error.message());
  if (auto unpacked = unpack(pack, folder, program, messages); !unpacked) return fail(unpacked.error());

  // The folder has to exist by now, because `canonical` fails on a missing path.
  Walk walk{fs::canonical(folder, error), pack_folder_label(pack), {}};
  if (error) return fail(error.message());
  make_owner_accessible(walk.root);
  walk.folder(walk.root);
  std::stable_sort(walk.listing.models.begin(), walk.listing.models.end(), by_folder_then_name);
  return std::move(walk.listing);
}

}  // namespace tools
