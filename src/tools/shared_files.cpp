#include "tools/shared_files.h"

#include <algorithm>
#include <array>
#include <new>
#include <span>
#include <string_view>

#include "library/files.h"
#include "platform/files.h"
#include "shell/app.h"
#include "text.h"
#include "tools/packs.h"
#include "tools/save_targets.h"

namespace tools {
namespace fs = std::filesystem;
namespace {

constexpr char not_a_shared_file[] =
    "That is not a Corvantile shared file (.cvpack, .cvcollection or .cvpreset).";
constexpr char unreadable_size[] = "The shared file could not be read.";
constexpr char too_large[] = "This shared file is larger than Corvantile opens.";
constexpr char unreadable[] =
    "The shared file could not be read. It may be damaged or still downloading.";

constexpr std::size_t read_piece = 1 << 20;

struct ShareKind {
  std::string_view kind;
  const char* title;
  const char* filter;
};
constexpr std::array<ShareKind, 3> share_kinds{{
    {"cvpack", "Share a model", "Corvantile model"},
    {"cvcollection", "Share a collection", "Corvantile collection"},
    {"cvpreset", "Share a print preset", "Corvantile print preset"},
}};

// Bytes that JSON never holds as they are: the control characters but tab, line feed and carriage
// return. A shared file of them (zeros, as a download still under way leaves it) is no text, and
// each would become six bytes in the answer.
bool holds_control_bytes(std::string_view bytes) {
  return std::any_of(bytes.begin(), bytes.end(), [](char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r';
  });
}

// The rest of the file, at most `size` bytes as it was looked at; a file that grew since is read no
// further than the limit allows. A control byte ends the read at once.
Result<std::string> read_all(platform::File& file, std::size_t size) {
  std::string read;
  try {
    read.resize(size);
    std::size_t filled = 0;
    for (;;) {
      if (filled == read.size()) {
        if (read.size() > shared_file_limit) return fail(too_large);
        read.resize(std::min<std::size_t>(read.size() + read_piece, shared_file_limit + 1));
      }
      auto* bytes = reinterpret_cast<std::uint8_t*>(read.data()) + filled;
      auto got =
          platform::read_some(file, std::span(bytes, std::min(read_piece, read.size() - filled)));
      if (!got) return fail(unreadable);
      if (*got == 0) break;
      if (holds_control_bytes({read.data() + filled, *got})) return fail(unreadable);
      filled += *got;
    }
    read.resize(filled);
  } catch (const std::bad_alloc&) {
    return fail(unreadable);
  } catch (const std::length_error&) {
    return fail(unreadable);
  }
  return read;
}

}  // namespace

Result<std::string> read_shared_file(const fs::path& path) {
  if (!is_shared_file(path)) return fail(not_a_shared_file);
  auto file = platform::open_for_reading(path);
  if (!file) return fail(unreadable_size);
  auto size = platform::regular_size(*file);
  if (!size) return fail(unreadable_size);
  if (*size > shared_file_limit) return fail(too_large);
  auto text = read_all(*file, *size);
  if (!text) return text;
  if (!text::is_utf8(*text)) return fail(unreadable);
  return text;
}

Result<json> share_pick(shell::App& app, sources::Granted& granted) {
  auto chosen = app.dialogs().pick_files(
      {"Open a shared model, collection or print preset",
       {{"Corvantile shared file", {"cvpack", "cvcollection", "cvpreset"}}},
       false});
  if (chosen.empty()) return json(nullptr);
  return json(sources::picked_file(granted, chosen.front(), std::nullopt));
}

Result<std::string> share_read(sources::Granted& granted, const std::string& source) {
  auto path = granted.resolve(source);
  if (!path) return fail(path.error());
  return read_shared_file(*path);
}

Result<json> share_export(shell::App& app, const std::string& text, const std::string& suggested,
                          const std::string& kind) {
  auto found = std::find_if(share_kinds.begin(), share_kinds.end(),
                            [&](const ShareKind& each) { return each.kind == kind; });
  if (found == share_kinds.end()) return fail(kind + " is not a kind of share file.");
  auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  return save_through_dialog(app, std::string(found->title), suggested, std::string(found->filter),
                             std::string(found->kind), bytes);
}

}  // namespace tools
