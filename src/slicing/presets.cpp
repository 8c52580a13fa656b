/*
 * Turns the presets selected in PrusaSlicer into flat key-value profiles, and those into the
 * settings files a slicing run loads. read_presets takes the selected names from PrusaSlicer.ini
 * and tries a user preset file for each before the vendor bundles, where resolve_profile follows
 * parents recursively and overlays their values. User preset files are taken as they stand,
 * without following parents. settings_file_text then filters a profile and sets or defaults one
 * key for the printer and one for the print.
 */
#include "slicing/presets.h"

#include <algorithm>

#include "text.h"

namespace fs = std::filesystem;

namespace slicing {
namespace {

constexpr char no_presets_yet[] =
    "PrusaSlicer has no presets yet. Open PrusaSlicer once and finish its setup.";

std::string no_preset_selected(std::string_view kind) {
  return "PrusaSlicer has no " + std::string(kind) +
         " preset selected. Choose one in PrusaSlicer and try again.";
}

std::string preset_gone(std::string_view kind, std::string_view name) {
  return "The " + std::string(kind) + " preset \u201c" + std::string(name) +
         "\u201d is no longer in PrusaSlicer.";
}

// A name that cannot be one file's name in the kind's folder ("/" would reach into a subfolder) is
// only looked up in the vendor bundles.
bool names_a_file(std::string_view name) {
  return name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// The keys before any header of the user preset file, as they are; none when it cannot be read.
std::optional<Profile> user_preset(const fs::path& settings_folder, std::string_view kind,
                                   std::string_view name) {
  // A refused name gives none here, so read_presets goes on to the vendor bundles with it instead
  // of building a path from it.
  if (!names_a_file(name)) return std::nullopt;
  auto text = read_utf8_file(settings_folder / kind / (std::string(name) + ".ini"));
  if (!text) return std::nullopt;
  IniTable table = parse_ini(*text);
  // A readable file without such keys gives an empty profile, not none, so it still wins over a
  // vendor preset of the same name.
  return std::move(table[""]);
}

// The vendor bundles, read once per run at their first use.
class VendorBundles {
 public:
  explicit VendorBundles(fs::path folder) : folder_(std::move(folder)) {}

  std::optional<Profile> resolve(std::string_view kind, std::string_view name) {
    // When the selected presets all have user files, this is not reached and the vendor folder is
    // not read at all. An emplaced but empty list counts as read and is not tried again.
    if (!bundles_) {
      bundles_.emplace();
      for (const auto& text : read_ini_files(folder_)) bundles_->push_back(parse_ini(text));
    }
    for (const auto& bundle : *bundles_) {
      // Each bundle starts with an empty chain, and parents are sought in that bundle only.
      std::vector<std::string> chain;
      if (auto profile = resolve_profile(kind, name, bundle, chain)) return profile;
    }
    return std::nullopt;
  }

 private:
  fs::path folder_;
  std::optional<std::vector<IniTable>> bundles_;
};

}  // namespace

void copy_profile_keys_except_inherits(const IniSection& section, Profile& profile) {
  for (const auto& [key, value] : section)
    if (key != "inherits") profile.insert_or_assign(key, value);
}

std::optional<Profile> resolve_profile(std::string_view kind, std::string_view name,
                                       const IniTable& bundle, std::vector<std::string>& chain) {
  // With a inheriting b and b inheriting a, resolving a reaches a again with the chain {a, b};
  // that inner call gives none, and b is built from its own keys.
  if (std::find(chain.begin(), chain.end(), name) != chain.end()) return std::nullopt;
  auto section = bundle.find(std::string(kind) + ":" + std::string(name));
  if (section == bundle.end()) return std::nullopt;
  // The returns above come before this push and the pop below pairs with it, which is what leaves
  // the caller's chain unchanged.
  chain.emplace_back(name);
  Profile profile;
  std::string_view parents;
  if (auto inherits = section->second.find("inherits"); inherits != section->second.end())
    parents = inherits->second;
  // "base; fast" gives "base", then "fast", whose values replace those of "base". Blank parts are
  // skipped, and a parent that cannot be resolved adds nothing without failing the child.
  while (!parents.empty()) {
    std::size_t end = parents.find(';');
    std::string parent = text::trim_white_space(parents.substr(0, end));
    parents = end == std::string_view::npos ? std::string_view() : parents.substr(end + 1);
    if (parent.empty()) continue;
    if (auto inherited = resolve_profile(kind, parent, bundle, chain))
      for (auto& [key, value] : *inherited) profile.insert_or_assign(key, std::move(value));
  }
  chain.pop_back();
  copy_profile_keys_except_inherits(section->second, profile);
  return profile;
}

Result<ResolvedPresets> read_presets(const fs::path& settings_folder) {
  auto settings = read_utf8_file(settings_folder / "PrusaSlicer.ini");
  if (!settings) return fail(no_presets_yet);
  IniTable table = parse_ini(*settings);
  // A missing section becomes an empty one here, so the loop then answers that no printer preset
  // is selected, that being the first kind.
  const IniSection& selected = table["presets"];
  VendorBundles vendors(settings_folder / "vendor");
  ResolvedPresets presets;
  for (std::string_view kind : preset_kinds) {
    auto name = selected.find(kind);
    if (name == selected.end() || name->second.empty()) return fail(no_preset_selected(kind));
    auto profile = user_preset(settings_folder, kind, name->second);
    if (!profile) profile = vendors.resolve(kind, name->second);
    if (!profile) return fail(preset_gone(kind, name->second));
    presets.emplace(kind, ResolvedPreset{name->second, std::move(*profile)});
  }
  return presets;
}

std::optional<std::string> profile_value(const ResolvedPresets& presets, std::string_view kind,
                                         std::string_view key) {
  auto preset = presets.find(kind);
  if (preset == presets.end()) return std::nullopt;
  auto value = preset->second.profile.find(key);
  if (value == preset->second.profile.end()) return std::nullopt;
  return value->second;
}

std::string preset_summary(const ResolvedPresets& presets) {
  std::string summary;
  // Not the order of preset_kinds: names "0.20mm", "PLA" and "M1" give "0.20mm · PLA · M1".
  for (std::string_view kind : {"print", "filament", "printer"}) {
    auto preset = presets.find(kind);
    if (preset == presets.end()) continue;
    if (!summary.empty()) summary += " \u00b7 ";
    summary += preset->second.name;
  }
  return summary;
}

bool keeps_key(std::string_view key) {
  static constexpr std::string_view dropped[] = {"alias",
                                                 "inherits",
                                                 "print_host",
                                                 "renamed_from",
                                                 "wipe_tower_extruder",
                                                 "bed_temperature_extruder"};
  return std::find(std::begin(dropped), std::end(dropped), key) == std::end(dropped) &&
         !key.starts_with("printhost_");
}

std::string settings_file_text(std::string_view kind, const Profile& profile) {
  Profile kept;
  for (const auto& [key, value] : profile)
    if (keeps_key(key)) kept.emplace(key, value);
  // insert_or_assign overrides whatever the profile says, while try_emplace below adds the empty
  // value only when the key is absent.
  if (kind == "printer") kept.insert_or_assign("binary_gcode", "0");
  if (kind == "print") kept.try_emplace("post_process", "");
  std::string text;
  for (const auto& [key, value] : kept) text.append(key).append(" = ").append(value).append("\n");
  return text;
}

}  // namespace slicing
