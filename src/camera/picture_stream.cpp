/*
 * Turns a camera's HTTP answer into whole pictures: free functions read the Content-Type and the
 * first bytes, and the stream class cuts a multipart body into parts. Bytes go in through feed in
 * chunks of any size, and what a chunk leaves unfinished stays in the object for the next call.
 * Lines go to take_line_step, which moves from boundary to head and from head to one of two body
 * modes. A part with a length ends by count, one without by a search for the delimiter in
 * finish_part. Once feed has failed, the object is not reset, so the caller should drop it.
 */
#include "camera/picture_stream.h"

#include <algorithm>
#include <charconv>

#include "edition.h"
#include "text.h"

namespace camera {
namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// Parameters are cut off before the compare: " Image/JPEG; q=1" gives "image/jpeg". Without a
// semicolon, find answers npos and substr keeps the whole text.
std::string media_type(std::string_view content_type) {
  return text::ascii_lower(trimmed(content_type.substr(0, content_type.find(';'))));
}

// The value of a part head's Content-Length line, when the line is one.
std::optional<std::uint64_t> content_length(std::string_view line) {
  auto colon = line.find(':');
  if (colon == std::string_view::npos || text::ascii_lower(trimmed(line.substr(0, colon))) != "content-length")
    return std::nullopt;
  std::string_view digits = trimmed(line.substr(colon + 1));
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // More than 64 bits hold is more than any cap.
  if (error == std::errc::result_out_of_range) return UINT64_MAX;
  // The whole value must be digits: "12a" stops at the "a" and counts as no length, so the part is
  // then read up to its delimiter.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

}  // namespace

// Walks the parameters one semicolon at a time, so boundary need not come first. Quotes go before
// the dashes: "--frame" in quotes becomes --frame, then frame. The dashes must go because the
// stream class puts its own "--" in front when it compares lines.
std::optional<std::string> stream_boundary(std::string_view content_type) {
  if (media_type(content_type) != "multipart/x-mixed-replace") return std::nullopt;
  std::string_view rest = content_type;
  while (true) {
    auto semicolon = rest.find(';');
    if (semicolon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(semicolon + 1);
    std::string_view parameter = trimmed(rest.substr(0, rest.find(';')));
    auto equals = parameter.find('=');
    if (equals == std::string_view::npos || text::ascii_lower(trimmed(parameter.substr(0, equals))) != "boundary") continue;
    std::string_view value = trimmed(parameter.substr(equals + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (value.starts_with("--")) value.remove_prefix(2);
    if (value.empty()) return std::nullopt;
    return std::string(value);
  }
}

bool is_picture_type(std::string_view content_type) {
  std::string type = media_type(content_type);
  return type == "image/jpeg" || type == "image/png";
}

bool begins_like_jpeg(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

bool begins_like_picture(std::span<const std::uint8_t> bytes) {
  constexpr std::uint8_t png[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  return begins_like_jpeg(bytes) || (bytes.size() >= sizeof png && std::equal(std::begin(png), std::end(png), bytes.begin()));
}

PictureStream::PictureStream(std::string boundary, Take take)
    : boundary_(std::move(boundary)), delimiter_("\r\n--" + boundary_), take_(std::move(take)) {}

// Acts on one whole line, already without its line end. A boundary line clears what the previous
// part's head left behind; the empty line after a head picks the body mode.
Status PictureStream::take_line_step(std::string_view line) {
  if (step_ == Step::boundary_line) {
    // Empty lines may come before the first boundary and after a part.
    if (line.empty()) return done();
    // The second compare forgives blanks around the boundary. Any other text here means the stream
    // has lost its form, and reading stops.
    if (line != "--" + boundary_ && trimmed(line) != "--" + boundary_) return fail(edition::camera_answer_not_pictures);
    step_ = Step::head;
    head_bytes_ = 0;
    announced_.reset();
    return done();
  }
  if (!line.empty()) {
    if (auto length = content_length(line)) announced_ = *length;
    return done();
  }
  // Checked before the reserve below, since the length is only the camera's claim and would
  // otherwise decide how much memory is taken.
  if (announced_ && *announced_ > most_picture_bytes) return fail(edition::camera_picture_over_cap);
  part_.clear();
  if (announced_) part_.reserve(static_cast<std::size_t>(*announced_));
  step_ = announced_ ? Step::counted_body : Step::delimited_body;
  return done();
}

// Ends a part without a length: part_ holds the picture up to delimiter_at, then the delimiter and
// whatever came after it. The tail is copied out first because part_ is handed over and cleared,
// then it is fed back as new input. With the boundary frame, dropping two of the delimiter's nine
// bytes leaves "--frame" for the boundary step.
Status PictureStream::finish_part(std::size_t delimiter_at) {
  Bytes rest(part_.begin() + static_cast<std::ptrdiff_t>(delimiter_at), part_.end());
  part_.resize(delimiter_at);
  if (begins_like_jpeg(part_)) take_(std::move(part_));
  part_.clear();
  step_ = Step::boundary_line;
  line_.clear();
  // The delimiter's own "\r\n" ends the part: what follows it is the boundary line.
  return feed(std::span(rest).subspan(2));
}

Status PictureStream::feed(std::span<const std::uint8_t> bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (step_ == Step::counted_body) {
      // Takes no more than the part still lacks: with 1000 announced and 900 held, a chunk of 300
      // gives 100 here, and the other 200 are read as lines. An announced 0 ends the part at once.
      std::size_t wanted = static_cast<std::size_t>(*announced_) - part_.size();
      std::size_t taken = std::min(wanted, bytes.size() - at);
      part_.insert(part_.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + taken));
      at += taken;
      if (part_.size() == *announced_) {
        if (begins_like_jpeg(part_)) take_(std::move(part_));
        // The move may have left part_ in an unspecified state, so it is cleared before it is used
        // again.
        part_.clear();
        step_ = Step::boundary_line;
        line_.clear();
      }
      continue;
    }
    if (step_ == Step::delimited_body) {
      // Steps back by one byte less than the delimiter, so one split between two chunks is still
      // found without searching the whole part again. With 100 bytes held and a delimiter of 9,
      // the search starts at 92.
      std::size_t searched_from = part_.size() >= delimiter_.size() ? part_.size() - delimiter_.size() + 1 : 0;
      std::size_t taken = bytes.size() - at;
      // The buffer may pass the cap by one delimiter at most, which leaves room to find the end of
      // a picture of exactly the cap's size.
      if (part_.size() + taken > most_picture_bytes + delimiter_.size()) {
        taken = static_cast<std::size_t>(most_picture_bytes + delimiter_.size() - part_.size());
      }
      part_.insert(part_.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + taken));
      at += taken;
      auto found = std::search(part_.begin() + static_cast<std::ptrdiff_t>(searched_from), part_.end(), delimiter_.begin(), delimiter_.end());
      if (found != part_.end()) {
        // Bytes the cap kept out of part_ come after those finish_part feeds back, so they must be
        // fed second to keep the stream's order.
        Bytes remaining(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end());
        if (auto finished = finish_part(static_cast<std::size_t>(found - part_.begin())); !finished) return finished;
        return feed(remaining);
      }
      if (part_.size() > most_picture_bytes) return fail(edition::camera_picture_over_cap);
      continue;
    }
    // A line of the boundary or the head, up to its LF.
    auto newline = std::find(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end(), std::uint8_t{'\n'});
    std::size_t end = static_cast<std::size_t>(newline - bytes.begin());
    // The subtraction is guarded because a counted LF can take head_bytes_ past the cap, and an
    // unsigned difference would wrap to a huge allowance.
    std::size_t head_left = head_bytes_ >= most_part_head_bytes ? 0 : most_part_head_bytes - head_bytes_;
    std::size_t most = step_ == Step::boundary_line ? most_boundary_line_bytes : head_left;
    if (line_.size() + (end - at) > most) return fail(edition::camera_answer_not_pictures);
    line_.append(reinterpret_cast<const char*>(bytes.data()) + at, end - at);
    if (newline == bytes.end()) return done();
    at = end + 1;
    // Counts the CR and the LF too, before the CR is dropped: "Content-Length: 5" with its line
    // end adds 19. The cap thus covers the head as a whole, not each line.
    if (step_ == Step::head) head_bytes_ += line_.size() + 1;
    if (!line_.empty() && line_.back() == '\r') line_.pop_back();
    std::string line = std::move(line_);
    line_.clear();
    if (auto taken = take_line_step(line); !taken) return taken;
  }
  return done();
}

}  // namespace camera
