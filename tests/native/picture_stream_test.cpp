#include "camera/picture_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using camera::PictureStream;

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }
std::string jpeg(char n) { return std::string("\xFF\xD8\xFF\xE0") + n + "\xFF\xD9"; }
std::string part(const std::string& body, bool with_length = true) {
  return "--frame\r\nContent-Type: image/jpeg\r\n" + (with_length ? "Content-Length: " + std::to_string(body.size()) + "\r\n" : "") +
         "\r\n" + body + "\r\n";
}

// The pictures a stream hands over, fed `chunk` bytes at a time, and its failure if any.
std::pair<std::vector<std::string>, std::string> read(const std::string& stream, std::size_t chunk) {
  std::vector<std::string> pictures;
  PictureStream reader("frame", [&](Bytes picture) { pictures.emplace_back(picture.begin(), picture.end()); });
  Bytes all = bytes_of(stream);
  for (std::size_t at = 0; at < all.size(); at += chunk) {
    auto fed = reader.feed(std::span(all).subspan(at, std::min(chunk, all.size() - at)));
    if (!fed) return {pictures, fed.error()};
  }
  return {pictures, ""};
}

TEST(PictureStream, HandsOverEachWholeJpegPartHoweverTheBytesAreSplit) {
  const std::string png = "\x89PNG\r\n\x1A\n....";
  struct Case {
    const char* name;
    std::string stream;
    std::vector<std::string> pictures;
  } cases[] = {
      {"with lengths", part(jpeg('1')) + part(jpeg('2')), {jpeg('1'), jpeg('2')}},
      {"without lengths", part(jpeg('1'), false) + part(jpeg('2'), false) + "--frame\r\n", {jpeg('1'), jpeg('2')}},
      {"a body holding CR LF", part(jpeg('1') + "\r\n-x" + jpeg('3'), false) + "--frame\r\n", {jpeg('1') + "\r\n-x" + jpeg('3')}},
      {"a PNG part skipped", part(png) + part(jpeg('2')), {jpeg('2')}},
      {"empty lines before the first boundary", "\r\n\r\n" + part(jpeg('4')), {jpeg('4')}},
      {"a part without headers", "--frame\r\n\r\n" + jpeg('5') + "\r\n--frame\r\n", {jpeg('5')}},
  };
  for (const auto& each : cases)
    for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
      auto [pictures, failure] = read(each.stream, chunk);
      EXPECT_EQ(failure, "") << each.name << " by " << chunk;
      EXPECT_EQ(pictures, each.pictures) << each.name << " by " << chunk;
    }
}

TEST(PictureStream, EndsAStreamThatBreaksACapOrItsForm) {
  const std::string too_large = "The camera sent a picture larger than 16 MB, so Corvantile stopped reading it.";
  const std::string not_pictures = "The camera's answer is not a picture or a picture stream.";
  struct Case {
    const char* name;
    std::string stream;
    std::string failure;
  } cases[] = {
      {"a part announcing 2 GiB", "--frame\r\nContent-Length: 2147483648\r\n\r\n" + jpeg('1'), too_large},
      {"a length past 64 bits", "--frame\r\nContent-Length: 99999999999999999999999\r\n\r\n", too_large},
      {"an unlabelled part over 16 MiB", "--frame\r\n\r\n" + jpeg('1') + std::string(16 * 1024 * 1024, 'x'), too_large},
      {"a part head over 8 KiB", "--frame\r\nX-Pad: " + std::string(9 * 1024, 'x') + "\r\n\r\n", not_pictures},
      {"a boundary line over 200 bytes", "--frame" + std::string(300, 'x') + "\r\n", not_pictures},
      {"another boundary", "--other\r\n\r\n", not_pictures},
  };
  for (const auto& each : cases) EXPECT_EQ(read(each.stream, 65536).second, each.failure) << each.name;
}

TEST(PictureStream, ReadsTheBoundaryAndPictureTypesOfAnAnswer) {
  EXPECT_EQ(camera::stream_boundary("multipart/x-mixed-replace; boundary=frame"), "frame");
  EXPECT_EQ(camera::stream_boundary("Multipart/X-Mixed-Replace;boundary=\"--frame\""), "frame");
  EXPECT_EQ(camera::stream_boundary("multipart/x-mixed-replace; charset=x; boundary=b"), "b");
  EXPECT_EQ(camera::stream_boundary("multipart/x-mixed-replace"), std::nullopt);
  EXPECT_EQ(camera::stream_boundary("multipart/form-data; boundary=b"), std::nullopt);
  EXPECT_TRUE(camera::is_picture_type("image/jpeg"));
  EXPECT_TRUE(camera::is_picture_type("IMAGE/PNG; q=1"));
  EXPECT_FALSE(camera::is_picture_type("text/html"));
}

}  // namespace
