/*
 * Turns model references or bytes from the page into files at places the user picks, and hands
 * files and search addresses to the desktop. The model exports resolve the source first and ask
 * for a place second, so a model without a file is reported before a dialog opens. One model is
 * streamed through `save_copy`, several go through `write_zip`, and CSV and PNG bytes go to
 * `save_through_dialog`. A cancelled dialog is a success holding null, while failures carry text
 * for the user. No state is kept between calls.
 */
#include "tools/exports.h"

#include <algorithm>
#include <array>
#include <set>
#include <span>
#include <string_view>
#include <system_error>

#include "edition.h"
#include "library/files.h"
#include "platform/file_manager.h"
#include "platform/files.h"
#include "platform/process.h"
#include "shell/app.h"
#include "text.h"
#include "tools/archive_writer.h"
#include "tools/listing_steps.h"
#include "tools/model_files.h"
#include "tools/save_targets.h"

namespace tools {
namespace fs = std::filesystem;
namespace {

// `model_export` compares an error with this text to tell a refusal from a failed write, so both
// must use this one constant.
constexpr char own_copy[] = "That is the library's own copy of this file. Choose another place.";
constexpr char no_files[] =
    "None of these models has its file in the library folder yet. They may still be syncing.";
constexpr char unknown_site[] = "That site is not one Corvantile searches.";
constexpr char no_browser[] = "The browser could not be opened.";
constexpr char desktop_opener[] = "xdg-open";
constexpr char no_picture_bytes[] = "expected the picture's bytes";
constexpr char not_png[] = "That is not a PNG picture.";
constexpr char unnamed_picture[] = "picture";
constexpr std::array<std::uint8_t, 8> png_signature{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
// 1 MiB: the memory one copy holds at a time, however large the model is.
constexpr std::size_t copy_piece = 1 << 20;
constexpr std::size_t most_search_characters = 100;

// A search address is `address`, the encoded words, then `after`; `after` carries the parameters
// that must follow the words and is empty where a site needs none.
struct ModelSite {
  std::string_view id;
  std::string_view address;  // the words follow it
  std::string_view after;
};
// The hosts the page's links use, so both editions open one address.
constexpr std::array<ModelSite, 4> model_sites{{
    {"printables", "https://www.printables.com/search/models?q=", ""},
    {"makerworld", "https://makerworld.com/en/search/models?keyword=", ""},
    {"thingiverse", "https://www.thingiverse.com/search?q=", "&type=things&sort=relevant"},
    {"myminifactory", "https://www.myminifactory.com/search/?query=", ""},
}};

// Both paths name one file (links followed); false when either cannot be resolved.
bool same_file(const fs::path& a, const fs::path& b) {
  // Resolving fails for a target that does not exist yet, the usual case when saving under a new
  // name, so that counts as a different file.
  std::error_code error;
  fs::path first = fs::canonical(a, error);
  if (error) return false;
  fs::path second = fs::canonical(b, error);
  return !error && first == second;
}

// Copies until a read gives zero bytes, which marks the end of the file. Only the `*got` bytes
// just read are written, because a read may fill less than the whole piece and the rest still
// holds older data.
Status copy_into(platform::File& from, platform::File& to, const platform::WriteSteps& steps) {
  std::vector<std::uint8_t> piece(copy_piece);
  for (;;) {
    auto got = platform::read_some(from, piece);
    if (!got) return fail(got.error());
    if (*got == 0) return done();
    if (auto written = steps.write(to, std::span(piece.data(), *got)); !written) return written;
  }
}

// The words without control characters (U+0000–U+001F, U+007F–U+009F), at most 100 characters,
// trimmed, with every byte but A–Z, a–z, 0–9 and "-._~" percent-encoded.
std::string search_words(const std::string& words) {
  // The cut comes before encoding, so the limit counts characters and cannot split a "%XX" group.
  // Trimming comes after the cut, which may itself leave a space at the end.
  std::string kept = text::trim_white_space(text::take_printable(words, most_search_characters));
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string encoded;
  // Works on UTF-8 bytes, so "é" becomes "%C3%A9" and a space "%20". The byte must be unsigned: a
  // negative `char` would give a negative index into `digits`.
  for (unsigned char byte : kept) {
    bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                 (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                 byte == '~';
    if (plain) {
      encoded += static_cast<char>(byte);
    } else {
      encoded += '%';
      // High half first: 0xC3 gives 12 and 3, hence "C3".
      encoded += digits[byte >> 4];
      encoded += digits[byte & 15];
    }
  }
  return encoded;
}

}  // namespace

void to_json(json& out, const ZipSaved& saved) {
  out = json{{"fileName", saved.file_name}, {"count", saved.count}, {"missing", saved.missing}};
}

Status save_copy(const fs::path& source, const fs::path& target,
                 const platform::WriteSteps& steps) {
  if (same_file(source, target)) return fail(own_copy);
  auto from = platform::open_for_reading(source);
  if (!from) return fail(from.error());
  // The same `steps` serve the piece writes and the atomic replacement, so a caller that passes
  // its own steps governs both. `from` is captured by reference and stays open until the call
  // returns.
  return library::fill_atomic(
      target, [&](platform::File& to) { return copy_into(*from, to, steps); }, steps);
}

Status open_with_explorer(const std::optional<fs::path>& program, const std::string& argument) {
  return platform::start_program(program.value_or(desktop_opener), argument);
}

Status reveal_in_explorer(const fs::path& file) {
  // Made absolute because a bare name such as "part.stl" has an empty parent path, which would
  // leave the fallback no folder to open.
  fs::path full = fs::absolute(file);
  if (platform::show_in_file_manager(full)) return done();
  // The folder is passed, not the file: the opener would start the program registered for the
  // model instead of showing where it lies.
  return open_with_explorer(std::nullopt, full.parent_path().native());
}

std::optional<std::string> site_search_address(const std::string& site, const std::string& words) {
  // The id must match exactly, letter case included. For "thingiverse" and "gear box" the address
  // ends in "q=gear%20box&type=things&sort=relevant".
  for (const auto& known : model_sites)
    if (known.id == site)
      return std::string(known.address) + search_words(words) + std::string(known.after);
  return std::nullopt;
}

Result<json> model_export(shell::App& app, library::LibraryState& state,
                          const lib::ModelRef& model) {
  auto file = model_path(state, model);
  if (!file) return fail(file.error());
  // Only the label shown in the dialog is upper-cased ("stl" becomes "STL"); the filter and the
  // suggested name keep the extension as it is.
  std::string label = model.ext;  // a model kind: lower-case letters and digits
  for (char& c : label)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  auto chosen = app.dialogs().save_file(
      {"Save a copy of this model", safe_file_name(model.name, model.ext), {{label, {model.ext}}}});
  if (!chosen) return json(nullptr);
  // The refusal is already a full sentence for the user, so it goes out unchanged; other errors
  // are system text and get the "could not be saved" opening.
  if (auto copied = save_copy(*file, *chosen); !copied)
    return fail(copied.error() == own_copy ? copied.error() : not_saved(copied.error()));
  return json(text::shown_file_name(*chosen));
}

Result<json> models_export_zip(shell::App& app, library::LibraryState& state,
                               const std::vector<lib::ModelRef>& entries,
                               const std::string& suggested) {
  // `files` and `names` run in parallel: index i is the same model in both, so a skipped model
  // must be left out of both.
  std::vector<fs::path> files;
  std::vector<std::string> names;
  ZipSaved saved;
  for (const auto& model : entries) {
    auto file = model_path(state, model);
    // Whatever the reason a path cannot be had, the model counts as missing and the export goes on
    // with the rest.
    if (!file) {
      ++saved.missing;
      continue;
    }
    files.push_back(*file);
    names.push_back(safe_file_name(model.name, model.ext));
  }
  // Also reached when `entries` is empty, so no dialog opens for a ZIP that would hold nothing.
  if (files.empty()) return fail(no_files);
  auto chosen = app.dialogs().save_file(
      {"Save the selected models as a ZIP", safe_file_name(suggested, "zip"), {{"ZIP", {"zip"}}}});
  if (!chosen) return json(nullptr);
  // Starts empty for each export. Two models both named "gear.stl" are stored as "gear.stl" and
  // "gear (2).stl".
  std::set<std::string> used;
  std::vector<std::string> unique = unique_zip_names(names, used);
  std::vector<ArchiveEntry> archive;
  for (std::size_t i = 0; i < files.size(); ++i) archive.push_back({unique[i], files[i]});
  if (auto written = write_zip(*chosen, archive); !written) return fail(not_saved(written.error()));
  saved.file_name = text::shown_file_name(*chosen);
  // Every entry is either archived or missing: of five models with two missing, `count` is 3 and
  // `missing` is 2.
  saved.count = static_cast<std::uint32_t>(archive.size());
  return json(saved);
}

Result<json> csv_export(shell::App& app, const std::string& text, const std::string& suggested) {
  // A view of the text's own bytes, not a copy; `text` outlives the save, so it stays valid.
  auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  return save_through_dialog(app, std::string(edition::save_csv_title), suggested, "CSV", "csv", bytes);
}

Result<json> image_export(shell::App& app, const lib::RawRequest& request) {
  const Bytes* bytes = request.bytes();
  if (!bytes) return fail(no_picture_bytes);
  // The size is tested first, since the comparison reads eight bytes. Only the signature is looked
  // at; the picture itself is not decoded.
  if (bytes->size() < png_signature.size() ||
      !std::equal(png_signature.begin(), png_signature.end(), bytes->begin()))
    return fail(not_png);
  std::string name = request.decoded_header("x-suggested-name").value_or(unnamed_picture);
  return save_through_dialog(app, std::string(edition::save_picture_title), name, "PNG", "png", *bytes);
}

Status model_reveal(library::LibraryState& state, const lib::ModelRef& model) {
  auto file = model_path(state, model);
  if (!file) return fail(file.error());
  return reveal_in_explorer(*file);
}

Status site_search(const std::string& site, const std::string& words) {
  auto address = site_search_address(site, words);
  if (!address) return fail(unknown_site);
  // Success means that the opener was started, not that a page was shown. The system's error is
  // replaced by a plain sentence.
  if (!open_with_explorer(std::nullopt, *address)) return fail(no_browser);
  return done();
}

}  // namespace tools
