#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "library.h"
#include "tools/pack_listing.h"
#include "scratch_folder.h"

namespace fs = std::filesystem;

namespace {

// A pipe named like a model: the import refuses it rather than waiting for a writer, or taking
// whatever one sends for the file's bytes.
TEST(ModelImport, RefusesAPipeNamedLikeAModelAndLeavesNoBlob) {
  fs::path folder = fresh_test_folder("import");
  fs::path pipe = folder / "pipe.stl";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // A writer that sends nothing: once a reader has the pipe open, it ends at once.
  std::thread writer([&] {
    int descriptor = ::open(pipe.c_str(), O_WRONLY | O_CLOEXEC);
    if (descriptor >= 0) ::close(descriptor);
  });
  library::LoadedSettings loaded{fail("no settings file in this test"), {}, false};
  loaded.settings.library_folder = (folder / "library").native();
  library::LibraryState state(std::move(loaded));
  sources::Granted granted;

  auto imported = tools::model_import(state, granted, granted.register_path(pipe), std::nullopt);

  // Lets the writer go, whether or not the import opened the pipe.
  int release = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  writer.join();
  if (release >= 0) ::close(release);
  ASSERT_FALSE(imported) << "imported a blob of " << imported->size << " bytes";
  EXPECT_EQ(imported.error(), "This is not an ordinary file, so Corvantile does not read it.");
  std::error_code error;
  EXPECT_TRUE(!fs::exists(folder / "library" / "blobs", error) || fs::is_empty(folder / "library" / "blobs"));
  fs::remove_all(folder);
}

}  // namespace
