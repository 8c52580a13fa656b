/*
 * Looks up the slicers' settings files and collects the export folders they name. Each file's text
 * goes to the parser for its format, INI lines or JSON with comment lines, and the folder that
 * comes out joins the list if it exists on disk. A settings file that cannot be read or names no
 * folder adds nothing, so the list may be empty.
 */
#include "handoff/export_folders.h"

#include <system_error>

#include "json.h"
#include "platform/known_folders.h"
#include "slicing/ini_files.h"
#include "slicing/locations.h"
#include "tools/slicers.h"

namespace fs = std::filesystem;

namespace handoff {
namespace {

// "\n" is left out because the text is already split there; "\r" is in, so that lines ending in
// "\r\n" give the same keys and values.
constexpr std::string_view blank = " \t\r\v\f";

std::string_view trimmed(std::string_view text) {
  std::size_t first = text.find_first_not_of(blank);
  if (first == std::string_view::npos) return {};
  // Some character is not blank at this point, so the backward search finds one too. For " ab "
  // the first is at 1 and the last at 2, which gives a length of 2.
  return text.substr(first, text.find_last_not_of(blank) - first + 1);
}

// Calls `take` with each line of `text` split at "\n"; stops when it answers false.
template <typename Take>
void each_line(std::string_view text, Take take) {
  for (;;) {
    std::size_t end = text.find('\n');
    // The text after the last "\n" counts as a line, so an empty text gives one empty line. The
    // test for npos must end the loop before remove_prefix: npos + 1 wraps to 0, and the same line
    // would come round for ever.
    if (!take(text.substr(0, end)) || end == std::string_view::npos) return;
    text.remove_prefix(end + 1);
  }
}

struct StudioSettings {
  std::string_view folder_name;  // also the settings file's stem
  std::string_view slicer_id;    // its flatpaks come from the slicer table
};
constexpr StudioSettings studios[] = {{"BambuStudio", "bambu"}, {"OrcaSlicer", "orca"}};

fs::path studio_settings_file(const fs::path& config, const StudioSettings& studio) {
  return config / studio.folder_name / (std::string(studio.folder_name) + ".conf");
}

std::vector<fs::path> studio_settings_files() {
  std::vector<fs::path> files;
  if (auto config = platform::config_home())
    for (const auto& studio : studios) files.push_back(studio_settings_file(*config, studio));
  auto home = platform::home();
  if (!home) return files;
  // The studios form the outer loop, so the files come in their order whatever the order of the
  // slicer table.
  for (const auto& studio : studios)
    for (const auto& slicer : tools::known_slicers())
      if (slicer.id == studio.slicer_id)
        for (std::string_view flatpak : slicer.flatpak_ids)
          files.push_back(studio_settings_file(*home / ".var/app" / flatpak / "config", studio));
  return files;
}

void keep_folder(std::vector<fs::path>& folders, const std::optional<std::string>& named) {
  if (!named) return;
  // With the error code, a folder that cannot be looked at counts as missing instead of throwing.
  std::error_code error;
  if (fs::is_directory(*named, error)) folders.emplace_back(*named);
}

}  // namespace

std::optional<std::string> prusa_output_folder(std::string_view ini) {
  std::optional<std::string> folder;
  // A file without the key counts as remembering; the exact value "0" is what turns it off.
  bool remembered = true;
  each_line(ini, [&](std::string_view raw) {
    std::string_view line = trimmed(raw);
    if (line.starts_with('[')) return false;
    std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return true;
    std::string_view key = trimmed(line.substr(0, equals));
    std::string_view value = trimmed(line.substr(equals + 1));
    if (key == "remember_output_path") remembered = value != "0";
    // A later line replaces an earlier one even when its value is empty, so a folder followed by
    // an empty "last_output_path" ends as none.
    if (key == "last_output_path") folder = std::string(value);
    return true;
  });
  if (!remembered || !folder || folder->empty()) return std::nullopt;
  return folder;
}

std::optional<std::string> studio_output_folder(std::string_view conf) {
  // The JSON text without its "#" lines, which the parser would reject. A "#" further along a
  // line, as in a folder's name, stays.
  std::string kept;
  each_line(conf, [&](std::string_view line) {
    std::size_t first = line.find_first_not_of(blank);
    if (first == std::string_view::npos || line[first] != '#') {
      if (!kept.empty()) kept += '\n';
      kept += line;
    }
    return true;
  });
  // The false turns exceptions off: broken text gives a discarded value, which then fails the
  // object test.
  json parsed = json::parse(kept, nullptr, false);
  if (!parsed.is_object()) return std::nullopt;
  auto recent = parsed.find("recent");
  if (recent == parsed.end() || !recent->is_object()) return std::nullopt;
  auto folder = recent->find("last_opened_folder");
  if (folder == recent->end() || !folder->is_string() || folder->get_ref<const std::string&>().empty())
    return std::nullopt;
  return folder->get<std::string>();
}

std::vector<fs::path> slicer_export_folders() {
  std::vector<fs::path> folders;
  for (const auto& settings : slicing::settings_folders())
    if (auto ini = slicing::read_utf8_file(settings.path / "PrusaSlicer.ini")) keep_folder(folders, prusa_output_folder(*ini));
  for (const auto& file : studio_settings_files())
    if (auto conf = slicing::read_utf8_file(file)) keep_folder(folders, studio_output_folder(*conf));
  return folders;
}

}  // namespace handoff
