/*
 * Looks for known slicers by file name in the folders where programs are usually installed, and
 * starts one of them on a model file. A fixed table supplies the names, and each search goes
 * through the folders in order until a program file turns up. Nothing is remembered between calls,
 * so a slicer installed while the application runs is found by the next search. Opening a model
 * settles the program first, then the file to hand over, then starts it, and registers the
 * hand-off only after a successful start.
 */
#include "tools/slicers.h"

#include <algorithm>
#include <compare>
#include <cstdlib>
#include <system_error>

#include "handoff/records.h"
#include "platform/known_folders.h"
#include "platform/files.h"
#include "platform/process.h"
#include "shell/app.h"
#include "text.h"
#include "tools/exports.h"
#include "tools/listing_steps.h"
#include "tools/model_files.h"
#include "tools/save_targets.h"
#include "tools/temp_folders.h"

namespace fs = std::filesystem;

namespace tools {
namespace {

constexpr char slicer_not_found[] = "That slicer was not found on this computer.";

// Program and flatpak names are joined to a folder exactly as written, so their letter case
// matters. The AppImage entries are beginnings of names and must stay in lower case.
constexpr std::string_view prusa_programs[] = {"prusa-slicer"};
constexpr std::string_view prusa_flatpaks[] = {"com.prusa3d.PrusaSlicer"};
constexpr std::string_view prusa_appimages[] = {"prusaslicer"};
constexpr std::string_view bambu_programs[] = {"bambu-studio"};
constexpr std::string_view bambu_flatpaks[] = {"com.bambulab.BambuStudio"};
constexpr std::string_view bambu_appimages[] = {"bambu_studio", "bambustudio"};
constexpr std::string_view orca_programs[] = {"orca-slicer"};
constexpr std::string_view orca_flatpaks[] = {"com.orcaslicer.OrcaSlicer", "io.github.softfever.OrcaSlicer"};
constexpr std::string_view orca_appimages[] = {"orcaslicer"};
constexpr std::string_view cura_programs[] = {"UltiMaker-Cura", "cura"};
constexpr std::string_view cura_flatpaks[] = {"com.ultimaker.cura"};
constexpr std::string_view cura_appimages[] = {"ultimaker-cura", "ultimaker_cura"};

// Each row holds views of the arrays above, which therefore need static storage. A new slicer
// needs its arrays and one row here; its position decides its place in the installed list.
constexpr KnownSlicer slicer_table[] = {
    {"prusaslicer", "PrusaSlicer", prusa_programs, prusa_flatpaks, prusa_appimages},
    {"bambu", "Bambu Studio", bambu_programs, bambu_flatpaks, bambu_appimages},
    {"orca", "OrcaSlicer", orca_programs, orca_flatpaks, orca_appimages},
    {"cura", "UltiMaker Cura", cura_programs, cura_flatpaks, cura_appimages},
};

// The pointer leads into the static table and stays valid for the whole run; null for an unknown
// id. Ids are compared with their letter case.
const KnownSlicer* slicer_of(std::string_view id) {
  for (const auto& slicer : slicer_table)
    if (slicer.id == id) return &slicer;
  return nullptr;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The run of digits at the start of `text`.
std::string_view digit_run(std::string_view text) {
  std::size_t end = 0;
  while (end < text.size() && is_digit(text[end])) ++end;
  return text.substr(0, end);
}

// Names in version order: runs of digits compare as numbers, every other byte as itself.
std::strong_ordering version_order(std::string_view a, std::string_view b) {
  while (!a.empty() && !b.empty()) {
    // Runs are compared only where both names have a digit. For "5.10.0" and "5.9.0", "5" and "."
    // match, then "10" has two digits against one for "9", so the first name is the later version.
    if (is_digit(a.front()) && is_digit(b.front())) {
      std::string_view run_a = digit_run(a), run_b = digit_run(b);
      a.remove_prefix(run_a.size());
      b.remove_prefix(run_b.size());
      // Leading zeros are dropped, so "010" equals "10". A run of zeros has no other digit to
      // find, and `min` turns that "not found" into its full length, leaving it empty.
      run_a.remove_prefix(std::min(run_a.find_first_not_of('0'), run_a.size()));
      run_b.remove_prefix(std::min(run_b.find_first_not_of('0'), run_b.size()));
      // Without leading zeros the longer run is the larger number, and runs of equal length
      // compare correctly as text. Nothing is converted to an integer, so a long run cannot
      // overflow.
      if (run_a.size() != run_b.size()) return run_a.size() <=> run_b.size();
      if (int order = run_a.compare(run_b); order != 0) return order <=> 0;
      continue;
    }
    // Compared as unsigned, so that bytes above 127 sort after ASCII whether or not `char` is
    // signed.
    auto byte_a = static_cast<unsigned char>(a.front()), byte_b = static_cast<unsigned char>(b.front());
    if (byte_a != byte_b) return byte_a <=> byte_b;
    a.remove_prefix(1);
    b.remove_prefix(1);
  }
  // At least one name is used up here, so the one with something left is the later.
  return a.size() <=> b.size();
}

// The slicer's AppImages in `folder`, the newest first.
std::vector<fs::path> appimages_newest_first(const fs::path& folder, const KnownSlicer& slicer) {
  auto found = find_appimages(folder, slicer.appimage_prefixes);
  auto newer = [](const fs::path& a, const fs::path& b) {
    std::string name_a = a.filename().native();
    std::string name_b = b.filename().native();
    auto order = version_order(text::ascii_lower(name_a), text::ascii_lower(name_b));
    // Names that differ only in letter case or leading zeros are equal as versions. The raw names
    // then decide, which keeps the order independent of how the folder was listed.
    return order != 0 ? order > 0 : name_a > name_b;
  };
  std::sort(found.begin(), found.end(), newer);
  return found;
}

std::optional<fs::path> first_program(const std::vector<fs::path>& candidates) {
  for (const auto& candidate : candidates)
    if (platform::is_program_file(candidate)) return candidate;
  return std::nullopt;
}

// AppImages are looked up only when no program or flatpak name matched in this folder.
std::optional<fs::path> find_in_folder(const fs::path& folder, const KnownSlicer& slicer) {
  std::vector<fs::path> named;
  for (std::string_view program : slicer.programs) named.push_back(folder / program);
  for (std::string_view flatpak : slicer.flatpak_ids) named.push_back(folder / flatpak);
  if (auto program = first_program(named)) return program;
  return first_program(appimages_newest_first(folder, slicer));
}

// Keeps the first position of a repeated folder. Paths are compared as written, so "/usr/bin" and
// "/usr/bin/" both stay.
void add_once(std::vector<fs::path>& folders, fs::path folder) {
  if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(std::move(folder));
}

}  // namespace

std::span<const KnownSlicer> known_slicers() { return slicer_table; }

void to_json(json& out, const SlicerInfo& info) {
  out = json::object();
  out["id"] = info.id;
  out["name"] = info.name;
}

std::vector<fs::path> program_folders() {
  std::vector<fs::path> folders;
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "";
  // Each round takes one entry off the front. "/usr/bin::bin:/opt" yields "/usr/bin" and "/opt";
  // the empty entry and "bin" are dropped as not absolute.
  while (!rest.empty()) {
    std::size_t end = rest.find(':');
    fs::path folder(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    // An empty or relative entry would name a folder of wherever the program was started.
    if (folder.is_absolute()) add_once(folders, std::move(folder));
  }
  add_once(folders, "/var/lib/flatpak/exports/bin");
  if (auto data = platform::data_home()) add_once(folders, *data / "flatpak/exports/bin");
  if (auto home = platform::home()) {
    add_once(folders, *home / "Applications");
    add_once(folders, *home / "AppImages");
    add_once(folders, *home / ".local/bin");
  }
  return folders;
}

std::optional<fs::path> find_slicer_in(const std::vector<fs::path>& folders, std::string_view id) {
  const KnownSlicer* slicer = slicer_of(id);
  if (!slicer) return std::nullopt;
  // The folder outranks the kind of installation: an AppImage in an earlier folder wins over a
  // named program in a later one.
  for (const auto& folder : folders)
    if (auto program = find_in_folder(folder, *slicer)) return program;
  return std::nullopt;
}

std::optional<fs::path> find_slicer(std::string_view id) { return find_slicer_in(program_folders(), id); }

bool slicer_installed(std::string_view id) { return find_slicer(id).has_value(); }

Result<fs::path> prepare_opened_copy(const fs::path& opened, const fs::path& model_file, const std::string& sha256,
                                     const std::string& name, const std::string& ext) {
  // The digest keeps apart models that share a name but not their content.
  fs::path folder = opened / sha256.substr(0, 12);
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return fail(platform::error_text(error.value()));
  fs::path copy = folder / safe_file_name(name, ext);
  std::uintmax_t size = fs::file_size(model_file, error);
  if (error) return fail(platform::error_text(error.value()));
  std::error_code ignored;
  // The copy is judged by its size, not its content. A link under that name does not count as a
  // copy, because its own status is read.
  if (fs::is_regular_file(fs::symlink_status(copy, ignored)) && fs::file_size(copy, ignored) == size && !ignored) {
    // A failure to renew the time is ignored: the copy can still be opened, it only looks older to
    // the clean-up.
    fs::last_write_time(copy, fs::file_time_type::clock::now(), ignored);
    return copy;
  }
  if (auto copied = save_copy(model_file, copy); !copied) return fail(copied.error());
  return copy;
}

std::vector<SlicerInfo> slicers_installed() {
  // Gathered once for all the slicers, rather than once for each through `find_slicer`.
  auto folders = program_folders();
  std::vector<SlicerInfo> installed;
  for (const auto& slicer : slicer_table)
    if (find_slicer_in(folders, slicer.id)) installed.push_back({std::string(slicer.id), std::string(slicer.name)});
  return installed;
}

Status model_open(shell::App& app, library::LibraryState& state, const lib::ModelRef& model,
                  const std::optional<std::string>& slicer, const std::optional<std::string>& item_id) {
  auto file = model_path(state, model);
  if (!file) return fail(file.error());
  std::optional<fs::path> program;
  if (slicer) {
    // Settled before any copy is made, so a missing slicer leaves no new file behind.
    program = find_slicer(*slicer);
    if (!program) return fail(slicer_not_found);
  }
  fs::path opened_file = *file;
  // A linked folder's file opens where it lies; a library file, whose name is its digest, through a
  // copy under a readable name.
  if (!model.link || !model.path) {
    auto opened = opened_folder(app.paths());
    if (!opened) return fail(opened.error());
    auto copy = prepare_opened_copy(*opened, *file, model.sha256, model.name, model.ext);
    if (!copy) return fail(copy.error());
    opened_file = std::move(*copy);
  }
  // An empty `program` leaves the choice to the desktop. A failed start returns here, before an
  // export is watched for.
  if (auto started = open_with_explorer(program, opened_file.native()); !started) return started;
  if (slicer && item_id) {
    const KnownSlicer* known = slicer_of(*slicer);
    handoff::begin(app.paths(), *item_id, opened_file, known ? std::string(known->name) : "the slicer");
  }
  return done();
}

}  // namespace tools
