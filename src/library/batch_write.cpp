#include "library/batch_write.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/system.h"
#include "watch.h"

namespace library {
namespace fs = std::filesystem;
namespace {

constexpr unsigned most_flushing_threads = 16;
// From this many files on, one flush of the file system costs less than a flush of each file.
constexpr std::size_t whole_file_system_from = 8;

struct Pending {
  std::mutex mutex;
  std::map<fs::path, platform::Folder> folders;
};

Pending& pending() {
  static Pending* table = new Pending();
  return *table;
}

// One file on its way: the folder it goes into and its temporary file there, closed once written so
// that a batch of any size holds few files open.
struct Staged {
  std::size_t folder = 0;
  std::string temp;
  std::string name;
  std::optional<lib::ExpectedFile> expect;
};

// The distinct parent folders of the targets, opened (and made) once each.
class Folders {
 public:
  // The index of the folder `parent` below `root`.
  Result<std::size_t> open(const fs::path& root, const fs::path& parent) {
    auto key = root / parent;
    for (std::size_t i = 0; i < paths_.size(); ++i)
      if (paths_[i] == key) return i;
    auto folder = make_library_folders({root, parent});
    if (!folder) return fail(folder.error());
    paths_.push_back(key);
    folders_.push_back(std::move(*folder));
    return folders_.size() - 1;
  }
  const platform::Folder& operator[](std::size_t i) const { return folders_[i]; }
  const fs::path& path(std::size_t i) const { return paths_[i]; }

 private:
  std::vector<fs::path> paths_;
  std::vector<platform::Folder> folders_;
};

// Flushes every staged file, a few at a time on threads of their own, each opened again for its
// flush: the disk takes them in one go. A larger batch flushes its file system once instead, where
// that reaches the disk.
Status flush_all(const Folders& folders, const std::vector<Staged>& staged, const platform::WriteSteps& steps) {
  auto reopen = [&](const Staged& file) -> Result<platform::File> {
    auto opened = folders[file.folder].open_for_reading(file.temp);
    if (!opened) return fail(below_root_text(folders.path(file.folder), opened.failure()));
    return std::move(*opened);
  };
  if (staged.size() >= whole_file_system_from) {
    auto any = reopen(staged.front());
    if (!any) return fail(any.error());
    auto flushed = steps.flush_file_system(*any);
    if (!flushed) return fail(flushed.error());
    if (*flushed) return done();
  }
  unsigned processors = platform::usable_processors();
  std::size_t threads = std::min<std::size_t>({staged.size(), most_flushing_threads, std::max(processors, 2u)});
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  std::optional<std::string> failure;
  auto flush_some = [&] {
    for (std::size_t i; (i = next++) < staged.size();) {
      auto file = reopen(staged[i]);
      Status flushed = file ? steps.flush(*file) : fail(file.error());
      if (!flushed) {
        std::lock_guard guard(mutex);
        if (!failure) failure = flushed.error();
      }
    }
  };
  if (threads <= 1) {
    flush_some();
  } else {
    std::vector<std::jthread> flushing;
    for (std::size_t t = 0; t < threads; ++t) flushing.emplace_back(flush_some);
  }
  if (failure) return fail(*failure);
  return done();
}

void remove_temporaries(const Folders& folders, const std::vector<Staged>& staged, std::size_t from) {
  for (std::size_t i = from; i < staged.size(); ++i) folders[staged[i].folder].remove_quietly(staged[i].temp);
}

// Renames in order; the folder of the renames so far is flushed before one into another folder, and
// at the end. Answers how many were renamed, and the failure that stopped it.
std::pair<std::size_t, Status> rename_in_order(const Folders& folders, const std::vector<Staged>& staged,
                                               const platform::WriteSteps& steps) {
  std::optional<std::size_t> unsynced;
  auto sync_unsynced = [&]() -> Status {
    if (!unsynced) return done();
    auto synced = steps.sync(folders[*unsynced]);
    unsynced.reset();
    return synced;
  };
  for (std::size_t i = 0; i < staged.size(); ++i) {
    const Staged& file = staged[i];
    if (unsynced && *unsynced != file.folder)
      if (auto synced = sync_unsynced(); !synced) return {i, synced};
    if (auto renamed = place_temporary(folders[file.folder], file.temp, file.name, steps, {Over::replace, file.expect});
        !renamed) {
      // The renames before it stay; the failure is the one to tell.
      (void)sync_unsynced();
      return {i, renamed};
    }
    unsynced = file.folder;
  }
  return {staged.size(), sync_unsynced()};
}

}  // namespace

void sync_later(const fs::path& full_path, platform::Folder folder) {
  auto& table = pending();
  std::lock_guard guard(table.mutex);
  table.folders.try_emplace(full_path, std::move(folder));
}

Status sync_pending(const platform::WriteSteps& steps) {
  std::map<fs::path, platform::Folder> folders;
  {
    auto& table = pending();
    std::lock_guard guard(table.mutex);
    folders.swap(table.folders);
  }
  Status result = done();
  for (auto& [path, folder] : folders)
    if (auto synced = steps.sync(folder); !synced && result) result = synced;
  return result;
}

Status write_batch(std::span<const BatchFile> files, const platform::WriteSteps& steps) {
  for (const auto& file : files) watch::note_own_write(file.target.full());
  Folders folders;
  std::vector<Staged> staged;
  staged.reserve(files.size());
  auto give_up = [&](std::string text) {
    remove_temporaries(folders, staged, 0);
    return fail(std::move(text));
  };
  for (const auto& file : files) {
    auto parent = file.target.relative.parent_path();
    auto folder = folders.open(file.target.root, parent);
    if (!folder) return give_up(folder.error());
    std::string name = file.target.relative.filename().native();
    auto temp = create_temporary(folders[*folder], name, steps);
    if (!temp) return give_up(below_root_text(folders.path(*folder), temp.failure()));
    staged.push_back({*folder, std::move(temp->name), std::move(name), file.expect});
    if (auto written = steps.write(temp->file, file.bytes); !written) return give_up(written.error());
  }
  if (auto flushed = flush_all(folders, staged, steps); !flushed) return give_up(flushed.error());
  if (auto synced = sync_pending(steps); !synced) return give_up(synced.error());
  auto [renamed, result] = rename_in_order(folders, staged, steps);
  remove_temporaries(folders, staged, renamed);
  return result;
}

Status library_write_texts(LibraryState& state, const std::vector<lib::TextWrite>& files) {
  std::vector<BatchFile> batch;
  batch.reserve(files.size());
  for (const auto& file : files) {
    auto place = path_inside(state, file.path);
    if (!place) return fail(place.error());
    batch.push_back({std::move(*place), std::span(reinterpret_cast<const std::uint8_t*>(file.text.data()), file.text.size()),
                     file.expect});
  }
  return write_batch(batch);
}

}  // namespace library
