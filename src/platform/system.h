// Facts of the running process.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// This process's id, for names of temporary files.
unsigned long process_id();
// The processors this process may run on; 0 when that cannot be learned.
unsigned usable_processors();
// The computer's host name; empty when it cannot be read.
std::string host_name();
// The system's sentence for an error number ("No such file or directory"), on any thread.
std::string system_error_text(int error_number);

// Writes `why` to standard error and ends the process at once with exit code 101. Other threads may
// still run, so no static object is destroyed under them.
[[noreturn]] void stop_program(std::string_view why);

// Raises this process's soft limit of open files to its hard limit: a desktop session starts
// programs at 1,024, fewer than a large batch of writes or many imports at once may hold.
void raise_open_file_limit();

// Fills the bytes from the system's random source; false when it cannot.
using RandomFill = std::function<bool(std::span<std::uint8_t>)>;
bool system_random(std::span<std::uint8_t> bytes);

// 48 hex digits (192 bits) from `fill`, for call keys and answer tickets. Such keys must never be
// guessable, so when `fill` fails the program stops (`stop_program`) and says why.
std::string random_key(const RandomFill& fill = system_random);

}  // namespace platform
