// Where a printer's camera pictures come from, and the camera addresses kept in the keyring.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "result.h"

namespace camera {

inline constexpr char address_service[] = "Corvantile printer camera";

// A camera address taken apart by libcurl's parser.
struct CameraAddress {
  std::string url;    // as given
  std::string place;  // "host:port", where a certificate is pinned
  bool https = false;
};

// The address, or none when it is not http(s)://host… .
std::optional<CameraAddress> read_camera_address(std::string_view url);

// A stream path the printer's address can take: it begins with "/" and holds no "://".
bool is_usable_stream_path(const std::optional<std::string>& path);

// The saved address for `id`, else `url` and `stream_path` when usable; none: no source.
Result<std::optional<std::string>> source_of(const std::string& id, const std::string& url,
                                             const std::optional<std::string>& stream_path);

}  // namespace camera
