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

#include "byte_sizes.h"
#include "result.h"

namespace platform {

// What is kept of an output that passes its limit: its first bytes (the pipe is closed after
// them, so a program still writing ends by SIGPIPE), or its last ones (it is read to its end). A
// kept tail begins at the first line that starts inside it, unless that line is its last, so that
// a line cut in two is not read as a whole one.
enum class Keep { head, tail };

struct ProgramRun {
  std::filesystem::path program;
  std::vector<std::string> arguments;
  // Variables set (or replaced) in the program's environment; the rest is inherited.
  std::vector<std::pair<std::string, std::string>> environment;
  std::chrono::milliseconds time_limit{600'000};
  // The longest wait between two looks at the program; its end is seen at once where the system
  // can tell.
  std::chrono::milliseconds poll_interval{100};
  // At most this many bytes of standard output are kept.
  std::size_t output_limit = mebibytes(32);
  Keep output_keeps = Keep::head;
  // Only the last bytes of the error output are kept (`Keep::tail`).
  std::size_t error_tail_limit = kibibytes(64);
};

struct ProgramOutput {
  std::string output;
  std::string error_output;
  // The exit code; 128 + the signal number when a signal ended the program.
  unsigned exit_code = 0;
  // The signal that ended the program; 0 when it exited.
  int signal = 0;
};

// The error text when the time limit passed; the program's process group was killed.
inline constexpr const char* program_timed_out = "the program took too long";

// Why a run failed: the program (or a pipe or reader for it) could not be started, the wait for
// it failed, or the time limit passed. The program's process group is killed in the last two.
struct ProgramFailure {
  std::string text;  // the system's words, or `program_timed_out`
  enum class Stage { start, watch, time_limit } stage = Stage::start;
};

// Runs the program to its end.
Result<ProgramOutput, ProgramFailure> run_program(const ProgramRun& run);

// Whether `path` is a regular file (links followed) that this process may run.
bool is_program_file(const std::filesystem::path& path);

// Starts `program` (a path, or a name found on PATH) with `argument` as its one argument, in a
// session of its own so that it outlives this program, and does not wait for it: it is reaped in
// the background when it ends. Fails with the system's error text when it cannot be started.
Status start_program(const std::filesystem::path& program, const std::string& argument);
// The same without an argument.
Status start_program(const std::filesystem::path& program);

// The system's archive tool (bsdtar of libarchive, which reads 7z and RAR).
std::filesystem::path archive_tool();

}  // namespace platform
