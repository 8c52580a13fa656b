// External programs: started from an argument vector (never a shell), standard input from
// /dev/null, no descriptors of ours inherited, in a process group of their own so that a time
// limit ends the whole tree (or a session of their own when they are left running), and always
// reaped.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "result.h"

namespace platform {

struct ProgramRun {
  std::filesystem::path program;
  std::vector<std::string> arguments;
  // Variables set (or replaced) in the program's environment; the rest is inherited.
  std::vector<std::pair<std::string, std::string>> environment;
  std::chrono::milliseconds time_limit{600'000};
  std::chrono::milliseconds poll_interval{100};
  // Standard output is read up to this many bytes, then its pipe is closed.
  std::size_t output_limit = 32 * 1024 * 1024;
  // Only the last bytes of the error output are kept; it is still read to its end.
  std::size_t error_tail_limit = 64 * 1024;
};

struct ProgramOutput {
  std::string output;
  std::string error_output;
  // The exit code; 128 + the signal number when a signal ended the program.
  unsigned exit_code = 0;
};

// The error text when the time limit passed; the program's process group was killed.
inline constexpr const char* program_timed_out = "the program took too long";

// Runs the program to its end. Fails with the system's error text when it cannot be started or
// waited for, or with `program_timed_out`.
Result<ProgramOutput> run_program(const ProgramRun& run);

// Starts `program` (a path, or a name found on PATH) with `argument` as its one argument, in a
// session of its own so that it outlives this program, and does not wait for it: it is reaped in
// the background when it ends. Fails with the system's error text when it cannot be started.
Status start_program(const std::filesystem::path& program, const std::string& argument);

// The system's archive tool (bsdtar of libarchive, which reads 7z and RAR).
std::filesystem::path archive_tool();

}  // namespace platform
