#include "occt.h"

#include <fstream>
#include <iterator>

#include "log.h"
#include "runtime.h"

namespace occt {
namespace {

std::optional<std::string_view> content_type_of(std::string_view name) {
  if (name == "occt-import-js.wasm") return "application/wasm";
  if (name == "occt-import-js.js") return "text/javascript";
  return std::nullopt;
}

Result<Bytes> read_file(const std::filesystem::path& file) {
  std::ifstream stream(file, std::ios::binary);
  if (!stream) return fail(std::error_code(errno, std::generic_category()).message());
  Bytes bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  if (stream.bad()) return fail("read error");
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

void protocol(shell::App& app, shell::SchemeRequest request, shell::SchemeResponder respond) {
  auto resource_dir = app.paths().resource_dir();
  runtime::spawn_blocking([path = std::move(request.path), resource_dir, respond = std::move(respond)] {
    respond(serve(path, resource_dir));
  });
}

}  // namespace occt
