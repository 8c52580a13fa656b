// The printer, print and filament presets last selected in PrusaSlicer, each turned into one flat
// profile, and what of a profile is handed to the slicer.
#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"
#include "slicing/ini_files.h"

namespace slicing {

// The preset kinds, in the order they are read: the key in PrusaSlicer.ini's "presets" section,
// the user preset folder and the prefix of a vendor bundle's section names.
inline constexpr std::array<std::string_view, 3> preset_kinds{"printer", "print", "filament"};

// A preset's keys and values with its "inherits" chain resolved.
using Profile = IniSection;

struct ResolvedPreset {
  std::string name;
  Profile profile;
};
// By kind.
using ResolvedPresets = std::map<std::string, ResolvedPreset, std::less<>>;

// Every key of `section` but "inherits" into `profile`, replacing values there.
void copy_profile_keys_except_inherits(const IniSection& section, Profile& profile);

// The preset `kind:name` of a vendor bundle: its parents of the same kind (left to right, a later
// one winning), then its own keys. A name already in `chain` (the names being resolved, innermost
// last) gives none, which stops cycles; `chain` is as it was on return.
std::optional<Profile> resolve_profile(std::string_view kind, std::string_view name,
                                       const IniTable& bundle, std::vector<std::string>& chain);

// The presets selected in the settings folder: for each kind its user preset file, else the first
// vendor bundle in "vendor" that holds it. Fails with the sentence of the first kind that cannot
// be had.
Result<ResolvedPresets> read_presets(const std::filesystem::path& settings_folder);

std::optional<std::string> profile_value(const ResolvedPresets& presets, std::string_view kind,
                                         std::string_view key);

// The print's, the filament's and the printer's names, joined with " · ".
std::string preset_summary(const ResolvedPresets& presets);

// Whether a profile's key is handed to the slicer: not the preset's own names and parents, the
// print host settings, wipe_tower_extruder nor bed_temperature_extruder.
bool keeps_key(std::string_view key);

// A settings file of one kind for the slicer: "key = value" lines of the kept keys in byte order
// of keys. The printer's gets binary_gcode = 0 (a binary file would not be G-code); the print's
// gets an empty post_process unless the profile names one, so that a script named in a model's
// 3MF is never run.
std::string settings_file_text(std::string_view kind, const Profile& profile);

}  // namespace slicing
