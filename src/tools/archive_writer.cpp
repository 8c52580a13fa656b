/*
 * Builds a ZIP with libzip inside the file that `library::fill_atomic` hands over. `fill_archive`
 * wraps that file in a `Sink`, adds the manifest and one `EntrySource` per file, and then calls
 * `zip_close`, which pulls the entries' bytes through one callback and pushes the archive's bytes
 * through the other. Trouble while reading an entry's content therefore shows only at the close,
 * not when the entry is added. Both classes note failures in one shared `Failure`, whose text is
 * preferred to libzip's own.
 */
#include "tools/archive_writer.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <span>
#include <system_error>

#include "library/files.h"
#include "text.h"

namespace tools {
namespace fs = std::filesystem;
namespace {

constexpr zip_uint32_t deflate_level = 6;
// 1980-01-01 00:00:00 as an MS-DOS date (years since 1980, month, day) and time.
constexpr zip_uint16_t earliest_dos_date = (0 << 9) | (1 << 5) | 1;
constexpr zip_uint16_t earliest_dos_time = 0;
// Written bytes are gathered into pieces of this size before they reach the file.
constexpr std::size_t write_piece = 1 << 20;

// The first failure of our own steps; it names the cause better than the archive writer's summary.
struct Failure {
  std::string text;
  // Keeps the first text only, since later failures tend to follow from it.
  void note(std::string failure) {
    if (text.empty()) text = std::move(failure);
  }
};

// Answers -1, the error result of a libzip callback, so a caller can return it directly. The code
// stays in `error` until libzip asks for it with ZIP_SOURCE_ERROR.
zip_int64_t refuse(zip_error_t& error, int code, int system = 0) {
  zip_error_set(&error, code, system);
  return -1;
}

// The archive's own bytes: the temporary file, written through the write steps. The archive
// writer seeks back to finish each entry's header, so pieces are gathered per position.
class Sink {
 public:
  // Holds references only: the file, the steps and the failure must outlive the sink.
  Sink(platform::File& file, const platform::WriteSteps& steps, Failure& failure)
      : file_(file), steps_(steps), failure_(failure) {
    zip_error_init(&error_);
  }
  ~Sink() { zip_error_fini(&error_); }

  // libzip takes a plain function pointer, so the object travels as `state`.
  static zip_int64_t callback(void* state, void* data, zip_uint64_t length,
                              zip_source_cmd_t command) {
    return static_cast<Sink*>(state)->answer(data, length, command);
  }

 private:
  zip_int64_t answer(void* data, zip_uint64_t length, zip_source_cmd_t command) {
    switch (command) {
      // Commands without a case below are refused by the default, the reading ones among them:
      // this archive is only written.
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(
            ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR,
            ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS,
            ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_COMMIT_WRITE, ZIP_SOURCE_ROLLBACK_WRITE,
            ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_REMOVE, -1);
      // libzip takes ZIP_ER_READ with ENOENT to mean that the archive does not exist yet, which
      // ZIP_CREATE permits.
      case ZIP_SOURCE_STAT:
        // A new archive: nothing of an earlier one is read.
        return refuse(error_, ZIP_ER_READ, ENOENT);
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&error_, data, length);
      case ZIP_SOURCE_BEGIN_WRITE:
        position_ = end_ = 0;
        pending_.clear();
        return 0;
      case ZIP_SOURCE_WRITE:
        return write(std::span(static_cast<const std::uint8_t*>(data), length));
      case ZIP_SOURCE_SEEK_WRITE: {
        // Gathered bytes belong to the old position, so they must go out before it moves.
        if (!write_pending()) return -1;
        // Works out the target from the current position or the end, as libzip asks, and sets the
        // error itself when the offset is invalid.
        zip_int64_t offset = zip_source_seek_compute_offset(position_, end_, data, length, &error_);
        if (offset < 0) return -1;
        position_ = pending_start_ = static_cast<std::uint64_t>(offset);
        return 0;
      }
      case ZIP_SOURCE_TELL_WRITE:
        return static_cast<zip_int64_t>(position_);
      // The last piece is usually shorter than `write_piece` and reaches the file only here.
      case ZIP_SOURCE_COMMIT_WRITE:
        // The file is flushed to the disk by the write that made it, once the archive is whole.
        return write_pending() ? 0 : -1;
      // Nothing to undo or free: the file belongs to the caller and the sink lives on the stack of
      // `fill_archive`.
      case ZIP_SOURCE_ROLLBACK_WRITE:
      case ZIP_SOURCE_REMOVE:
      case ZIP_SOURCE_FREE:
        return 0;
      default:
        return refuse(error_, ZIP_ER_OPNOTSUPP);
    }
  }

  // Reports the full length although the bytes may only be gathered, so a disk failure can surface
  // in a later call. With two writes of 600,000 bytes the first stays in memory; the second makes
  // 1,200,000, above 1,048,576, and both go out together.
  zip_int64_t write(std::span<const std::uint8_t> bytes) {
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    position_ += bytes.size();
    // Rewriting a header must not shrink the end: after 500 bytes, a seek to 0 and a write of 30,
    // `position_` is 30 and `end_` stays 500.
    end_ = std::max(end_, position_);
    if (pending_.size() >= write_piece && !write_pending()) return -1;
    return static_cast<zip_int64_t>(bytes.size());
  }

  // `pending_` is one unbroken run from `pending_start_` to `position_`. On success or failure it
  // is emptied, so failed bytes are not tried again.
  bool write_pending() {
    if (pending_.empty()) {
      pending_start_ = position_;
      return true;
    }
    auto written = platform::seek(file_, pending_start_);
    if (written) written = steps_.write(file_, pending_);
    pending_.clear();
    pending_start_ = position_;
    // `failed` answers -1, so the comparison is false; the call is there to record the error.
    if (!written) return failed(written.error()) == 0;
    return true;
  }

  zip_int64_t failed(const std::string& text) {
    failure_.note(text);
    return refuse(error_, ZIP_ER_WRITE, EIO);
  }

  platform::File& file_;
  const platform::WriteSteps& steps_;
  Failure& failure_;
  zip_error_t error_;
  std::vector<std::uint8_t> pending_;
  std::uint64_t pending_start_ = 0;
  // Where the next byte belongs, gathered bytes included; it can be ahead of what the file holds.
  std::uint64_t position_ = 0;
  std::uint64_t end_ = 0;
};

// One entry's bytes, read from its file when the archive writer gets to it; the file is opened
// only then, so a thousand entries never hold a thousand files open.
class EntrySource {
 public:
  // `size` is what `fill_archive` measured; reading is checked against it later.
  EntrySource(fs::path path, std::uint64_t size, Failure& failure)
      : path_(std::move(path)), size_(size), failure_(failure) {
    zip_error_init(&error_);
  }
  ~EntrySource() { zip_error_fini(&error_); }

  static zip_int64_t callback(void* state, void* data, zip_uint64_t length,
                              zip_source_cmd_t command) {
    auto* source = static_cast<EntrySource*>(state);
    // Handled before `answer` because the object deletes itself here and must not be touched
    // afterwards.
    if (command != ZIP_SOURCE_FREE) return source->answer(data, length, command);
    delete source;  // owned by the archive writer's source from here on
    return 0;
  }

 private:
  zip_int64_t answer(void* data, zip_uint64_t length, zip_source_cmd_t command) {
    switch (command) {
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              -1);
      // Only the size is marked as valid. It comes from the constructor, so the file need not be
      // open.
      case ZIP_SOURCE_STAT: {
        auto* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &error_);
        if (!stat) return -1;
        zip_stat_init(stat);
        stat->size = size_;
        stat->valid = ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&error_, data, length);
      case ZIP_SOURCE_OPEN: {
        auto opened = platform::open_for_reading(path_);
        if (!opened) return failed(opened.error(), ZIP_ER_OPEN);
        file_ = std::move(*opened);
        // The count restarts with each opening, so a second pass is checked from zero as well.
        read_ = 0;
        return 0;
      }
      case ZIP_SOURCE_READ: {
        auto got = platform::read_some(*file_, std::span(static_cast<std::uint8_t*>(data), length));
        if (!got) return failed(got.error(), ZIP_ER_READ);
        // With a size of 100, reads of 60, 40 and 0 pass; an end after 60 or a total of 101 fails.
        read_ += *got;
        // A file that changed size since it was looked at would make the entry lie about itself.
        if (read_ > size_ || (*got == 0 && read_ != size_))
          return failed(changed_text(), ZIP_ER_READ);
        return static_cast<zip_int64_t>(*got);
      }
      case ZIP_SOURCE_CLOSE:
        file_.reset();
        return 0;
      default:
        return refuse(error_, ZIP_ER_OPNOTSUPP);
    }
  }

  std::string changed_text() const {
    return text::shown_file_name(path_) + " changed while it was being written. Save it again.";
  }

  zip_int64_t failed(const std::string& text, int code) {
    failure_.note(text);
    return refuse(error_, code, EIO);
  }

  fs::path path_;
  std::uint64_t size_;
  Failure& failure_;
  zip_error_t error_;
  // Holds a file only between ZIP_SOURCE_OPEN and ZIP_SOURCE_CLOSE.
  std::optional<platform::File> file_;
  std::uint64_t read_ = 0;
};

// Drops the archive without writing it, which is what each early return in `fill_archive` needs.
struct ArchiveDiscarder {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveDiscarder>;

std::string archive_text(zip_t* archive, const Failure& failure) {
  return failure.text.empty() ? std::string(zip_strerror(archive)) : failure.text;
}

// Adds one entry under its name with the entry rules; the source belongs to the archive once added.
Status add_entry(zip_t* archive, const std::string& name, zip_source_t* source, bool stored,
                 const Failure& failure) {
  // The source changes owner only on success. On failure it is freed here, which for an
  // `EntrySource` also deletes its state.
  zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    zip_source_free(source);
    return fail(archive_text(archive, failure));
  }
  auto at = static_cast<zip_uint64_t>(index);
  bool ok = zip_set_file_compression(archive, at, stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                     stored ? 0 : deflate_level) == 0 &&
            zip_file_set_dostime(archive, at, earliest_dos_time, earliest_dos_date, 0) == 0;
  // The source is not freed here: it is the archive's by now and goes when that is discarded.
  if (!ok) return fail(archive_text(archive, failure));
  return done();
}

Status fill_archive(platform::File& file, const platform::WriteSteps& steps,
                    const std::optional<std::string>& manifest,
                    const std::vector<ArchiveEntry>& entries) {
  // Declared before `archive` so that they are destroyed after it: discarding the archive can
  // still call into the sink.
  Failure failure;
  Sink sink(file, steps, failure);
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* target = zip_source_function_create(&Sink::callback, &sink, &error);
  zip_t* opened =
      target ? zip_open_from_source(target, ZIP_CREATE | ZIP_TRUNCATE, &error) : nullptr;
  // Copied before `zip_error_fini`, which may free the text it points to.
  std::string open_text = zip_error_strerror(&error);
  zip_error_fini(&error);
  if (!opened) {
    // A failed open leaves the source with us; after a successful one the archive owns it.
    if (target) zip_source_free(target);
    return fail(open_text);
  }
  Archive archive(opened);

  if (manifest) {
    // The final 0 tells libzip not to free the buffer. It is not copied either, so `manifest` must
    // stay unchanged until `zip_close`.
    zip_source_t* source = zip_source_buffer(opened, manifest->data(), manifest->size(), 0);
    if (!source) return fail(archive_text(opened, failure));
    if (auto added = add_entry(opened, "manifest.json", source, false, failure); !added)
      return added;
  }
  for (const auto& entry : entries) {
    std::error_code size_error;
    // A file whose size cannot be read fails the whole archive; no entry is skipped.
    std::uint64_t size = fs::file_size(entry.source, size_error);
    if (size_error) return fail(platform::error_text(size_error.value()));
    // Ours until `zip_source_function` succeeds; from then on ZIP_SOURCE_FREE deletes it.
    auto* state = new EntrySource(entry.source, size, failure);
    zip_source_t* source = zip_source_function(opened, &EntrySource::callback, state);
    if (!source) {
      delete state;
      return fail(archive_text(opened, failure));
    }
    if (auto added = add_entry(opened, entry.name, source, is_stored_entry(entry.name), failure);
        !added)
      return added;
  }
  // The entries are read, compressed and written here. A failed close leaves the archive open, so
  // `archive` still discards it.
  if (zip_close(opened) != 0) return fail(archive_text(opened, failure));
  static_cast<void>(archive.release());  // zip_close freed it
  return done();
}

}  // namespace

// Letter case is ignored and only the ending counts: "Part.3MF" is stored, "part.3mf.txt" is
// deflated.
bool is_stored_entry(std::string_view name) {
  std::string lower = text::ascii_lower(name);
  return lower.ends_with(".3mf") || lower.ends_with(".bgcode");
}

Status write_archive(const fs::path& target, const std::optional<std::string>& manifest,
                     const std::vector<ArchiveEntry>& entries, const platform::WriteSteps& steps) {
  return library::fill_atomic(
      target, [&](platform::File& file) { return fill_archive(file, steps, manifest, entries); },
      steps);
}

}  // namespace tools
