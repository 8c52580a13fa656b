#include "library/compare_place.h"

#include <filesystem>
#include <optional>

#include "library/sha256_pipe.h"
#include "text.h"

namespace library {
namespace {

// Rounds of a name that keeps appearing and going while a write places its file.
constexpr int most_rounds = 8;
constexpr int most_copies = 10'000;

std::string kept_changing(const std::string& name) {
  return "The library file " + text::lossy_utf8(name) +
         " kept changing while Corvantile wrote it. Try again.";
}

std::string no_free_copy_name(const std::string& name) {
  return "The library folder holds too many conflicted copies of " + text::lossy_utf8(name) +
         ". Open the library so that they are merged, then try again.";
}

// The SHA-256 of the regular file `name`; none for anything else or a file that cannot be read.
std::optional<std::string> digest_of(const platform::Folder& folder, const std::string& name) {
  auto file = folder.open_for_reading(name);
  if (!file || !platform::regular_size(*file)) return std::nullopt;
  auto digest = sha256_of_file(*file);
  if (!digest) return std::nullopt;
  return std::move(*digest);
}

bool holds_expected(const platform::Folder& folder, const std::string& name,
                    const lib::ExpectedFile& expected) {
  return expected.sha256 && digest_of(folder, name) == expected.sha256;
}

// Moves the entry `from` to the first free conflicted-copy name of `target`.
Status keep_as_copy(const platform::Folder& folder, const std::string& from,
                    const std::string& target, const platform::WriteSteps& steps) {
  for (int number = 1; number <= most_copies; ++number) {
    auto kept = steps.rename_new(folder, from, conflicted_copy_name(target, number));
    if (!kept) return fail(kept.error());
    if (*kept) return done();
  }
  return fail(no_free_copy_name(target));
}

// After the exchange `displaced` holds what stood at `name`.
Status settle_displaced(const platform::Folder& folder, const std::string& displaced,
                        const std::string& name, const lib::ExpectedFile& expected,
                        const platform::WriteSteps& steps) {
  if (holds_expected(folder, displaced, expected)) {
    folder.remove_quietly(displaced);
    return done();
  }
  auto kept = keep_as_copy(folder, displaced, name, steps);
  // Nothing may be lost: the displaced file goes back to its name, and the write fails.
  if (!kept) (void)steps.exchange(folder, displaced, name);
  return kept;
}

bool same_file(const platform::EntryFacts& a, const platform::EntryFacts& b) {
  return a.inode == b.inode && a.size == b.size && a.modified_ms == b.modified_ms;
}

// The same without an exchange: the target is judged, then seen unchanged right before a plain
// rename; an unexpected one is moved to a conflicted-copy name first.
Status place_by_comparing(const platform::Folder& folder, const std::string& temp,
                          const std::string& name, const lib::ExpectedFile& expected,
                          const platform::WriteSteps& steps) {
  for (int round = 0; round < most_rounds; ++round) {
    auto before = folder.facts(name);
    if (!before) {
      auto placed = steps.rename_new(folder, temp, name);
      if (!placed) return fail(placed.error());
      if (*placed) return done();
      continue;
    }
    if (!holds_expected(folder, name, expected)) {
      if (auto kept = keep_as_copy(folder, name, name, steps); !kept) return kept;
      continue;
    }
    auto now = folder.facts(name);
    if (now && same_file(*before, *now)) return steps.rename(folder, temp, name);
  }
  return fail(kept_changing(name));
}

}  // namespace

std::string conflicted_copy_name(const std::string& name, int number) {
  std::filesystem::path path(name);
  std::string mark =
      number == 1 ? " (conflicted copy)" : " (conflicted copy " + std::to_string(number) + ")";
  return path.stem().native() + mark + path.extension().native();
}

Status place_expected(const platform::Folder& folder, const std::string& temp,
                      const std::string& name, const lib::ExpectedFile& expected,
                      const platform::WriteSteps& steps) {
  for (int round = 0; round < most_rounds; ++round) {
    // A file is expected: the name is taken new only once the exchange found it gone.
    if (!expected.sha256 || round > 0) {
      auto placed = steps.rename_new(folder, temp, name);
      if (!placed) return fail(placed.error());
      if (*placed) return done();
    }
    auto exchanged = steps.exchange(folder, temp, name);
    if (!exchanged) return fail(exchanged.error());
    if (*exchanged == platform::Exchange::done)
      return settle_displaced(folder, temp, name, expected, steps);
    if (*exchanged == platform::Exchange::unsupported)
      return place_by_comparing(folder, temp, name, expected, steps);
  }
  return fail(kept_changing(name));
}

}  // namespace library
