// Facts of the running process.
#pragma once

#include <string>

namespace platform {

// This process's id, for names of temporary files.
unsigned long process_id();
// The processors this process may run on; 0 when that cannot be learned.
unsigned usable_processors();
// The computer's host name; empty when it cannot be read.
std::string host_name();

}  // namespace platform
