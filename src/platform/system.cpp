/*
 * Wraps calls to the operating system and to OpenSSL's random generator, reporting failure as 0,
 * an empty text or false where the caller can go on, and ending the process where it cannot.
 */
#include "platform/system.h"

#include <openssl/rand.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>

#include "text.h"

namespace platform {

unsigned long process_id() { return static_cast<unsigned long>(::getpid()); }

unsigned usable_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 0;
  // Counts the affinity mask, not the machine: a process bound to 2 of 8 processors gets 2.
  return static_cast<unsigned>(CPU_COUNT(&set));
}

std::string host_name() {
  char name[256] = {};
  // One byte is held back, so the zero-filled buffer still ends the name if the call cuts it
  // short.
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

std::string system_error_text(int error_number) {
  char buffer[256];
  // The GNU form: the answer is in `buffer` or is a text of the library's own.
  return ::strerror_r(error_number, buffer, sizeof buffer);
}

void stop_program(std::string_view why) {
  std::cerr << why << '\n' << std::flush;
  std::_Exit(101);
}

void raise_open_file_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

bool system_random(std::span<std::uint8_t> bytes) {
  return ::RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) == 1;
}

std::string random_key(const RandomFill& fill) {
  // Each byte becomes two hex digits: 24 bytes give 48.
  std::uint8_t bytes[24];
  if (!fill(bytes))
    stop_program(
        "the system's random source gave no bytes, so Corvantile cannot make keys that no one can "
        "guess");
  return hex::encode_lower(bytes);
}

}  // namespace platform
