/*
 * Keeps one colour in a small JSON file, so that a later run can read it before the page has
 * loaded. Reading happens directly on the caller's thread and treats every problem as no stored
 * colour. Writing builds the file's text at once and queues only the disk work on a lane, so quick
 * changes land in call order and the last one stays. Both sides take the path from background_file
 * and do nothing when there is no configuration folder.
 */
#include "lib/page_background.h"

#include <filesystem>
#include <string>

#include "json.h"
#include "library/files.h"
#include "log.h"
#include "platform/files.h"
#include "runtime.h"

namespace lib {
namespace {

constexpr char file_name[] = "window.json";

std::optional<std::filesystem::path> background_file(shell::App& app) {
  auto folder = app.paths().config_dir();
  if (!folder) return std::nullopt;
  return *folder / file_name;
}

// The changes are written in turn. Never destroyed: a lane must outlive the pool's last task.
runtime::Lane& writes() {
  // The pointer is static and the lane is left on the heap, so no destructor runs at exit while a
  // pool task may still use it.
  static auto* lane = new runtime::Lane();
  return *lane;
}

}  // namespace

std::optional<shell::Rgb> stored_page_background(shell::App& app) {
  auto file = background_file(app);
  if (!file) return std::nullopt;
  auto bytes = platform::read_whole(*file);
  // The first test catches a failed read, the second a read that gave no content.
  if (!bytes || !*bytes) return std::nullopt;
  // The final false turns parse exceptions off: malformed text yields a discarded value, which is
  // not an object and so ends as none below.
  json record = json::parse((*bytes)->begin(), (*bytes)->end(), nullptr, false);
  // find is used only on an object. Anything else, such as an array, takes end() and leaves
  // through the same test as a missing key.
  auto found = record.is_object() ? record.find("background") : record.end();
  if (found == record.end() || !found->is_string()) return std::nullopt;
  return shell::parse_hex_color(found->get<std::string>());
}

void keep_page_background(shell::App& app, shell::Rgb color) {
  auto file = background_file(app);
  if (!file) return;
  std::string text = json{{"background", shell::hex_color(color)}}.dump(2);
  // The task owns its path and text, because the locals of this function may be gone when it runs.
  // The caller gets no answer, so a failed write only leaves a warning in the log.
  writes().push([file = *file, text = std::move(text)] {
    if (auto written = library::write_atomic(file, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}); !written)
      logs::target()->warn("the page's background could not be kept in {}: {}", file.string(), written.error());
  });
}

}  // namespace lib
