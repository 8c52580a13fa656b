/*
 * Decides whether a request may go to a printer by comparing its type, method and path with one
 * fixed table. is_listed cuts off the query and walks the entries, and each entry's path is
 * compared either as a prefix or character by character with a digit wildcard. Whatever no entry
 * covers is refused.
 */
#include "printers/allow_lists.h"

#include <array>

#include "printers/checks.h"

namespace printers {
namespace {

struct Entry {
  std::string_view api_type;
  std::string_view method;
  std::string_view path;
};

constexpr std::array entries{
    Entry{"octoprint", "GET", "/api/job"},
    Entry{"octoprint", "POST", "/api/job"},
    Entry{"octoprint", "POST", "/api/files/local"},
    Entry{"octoprint", "GET", "/webcam/"},
    Entry{"prusalink", "GET", "/api/v1/status"},
    Entry{"prusalink", "GET", "/api/v1/job"},
    Entry{"prusalink", "GET", "/api/v1/cameras/snap"},
    Entry{"prusalink", "PUT", "/api/v1/job/"},
    Entry{"prusalink", "DELETE", "/api/v1/job/"},
    Entry{"prusalink", "PUT", "/api/v1/files/"},
    Entry{"moonraker", "GET", "/printer/objects/query"},
    Entry{"moonraker", "GET", "/webcam/"},
    Entry{"moonraker", "POST", "/printer/print/pause"},
    Entry{"moonraker", "POST", "/printer/print/resume"},
    Entry{"moonraker", "POST", "/printer/print/cancel"},
    Entry{"moonraker", "POST", "/server/files/upload"},
    Entry{"spoolman", "GET", "/api/v1/health"},
    Entry{"spoolman", "GET", "/api/v1/spool"},
    Entry{"spoolman", "PUT", "/api/v1/spool/#/use"},
};

constexpr std::string_view spoolman = "spoolman";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// "#" in a listed path stands for one or more ASCII digits.
bool matches(std::string_view listed, std::string_view path) {
  // For "/api/v1/spool/#/use" and "/api/v1/spool/12/use", "#" takes "12" and the rest matches
  // literally. "#" takes as many digits as it can, so a listed digit right after it could never
  // match.
  std::size_t at = 0;
  for (char c : listed) {
    if (c != '#') {
      if (at >= path.size() || path[at] != c) return false;
      ++at;
      continue;
    }
    std::size_t start = at;
    while (at < path.size() && is_digit(path[at])) ++at;
    // At least one digit is required: "/api/v1/spool//use" fails here.
    if (at == start) return false;
  }
  return at == path.size();
}

// A listed path ending in "/" is a plain prefix, in which "#" would have no special meaning.
// "/api/v1/job/" covers "/api/v1/job/7" but not "/api/v1/job".
bool covers(std::string_view listed, std::string_view path) {
  return listed.ends_with('/') ? path.starts_with(listed) : matches(listed, path);
}

}  // namespace

bool is_listed(std::optional<std::string_view> api_type, std::string_view method, std::string_view path) {
  std::string_view asked = path_part(path);
  for (const Entry& entry : entries)
    if ((api_type ? *api_type == entry.api_type : entry.api_type != spoolman) && entry.method == method && covers(entry.path, asked))
      return true;
  return false;
}

}  // namespace printers
