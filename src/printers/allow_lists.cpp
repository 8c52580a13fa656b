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
};

bool covers(std::string_view listed, std::string_view path) {
  return listed.ends_with('/') ? path.starts_with(listed) : path == listed;
}

}  // namespace

bool is_listed(std::optional<std::string_view> api_type, std::string_view method, std::string_view path) {
  std::string_view asked = path_part(path);
  for (const Entry& entry : entries)
    if ((!api_type || *api_type == entry.api_type) && entry.method == method && covers(entry.path, asked)) return true;
  return false;
}

}  // namespace printers
