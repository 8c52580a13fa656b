// Linked folders: folders of the user's own models, shown without copying them.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "json.h"
#include "result.h"

namespace library {
class LibraryState;
}

namespace links {

// Where a link's folder is on this computer.
struct LinkPlace {
  std::string id;
  std::string path;
  bool exists = false;  // an existing directory, links followed
};
void to_json(json& out, const LinkPlace& place);

// One place per link, in link-id order, whether its folder is there or not.
std::vector<LinkPlace> collect_places(const std::map<std::string, std::string>& links);

Result<std::vector<LinkPlace>> links_places(library::LibraryState& state);

}  // namespace links
