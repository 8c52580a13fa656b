// Byte counts in binary units, reckoned in std::size_t so that no product overflows an int.
#pragma once

#include <cstddef>

constexpr std::size_t kibibytes(std::size_t count) { return count * 1024; }
constexpr std::size_t mebibytes(std::size_t count) { return count * 1024 * 1024; }
