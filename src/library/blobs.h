// Blob import: every model file enters the library once, as blobs/<sha256>.<ext>.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "json.h"
#include "result.h"

namespace shell {
class App;
}
namespace sources {
class Granted;
struct PickedFile;
}

namespace library {

class LibraryState;

// The lower-case model kind of a file name (stl, 3mf, obj, ply, amf, stp, step, gcode, bgcode),
// compared without regard to ASCII case; none for any other name.
std::optional<std::string> model_extension(const std::filesystem::path& path);

}  // namespace library
