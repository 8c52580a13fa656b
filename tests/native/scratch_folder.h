// An empty folder of the test's own under the temporary folder, named after the test and process,
// and the file reads and writes the tests check it with.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

// The folders this test program made, removed when it ends. A forked child that exits leaves
// them to the process that made them.
class MadeFolders {
 public:
  void add(const std::filesystem::path& folder) { folders_.push_back(folder); }
  ~MadeFolders() {
    if (::getpid() != owner_) return;
    std::error_code ignored;
    for (const auto& folder : folders_) std::filesystem::remove_all(folder, ignored);
  }

 private:
  pid_t owner_ = ::getpid();
  std::vector<std::filesystem::path> folders_;
};

inline MadeFolders& made_folders() {
  static MadeFolders made;
  return made;
}

inline std::filesystem::path fresh_folder(const std::string& name) {
  auto folder = std::filesystem::temp_directory_path() / ("corvantile-" + name + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  made_folders().add(folder);
  return folder;
}

// The same, named after the running test ("Case/0" of a table of cases as "Case-0").
inline std::filesystem::path fresh_test_folder(const std::string& prefix) {
  std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::replace(name.begin(), name.end(), '/', '-');
  return fresh_folder(prefix + name);
}

// The whole file's bytes; empty when it cannot be read.
inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline void write_text(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The names of the folder's entries, sorted.
inline std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Sets the entry's modification time (a link's own, never followed) to `ms` since 1970.
inline void set_modified_ms(const std::filesystem::path& path, std::uint64_t ms) {
  timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1'000'000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// A file holding `text`, its folders made, last modified at `ms`.
inline void file_modified_at(const std::filesystem::path& path, std::uint64_t ms, const std::string& text = "G1 X1\n") {
  std::filesystem::create_directories(path.parent_path());
  write_text(path, text);
  set_modified_ms(path, ms);
}
