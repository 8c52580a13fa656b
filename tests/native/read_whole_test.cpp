#include <gtest/gtest.h>

#include <fstream>

#include "platform/files.h"
#include "scratch_folder.h"

namespace {

// A file is read whole in one buffer of its own size: one of gigabytes is never copied into twice
// its memory to find its end.
TEST(ReadWhole, GivesEveryByteInABufferOfTheFilesOwnSize) {
  auto folder = fresh_folder("read-whole");
  for (std::size_t size : {0u, 1u, 65'535u, 65'536u, 65'537u, 3u << 20}) {
    Bytes written(size);
    for (std::size_t i = 0; i < size; ++i) written[i] = static_cast<std::uint8_t>(i * 31 + i / 977);
    auto path = folder / ("file-" + std::to_string(size));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(written.data()), static_cast<std::streamsize>(size));
    auto read = platform::read_whole(path);
    ASSERT_TRUE(read && *read) << size;
    EXPECT_EQ(**read, written) << size;
    EXPECT_EQ((*read)->capacity(), size) << size;
  }
  std::filesystem::remove_all(folder);
}

// A file whose size says less than it holds (as the kernel's own files do) is still read to its end.
TEST(ReadWhole, ReadsPastADeclaredSizeThatIsTooSmall) {
  auto read = platform::read_whole("/proc/self/status");
  ASSERT_TRUE(read && *read);
  std::string text((*read)->begin(), (*read)->end());
  EXPECT_NE(text.find("Name:"), std::string::npos);
  EXPECT_NE(text.find("Pid:"), std::string::npos);
  EXPECT_TRUE(text.ends_with('\n'));
}

}  // namespace
