#include "tools/slicers.h"

#include <cstdlib>
#include <span>
#include <string>

#include "platform/process.h"

namespace fs = std::filesystem;

namespace tools {
namespace {

struct SlicerPrograms {
  std::string_view id;
  std::span<const std::string_view> relative_paths;  // "/"-separated, tried in order
};

constexpr std::string_view prusaslicer_programs[] = {"prusa-slicer"};
constexpr SlicerPrograms slicer_programs[] = {
    {"prusaslicer", prusaslicer_programs},
};

std::span<const std::string_view> programs_of(std::string_view id) {
  for (const auto& slicer : slicer_programs)
    if (slicer.id == id) return slicer.relative_paths;
  return {};
}

}  // namespace

std::vector<fs::path> program_folders() {
  std::vector<fs::path> folders;
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "";
  while (!rest.empty()) {
    std::size_t end = rest.find(':');
    fs::path folder(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    // An empty or relative entry would name a folder of wherever the program was started.
    if (!folder.is_absolute()) continue;
    if (!folders.empty() && folders.back() == folder) continue;
    folders.push_back(std::move(folder));
  }
  return folders;
}

std::optional<fs::path> find_slicer_in(const std::vector<fs::path>& folders, std::string_view id) {
  for (const auto& folder : folders)
    for (std::string_view relative : programs_of(id)) {
      fs::path program = folder / fs::path(relative);
      if (platform::is_program_file(program)) return program;
    }
  return std::nullopt;
}

}  // namespace tools
