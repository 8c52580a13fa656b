// Write steps that fail at one named step ("open", "write", "flush", "rename"), as a full disk or a
// pulled drive would; root ignores permissions, so tests cannot make the disk refuse otherwise.
#pragma once

#include <string>

#include "platform/beneath.h"

class FailingSteps : public platform::WriteSteps {
 public:
  explicit FailingSteps(std::string step) : step_(std::move(step)) {}
  platform::Below<platform::File> create(const platform::Folder& folder, const std::string& name) const override {
    if (step_ == "open") return fail("open failed");
    return WriteSteps::create(folder, name);
  }
  // A failed write has written half of its bytes.
  Status write(platform::File& file, std::span<const std::uint8_t> bytes) const override {
    if (step_ != "write") return WriteSteps::write(file, bytes);
    if (auto half = WriteSteps::write(file, bytes.first(bytes.size() / 2)); !half) return half;
    return fail("write failed");
  }
  Result<std::optional<std::size_t>> copy(platform::File& from, platform::File& file, std::size_t most) const override {
    if (step_ == "write") return fail("write failed");
    return WriteSteps::copy(from, file, most);
  }
  Status flush(platform::File& file) const override {
    if (step_ == "flush") return fail("flush failed");
    return WriteSteps::flush(file);
  }
  Status rename(const platform::Folder& folder, const std::string& from, const std::string& to) const override {
    if (step_ == "rename") return fail("rename failed");
    return WriteSteps::rename(folder, from, to);
  }
  Result<platform::Exchange> exchange(const platform::Folder& folder, const std::string& a, const std::string& b) const override {
    if (step_ == "rename") return fail("rename failed");
    return WriteSteps::exchange(folder, a, b);
  }
  Result<bool> rename_new(const platform::Folder& folder, const std::string& from, const std::string& to) const override {
    if (step_ == "rename") return fail("rename failed");
    return WriteSteps::rename_new(folder, from, to);
  }

 private:
  std::string step_;
};
