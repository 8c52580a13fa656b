// An empty folder of the test's own under the temporary folder, named after the test and process.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

inline std::filesystem::path fresh_folder(const std::string& name) {
  auto folder = std::filesystem::temp_directory_path() / ("corvantile-" + name + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

// The same, named after the running test.
inline std::filesystem::path fresh_test_folder(const std::string& prefix) {
  return fresh_folder(prefix + ::testing::UnitTest::GetInstance()->current_test_info()->name());
}
