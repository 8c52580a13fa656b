/*
 * Checks how model files are brought into the library as blobs named by the SHA-256 of their bytes
 * plus an extension. Bytes come either from a source function, which can be made to give short
 * reads or fail, or from an open file, copied in the kernel or through a buffer. The tests compare
 * the hash with one computed directly by OpenSSL, import the same bytes twice, and make each step
 * fail in turn to see that the blob folder stays empty.
 */
#include "library/blobs.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <unistd.h>

#include <fstream>

#include "text.h"
#include "failing_steps.h"
#include "scratch_folder.h"

namespace fs = std::filesystem;

namespace {

// A source that hands out `bytes` in reads of at most `most` bytes, then fails when `fails`.
library::ByteSource source_of(const std::string& bytes, std::size_t most = SIZE_MAX, bool fails = false) {
  // The offset is shared because the function captures by value and may itself be copied; every
  // copy then goes on where the last read ended. The bytes are captured too, so the source may
  // outlive the string it was made from.
  auto offset = std::make_shared<std::size_t>(0);
  return [=](std::span<std::uint8_t> buffer) -> Result<std::size_t> {
    std::size_t count = std::min({buffer.size(), most, bytes.size() - *offset});
    // A count of zero means the end, so a failing source first hands out all its bytes. With
    // "solid x" the first read gives 7 bytes, if the buffer has room, and the next one the error.
    if (count == 0 && fails) return fail("the drive went away");
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(*offset), count, buffer.begin());
    *offset += count;
    return count;
  };
}

std::string sha256_of(const std::string& bytes) {
  std::array<std::uint8_t, 32> sum{};
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), sum.data());
  return hex::encode_lower(sum);
}

// The last extension decides, so part.gcode.3mf is a 3mf. Something must stand before its dot:
// .stl has nothing there, while in ..stl the first dot is enough.
TEST(ModelExtension, KindsInAnyCase) {
  struct Case {
    const char* name;
    std::optional<std::string> kind;
  } cases[] = {{"a.STL", "stl"}, {"part.gcode.3mf", "3mf"}, {"a.Step", "step"}, {"a.bgcode", "bgcode"},
               {".stl", std::nullopt}, {"stl", std::nullopt}, {"a.stl.txt", std::nullopt}, {"a.", std::nullopt},
               {"a.zip", std::nullopt}, {"..stl", "stl"}};
  for (const auto& [name, kind] : cases) EXPECT_EQ(library::model_extension(name), kind) << name;
}

TEST(ImportBlob, CopiesAndHashesAcrossThePieceBoundary) {
  library::LibraryPath place{fresh_folder("boundary"), "blobs"};
  fs::path blobs = place.full();
  for (std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(1 << 20), std::size_t((1 << 20) + 1)}) {
    std::string bytes(size, 'x');
    // The term i * 7 alone repeats every 256 bytes. Adding i / 1000 shifts the pattern along the
    // file, so pieces that were swapped or hashed twice would change the sum.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 1000);
    // At 300 KiB a read at most, 1 MiB takes at least four reads, so pieces have to be put
    // together from several reads.
    auto imported = library::import_blob(place, source_of(bytes, 300 * 1024), "stl");
    ASSERT_TRUE(imported) << imported.error();
    EXPECT_EQ(imported->sha256, sha256_of(bytes)) << size;
    EXPECT_EQ(imported->size, size);
    EXPECT_TRUE(imported->added);
    EXPECT_EQ(fs::file_size(blobs / (imported->sha256 + ".stl")), size);
    // The second import gets the same bytes without the read limit. It must succeed and find the
    // blob already there, however the bytes were cut up.
    auto again = library::import_blob(place, source_of(bytes), "stl");
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->added);
  }
  // Four sizes give four different blobs, the empty file's among them; the repeated imports added
  // none and no temporary file is left.
  EXPECT_EQ(names_in(blobs).size(), 4u);
  fs::remove_all(blobs.parent_path());
}

// The blob clean-up keeps a purged blob whose file is newer than its purge, so bytes imported again
// must make their blob new.
TEST(ImportBlob, BytesImportedAgainGiveTheirBlobTheTimeOfThisImport) {
  library::LibraryPath place{fresh_folder("again"), "blobs"};
  auto first = library::import_blob(place, source_of("solid again"), "stl");
  ASSERT_TRUE(first);
  fs::path blob = place.full() / (first->sha256 + ".stl");
  auto now = fs::file_time_type::clock::now();
  fs::last_write_time(blob, now - std::chrono::hours(24 * 30));
  auto again = library::import_blob(place, source_of("solid again"), "stl");
  ASSERT_TRUE(again) << again.error();
  EXPECT_FALSE(again->added);
  // The second of slack allows for file systems that keep times more coarsely than the clock.
  EXPECT_GE(fs::last_write_time(blob), now - std::chrono::seconds(1));
  EXPECT_EQ(names_in(place.full()), std::vector<std::string>{first->sha256 + ".stl"});
  fs::remove_all(place.full().parent_path());
}

TEST(ImportBlob, RefusesExtensionsThatCouldNameAnotherPath) {
  library::LibraryPath place{fresh_folder("extensions"), "blobs"};
  fs::path blobs = place.full();
  // The 17-character extension here and the 16-character one below mark the length limit from both
  // sides.
  for (std::string extension : {"", "../x", "STL", "a/b", "stl ", "12345678901234567", "st.l"})
    EXPECT_FALSE(library::import_blob(place, source_of("x"), extension)) << extension;
  // The refusal has to come before anything is written: not even the blob folder may have been
  // made.
  EXPECT_FALSE(fs::exists(blobs));
  EXPECT_TRUE(library::import_blob(place, source_of("x"), "1234567890123456"));
  fs::remove_all(blobs.parent_path());
}

TEST(ImportBlob, AFailureAtAnyStepLeavesNoTemporaryFileAndNoBlob) {
  library::LibraryPath place{fresh_folder("failures"), "blobs"};
  fs::path blobs = place.full();
  for (std::string step : {"open", "read", "write", "flush", "rename"}) {
    FailingSteps steps(step);
    // A failing read comes from the source itself, the other failures from the steps, which is why
    // the expected message differs for "read".
    auto imported = library::import_blob(place, source_of("solid x", SIZE_MAX, step == "read"), "stl", steps);
    ASSERT_FALSE(imported) << step;
    EXPECT_EQ(imported.error(), step == "read" ? "the drive went away" : step + " failed");
    EXPECT_TRUE(names_in(blobs).empty()) << step;
  }
  fs::remove_all(blobs.parent_path());
}

// A copy that throws on the way (memory or threads ran out) still takes its temporary file away.
TEST(ImportBlob, ACopyThatThrowsLeavesNoTemporaryFile) {
  library::LibraryPath place{fresh_folder("throws"), "blobs"};
  fs::path blobs = place.full();
  auto throwing = [](std::span<std::uint8_t>) -> Result<std::size_t> { throw std::bad_alloc(); };
  EXPECT_THROW((void)library::import_blob(place, throwing, "stl"), std::bad_alloc);
  EXPECT_TRUE(names_in(blobs).empty());
  fs::remove_all(blobs.parent_path());
}

// Steps whose kernel copy is not offered, as between two file systems that cannot copy so.
class NoKernelCopy : public platform::WriteSteps {
 public:
  Result<std::optional<std::size_t>> copy(platform::File&, platform::File&, std::size_t) const override {
    // An empty optional inside a successful result says that the kernel copy is not available. It
    // is not an error, so the import must go on through a buffer.
    return std::optional<std::size_t>();
  }
};

// A file is copied in the kernel, or through a buffer where the kernel cannot, and hashed from the
// copy across the pieces of either, on the caller's thread or the hasher's.
TEST(ImportFileBlob, CopiesAndHashesEverySizeEitherWay) {
  library::LibraryPath place{fresh_folder("file-blob"), "blobs"};
  // The source lies beside the blob folder, not in it, so it does not show up when the blobs are
  // listed and survives their removal between rounds.
  fs::path source = place.root / "model.stl";
  NoKernelCopy no_kernel_copy;
  // The sizes sit on and just past 1 MiB and 8 MiB, and the last is more than three times 8 MiB,
  // so that several pieces follow one another.
  for (std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(1 << 20) + 1, std::size_t(8 << 20),
                           std::size_t((8 << 20) + 1), std::size_t(25 << 20) + 7}) {
    std::string bytes(size, 'x');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 4093);
    std::ofstream(source, std::ios::binary) << bytes;
    for (const platform::WriteSteps* steps : {&platform::disk(), static_cast<const platform::WriteSteps*>(&no_kernel_copy)}) {
      // The blobs of the round before are removed, or the second way of copying would find its
      // blob already there and report it as not added.
      fs::remove_all(place.full());
      auto file = platform::open_for_reading(source);
      ASSERT_TRUE(file);
      auto imported = library::import_file_blob(place, *file, "stl", *steps);
      ASSERT_TRUE(imported) << imported.error();
      EXPECT_EQ(imported->sha256, sha256_of(bytes)) << size;
      EXPECT_EQ(imported->size, size);
      EXPECT_TRUE(imported->added);
      EXPECT_EQ(names_in(place.full()), std::vector<std::string>{imported->sha256 + ".stl"}) << size;
      std::ifstream blob(place.full() / (imported->sha256 + ".stl"), std::ios::binary);
      EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), std::istreambuf_iterator<char>(blob))) << size;
    }
  }
  fs::remove_all(place.root);
}

TEST(ImportFileBlob, AFailureAtAnyStepLeavesNoTemporaryFileAndNoBlob) {
  library::LibraryPath place{fresh_folder("file-blob-failures"), "blobs"};
  fs::path source = place.root / "model.stl";
  std::ofstream(source, std::ios::binary) << std::string(9 << 20, 'm');
  // There is no "read" step here, as the bytes come from a real file and not from a source that
  // can be told to fail.
  for (std::string step : {"open", "write", "flush", "rename"}) {
    FailingSteps steps(step);
    // The file is opened anew for every step, so no attempt depends on how far an earlier one had
    // read.
    auto file = platform::open_for_reading(source);
    ASSERT_TRUE(file);
    auto imported = library::import_file_blob(place, *file, "stl", steps);
    ASSERT_FALSE(imported) << step;
    EXPECT_EQ(imported.error(), step + " failed");
    EXPECT_TRUE(names_in(place.full()).empty()) << step;
  }
  fs::remove_all(place.root);
}

}  // namespace
