/*
 * Maps a request path to one of two known names, reads that file whole into memory and wraps it as
 * a response. The handler moves this work to a blocking thread and answers through the responder
 * from there. An unknown path, an absent resource folder and a failed read end in the same 404,
 * the last with a warning in the log.
 */
#include "occt.h"

#include <cerrno>
#include <fstream>
#include <system_error>

#include "log.h"
#include "runtime.h"

namespace occt {
namespace {

// Doubles as the list of what may be served: the whole path must match, so "x/occt-import-js.js"
// gives none and is never joined to the resource folder.
std::optional<std::string_view> content_type_of(std::string_view name) {
  if (name == "occt-import-js.wasm") return "application/wasm";
  if (name == "occt-import-js.js") return "text/javascript";
  return std::nullopt;
}

std::string error_text() { return std::error_code(errno, std::generic_category()).message(); }

// Reads with istream::read, which reports a failed read (a folder, an I/O error) as badbit where a
// stream buffer iterator would throw.
Result<Bytes> read_file(const std::filesystem::path& file) {
  std::ifstream stream(file, std::ios::binary);
  if (!stream) return fail(error_text());
  Bytes bytes;
  char chunk[1 << 16];
  errno = 0;
  // The last read fails at end of file yet leaves bytes behind: 70,000 bytes arrive as 65,536,
  // then 4,464, and a count of 0 ends the loop.
  while (stream.read(chunk, sizeof chunk) || stream.gcount() > 0)
    bytes.insert(bytes.end(), chunk, chunk + stream.gcount());
  if (stream.bad()) return fail(errno ? error_text() : "read error");
  return bytes;
}

}  // namespace

shell::SchemeResponse not_found() { return {404, {{"Access-Control-Allow-Origin", "*"}}, {}}; }

shell::SchemeResponse serve(std::string_view path, const std::optional<std::filesystem::path>& resource_dir) {
  while (path.starts_with('/')) path.remove_prefix(1);
  auto type = content_type_of(path);
  if (!type || !resource_dir) return not_found();
  auto bytes = read_file(*resource_dir / "occt" / path);
  if (!bytes) {
    logs::target("occt")->warn("STEP reader engine file {}: {}", path, bytes.error());
    return not_found();
  }
  return {200,
          {{"Content-Type", std::string(*type)}, {"Access-Control-Allow-Origin", "*"}, {"Cache-Control", "no-store"}},
          std::move(*bytes)};
}

void protocol(shell::App& app, shell::SchemeRequest request,
              const shell::SchemeResponder& respond) {
  auto resource_dir = app.paths().resource_dir();
  try {
    // The task may outlive this call, so it holds copies of the path, folder and responder.
    runtime::spawn_blocking([path = request.path, resource_dir, respond] {
      // Every request is answered, whatever happens while reading.
      shell::SchemeResponse answer = not_found();
      try {
        answer = serve(path, resource_dir);
      } catch (const std::exception& error) {
        logs::target("occt")->warn("STEP reader engine file {}: {}", path, error.what());
      }
      respond(std::move(answer));
    });
  } catch (const std::exception& error) {
    logs::target("occt")->warn("STEP reader engine file {}: no thread could read it ({})", request.path, error.what());
    respond({500, {{"Access-Control-Allow-Origin", "*"}}, {}});
  }
}

}  // namespace occt
