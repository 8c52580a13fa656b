#include "platform/system.h"

#include <openssl/rand.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>

#include "text.h"

namespace platform {

unsigned long process_id() { return static_cast<unsigned long>(::getpid()); }

unsigned usable_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 0;
  return static_cast<unsigned>(CPU_COUNT(&set));
}

std::string host_name() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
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
  std::uint8_t bytes[24];
  if (!fill(bytes)) {
    std::cerr << "the system's random source gave no bytes, so Corvantile cannot make keys that no one can guess\n";
    std::exit(101);
  }
  return hex::encode_lower(bytes);
}

}  // namespace platform
