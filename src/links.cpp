#include "links.h"

#include <filesystem>
#include <system_error>

#include "library.h"

namespace links {

void to_json(json& out, const LinkPlace& place) {
  out = json::object();
  out["id"] = place.id;
  out["path"] = place.path;
  out["exists"] = place.exists;
}

std::vector<LinkPlace> collect_places(const std::map<std::string, std::string>& links) {
  std::vector<LinkPlace> places;
  for (const auto& [id, folder] : links) {
    std::error_code error;
    places.push_back({id, folder, std::filesystem::is_directory(folder, error)});
  }
  return places;
}

Result<std::vector<LinkPlace>> links_places(library::LibraryState& state) {
  auto settings = state.settings.lock(library::settings_unavailable);
  if (!settings) return fail(settings.error());
  return collect_places((*settings)->links);
}

}  // namespace links
