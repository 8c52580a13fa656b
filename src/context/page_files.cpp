/*
 * Turns a request path into the unpacked bytes of an embedded file. serve_page_file resolves the
 * path through find_page_file, decodes the stored Brotli stream afresh on each call and picks the
 * content type from the key's ending. An unknown path falls back to /index.html, so nullopt means
 * that file is absent or the stream did not unpack.
 */
#include "context/page_files.h"

#include <brotli/decode.h>

#include <algorithm>

#include "text.h"

namespace context {
namespace {

const PageFile* exact(const PageFiles& page, std::string_view key) {
  auto found = std::find_if(page.files.begin(), page.files.end(),
                            [&](const PageFile& file) { return file.key == key; });
  return found == page.files.end() ? nullptr : &*found;
}

std::optional<Bytes> unpack(const PageFile& file) {
  Bytes body(file.size);
  std::size_t size = body.size();
  auto status = BrotliDecoderDecompress(file.stored.size(), file.stored.data(), &size, body.data());
  // The decoder rewrites size with the count it produced, so output shorter than the recorded size
  // is refused too.
  if (status != BROTLI_DECODER_RESULT_SUCCESS || size != file.size) return std::nullopt;
  return body;
}

}  // namespace

std::string_view content_type_of(std::string_view key) {
  auto ends = [&](std::string_view suffix) { return key.ends_with(suffix); };
  if (ends(".html")) return "text/html; charset=utf-8";
  if (ends(".js") || ends(".mjs")) return "text/javascript; charset=utf-8";
  if (ends(".css")) return "text/css; charset=utf-8";
  if (ends(".wasm")) return "application/wasm";
  if (ends(".json")) return "application/json";
  if (ends(".txt")) return "text/plain; charset=utf-8";
  if (ends(".svg")) return "image/svg+xml";
  if (ends(".png")) return "image/png";
  if (ends(".ico")) return "image/x-icon";
  if (ends(".woff2")) return "font/woff2";
  return "application/octet-stream";
}

const PageFile* find_page_file(const PageFiles& page, std::string_view request_path) {
  std::string_view path = request_path;
  // The slash goes before decoding, so an encoded one at the end (%2F) is kept.
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string decoded = text::percent_decode(path);
  std::string_view name = decoded;
  if (name.empty()) name = "index.html";
  else if (name.starts_with('/')) name.remove_prefix(1);
  std::string base = "/" + std::string(name);
  // "/docs/" tries "/docs", "/docs.html" and "/docs/index.html" in turn; "/" has become
  // "index.html" and matches at once if that file is embedded.
  for (const std::string& key : {base, base + ".html", base + "/index.html"})
    if (const PageFile* file = exact(page, key)) return file;
  return exact(page, "/index.html");
}

std::optional<ServedFile> serve_page_file(const PageFiles& page, std::string_view request_path) {
  const PageFile* file = find_page_file(page, request_path);
  if (!file) return std::nullopt;
  auto body = unpack(*file);
  if (!body) return std::nullopt;
  return ServedFile{std::string(file->key), std::move(*body), std::string(content_type_of(file->key)),
                    file->key.ends_with(".html")};
}

}  // namespace context
