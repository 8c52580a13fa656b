// The camera command the page calls for pictures; the address commands are in sources.cpp.
#include "camera.h"
#include "camera/sources.h"
#include "camera/workers.h"

namespace camera {

Result<Bytes> camera_frame(const std::string& id, const std::string& url, const std::optional<std::string>& stream_path) {
  auto source = source_of(id, url, stream_path);
  if (!source) return fail(source.error());
  if (!*source) return fail("none");
  return latest_picture(**source);
}

}  // namespace camera
