// The embedded page file table: its stored (Brotli) size beside the unpacked page it was made from.
// Usage: bench-page-table [PAGE_FOLDER]   (default: desktop/dist of this source tree)
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "context/page_files.h"

int main(int argc, char** argv) {
  std::filesystem::path folder = argc > 1 ? argv[1] : CORVANTILE_PAGE_DIST;
  std::error_code error;
  std::uintmax_t unpacked = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error))
    if (entry.is_regular_file()) unpacked += entry.file_size();
  if (error || unpacked == 0) {
    std::fprintf(stderr, "bench-page-table: no built page in %s: run scripts/build first\n",
                 folder.c_str());
    return 1;
  }
  const context::PageFiles& page = context::embedded_page();
  std::uintmax_t stored = 0, table_unpacked = 0;
  for (const context::PageFile& file : page.files) {
    stored += file.stored.size();
    table_unpacked += file.size;
  }
  std::printf(
      "page file table: %zu files, stored %ju bytes; unpacked page (%s) %ju bytes (%ju in the "
      "table)\n",
      page.files.size(), stored, folder.c_str(), unpacked, table_unpacked);
  std::printf("  stored / unpacked = 1/%.1f  (aim: at most 1/5)\n",
              static_cast<double>(unpacked) / static_cast<double>(stored));
  return 0;
}
