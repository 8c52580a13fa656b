// The embedded page: every file of the built page, Brotli-compressed, generated at build time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace context {

struct PageFile {
  std::string_view key;  // "/index.html", "/assets/…"
  std::span<const std::uint8_t> stored;  // Brotli stream
  std::size_t size;                      // unpacked size
};

struct PageFiles {
  std::span<const PageFile> files;
  std::span<const std::string_view> script_hashes;  // "'sha256-…'", one per script file
};

// The table of this build (generated).
const PageFiles& embedded_page();

// A served page file: its key, unpacked bytes, content type, and whether it is an HTML file that
// carries the policy header.
struct ServedFile {
  std::string key;
  Bytes body;
  std::string content_type;
  bool is_html = false;
};

// Looks a request path up by the page's rules: one trailing "/" dropped, percent-decoded, then the
// path, the path + ".html", the path + "/index.html", and finally "/index.html".
std::optional<ServedFile> serve_page_file(const PageFiles& page, std::string_view request_path);

// The key of the file a request path resolves to (for tests and the lookup above).
const PageFile* find_page_file(const PageFiles& page, std::string_view request_path);

std::string_view content_type_of(std::string_view key);

}  // namespace context
