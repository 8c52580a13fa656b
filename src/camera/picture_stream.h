// A camera's answer read picture by picture, under caps that hold before any buffer grows: a
// multipart/x-mixed-replace stream part by part (its parts that do not begin like a JPEG skipped),
// or a single JPEG or PNG answer.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "result.h"

namespace camera {

inline constexpr std::uint64_t most_picture_bytes = std::uint64_t{16} * 1024 * 1024;
inline constexpr std::size_t most_part_head_bytes = std::size_t{8} * 1024;
inline constexpr std::size_t most_boundary_line_bytes = 200;

// The boundary a Content-Type names (quotes and a leading "--" taken off); none when it is not a
// multipart/x-mixed-replace type with a boundary.
std::optional<std::string> stream_boundary(std::string_view content_type);
// Whether the Content-Type is image/jpeg or image/png, parameters aside.
bool is_picture_type(std::string_view content_type);

bool begins_like_jpeg(std::span<const std::uint8_t> bytes);
bool begins_like_picture(std::span<const std::uint8_t> bytes);

// Takes a stream's bytes as they arrive and hands over each whole JPEG part.
class PictureStream {
 public:
  using Take = std::function<void(Bytes picture)>;
  PictureStream(std::string boundary, Take take);

  // Fails with the sentence for the user when the stream breaks a cap or its form.
  Status feed(std::span<const std::uint8_t> bytes);

 private:
  enum class Step { boundary_line, head, counted_body, delimited_body };
  Status take_line_step(std::string_view line);
  Status finish_part(std::size_t delimiter_at);

  std::string boundary_;
  std::string delimiter_;  // "\r\n--" and the boundary: the end of a part without a length
  Take take_;
  Step step_ = Step::boundary_line;
  std::string line_;
  std::size_t head_bytes_ = 0;
  std::optional<std::uint64_t> announced_;
  Bytes part_;
};

}  // namespace camera
