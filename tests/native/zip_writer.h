// A ZIP writer for tests: stored entries whose central directory may declare any size, flags
// and mode, so that huge or lying packs can be made without huge files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace test_zip {

struct Entry {
  std::string name;
  std::string data;
  // Goes only into the uncompressed size fields; the packed size and the CRC still follow the real
  // data.
  std::optional<std::uint64_t> declared_size;  // the data's size when absent
  // Sets only flag bit 0; the data is written as it is.
  bool encrypted = false;
  std::uint32_t unix_mode = 0100644;
};

class Bytes {
 public:
  void u16(std::uint32_t v) { raw(v, 2); }
  void u32(std::uint64_t v) { raw(v, 4); }
  void u64(std::uint64_t v) { raw(v, 8); }
  void text(const std::string& t) { out.append(t); }
  std::string out;

 private:
  void raw(std::uint64_t v, int n) {
    // Little-endian, low byte first, so u32(0x04034b50) gives 50 4B 03 04. Bits above n bytes are
    // dropped.
    for (int i = 0; i < n; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  }
};

inline std::uint32_t crc32_of(const std::string& data) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (unsigned char byte : data) {
    crc ^= byte;
    // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // applied without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
  }
  return ~crc;
}

// Local headers and data go into one buffer while the central directory grows in another, because
// each central record needs its entry's offset. Names are neither checked nor deduplicated.
inline void write(const std::filesystem::path& path, const std::vector<Entry>& entries) {
  constexpr std::uint64_t marker32 = 0xFFFFFFFF;
  Bytes file;
  Bytes central;
  for (const auto& entry : entries) {
    std::uint64_t offset = file.out.size();
    std::uint64_t size = entry.declared_size.value_or(entry.data.size());
    std::uint64_t packed = entry.data.size();
    // Equality counts as large because 0xFFFFFFFF itself means "look in the ZIP64 extra field".
    bool large = size >= marker32 || packed >= marker32 || offset >= marker32;
    std::uint32_t crc = crc32_of(entry.data);
    std::uint32_t flags = entry.encrypted ? 1 : 0;
    Bytes extra;
    if (large) {
      // ZIP64 extra field: id 1, then 24 bytes for three 64-bit values, whose order is fixed.
      extra.u16(1);
      extra.u16(24);
      extra.u64(size);
      extra.u64(packed);
      extra.u64(offset);
    }
    file.u32(0x04034b50);
    file.u16(large ? 45 : 20);
    file.u16(flags);
    file.u16(0);
    file.u16(0);
    // DOS date 1 January 1980: year 0, month 1 << 5, day 1.
    file.u16(0x21);
    file.u32(crc);
    file.u32(large ? marker32 : packed);
    file.u32(large ? marker32 : size);
    file.u16(entry.name.size());
    file.u16(0);
    file.text(entry.name);
    file.text(entry.data);

    central.u32(0x02014b50);
    // The high byte 3 means Unix, which tells readers to take the mode from the upper attribute
    // bits.
    central.u16((3 << 8) | 45);
    central.u16(large ? 45 : 20);
    central.u16(flags);
    central.u16(0);
    central.u16(0);
    central.u16(0x21);
    central.u32(crc);
    central.u32(large ? marker32 : packed);
    central.u32(large ? marker32 : size);
    central.u16(entry.name.size());
    central.u16(extra.out.size());
    central.u16(0);
    central.u16(0);
    central.u16(0);
    // 0100644 is 0x81A4, so the default is stored as 0x81A40000.
    central.u32(static_cast<std::uint64_t>(entry.unix_mode) << 16);
    central.u32(large ? marker32 : offset);
    central.text(entry.name);
    central.text(extra.out);
  }
  std::uint64_t central_offset = file.out.size();
  file.text(central.out);
  std::uint64_t count = entries.size();
  if (count >= 0xFFFF) {
    std::uint64_t record_offset = file.out.size();
    file.u32(0x06064b50);
    // Counts the bytes after this field: 2 + 2 + 4 + 4 + 4 * 8 = 44.
    file.u64(44);
    file.u16(45);
    file.u16(45);
    file.u32(0);
    file.u32(0);
    file.u64(count);
    file.u64(count);
    file.u64(central.out.size());
    file.u64(central_offset);
    file.u32(0x07064b50);
    file.u32(0);
    file.u64(record_offset);
    file.u32(1);
  }
  file.u32(0x06054b50);
  file.u16(0);
  file.u16(0);
  file.u16(count >= 0xFFFF ? 0xFFFF : count);
  file.u16(count >= 0xFFFF ? 0xFFFF : count);
  file.u32(central.out.size());
  file.u32(central_offset);
  file.u16(0);
  // Binary mode keeps newline bytes from being translated on Windows, which would shift the
  // offsets.
  std::ofstream(path, std::ios::binary) << file.out;
}

}  // namespace test_zip
