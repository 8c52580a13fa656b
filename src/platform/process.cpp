/*
 * Starts programs with posix_spawn in one of two ways. `run_program` gives the program a process
 * group and two pipes, drains each pipe on its own thread, and watches for the end or the time
 * limit. It then kills the group, reaps the program and joins the readers, in that order: the kill
 * needs the process id still taken, and the readers finish only when the write ends are closed.
 * `start_program` gives it a session and leaves the reaping to a detached thread.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/system.h"

extern char** environ;

namespace platform {
namespace {

// A descriptor closed when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  // The source is left at -1, so only one object closes the descriptor.
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Descriptor() { reset(); }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

struct Pipe {
  Descriptor read;
  Descriptor write;
};

Result<Pipe> make_pipe() {
  int fds[2];
  // Close-on-exec from the start, so a program started at the same moment on another thread cannot
  // inherit an end and hold the pipe open.
  if (::pipe2(fds, O_CLOEXEC) != 0) return fail(system_error_text(errno));
  return Pipe{Descriptor(fds[0]), Descriptor(fds[1])};
}

// Reads until the end or until `limit` bytes are in; the descriptor is closed either way.
std::string read_up_to(Descriptor descriptor, std::size_t limit) {
  std::string data;
  char buffer[65536];
  while (data.size() < limit) {
    std::size_t want = std::min(sizeof buffer, limit - data.size());
    ssize_t got = ::read(descriptor.get(), buffer, want);
    if (got < 0 && errno == EINTR) continue;
    // A read error ends the data like a normal end; what came before it is kept.
    if (got <= 0) break;
    data.append(buffer, static_cast<std::size_t>(got));
  }
  return data;
}

// Reads to the end, keeping only the last `limit` bytes, from the first line that starts in them.
std::string read_tail(Descriptor descriptor, std::size_t limit) {
  std::string data;
  bool cut = false;
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(descriptor.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    data.append(buffer, static_cast<std::size_t>(got));
    // Cutting only past twice the limit avoids moving the bytes on each read. With a limit of 64
    // KiB, nothing is cut until more than 128 KiB are held, and then the last 64 KiB stay.
    if (data.size() > 2 * limit) {
      data.erase(0, data.size() - limit);
      cut = true;
    }
  }
  if (data.size() > limit) {
    data.erase(0, data.size() - limit);
    cut = true;
  }
  // "lf\nnext\n" becomes "next\n", while a lone "half\n" stays. Without a newline `npos + 1` is 0,
  // and the erase removes nothing.
  if (std::size_t line_end = data.find('\n'); cut && line_end + 1 < data.size())
    data.erase(0, line_end + 1);
  return data;
}

// The inherited environment with the run's variables set.
std::vector<std::string> environment_of(const ProgramRun& run) {
  std::vector<std::string> entries;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view text(*entry);
    bool replaced = false;
    // The '=' has to follow directly, so setting PATH does not drop an inherited PATH_INFO.
    for (const auto& [name, value] : run.environment)
      replaced = replaced || (text.size() > name.size() && text.starts_with(name) && text[name.size()] == '=');
    if (!replaced) entries.emplace_back(text);
  }
  for (const auto& [name, value] : run.environment) entries.push_back(name + "=" + value);
  return entries;
}

// The pointers lead into `texts`, which must stay alive and unchanged until the spawn is over. The
// null at the end is how the system finds the length.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Pairs each init with its destroy on every way out. Copying is barred because two copies would
// destroy the same attributes.
class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
};

// Standard input from /dev/null, no descriptor of ours past the first three, no blocked signals and
// SIGPIPE as the system sets it; `flags` adds a process group or a session of the program's own.
void prepare(SpawnSetup& setup, short flags) {
  posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
  sigset_t no_signals, default_signals;
  sigemptyset(&no_signals);
  sigemptyset(&default_signals);
  // An ignored signal stays ignored across exec. With SIGPIPE ignored, a program whose output pipe
  // was closed early would get a write error instead of being ended.
  sigaddset(&default_signals, SIGPIPE);
  posix_spawnattr_setsigmask(&setup.attributes, &no_signals);
  posix_spawnattr_setsigdefault(&setup.attributes, &default_signals);
  posix_spawnattr_setflags(&setup.attributes, static_cast<short>(flags | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
}

Result<pid_t> spawn(const ProgramRun& run, int output, int error_output) {
  SpawnSetup setup;
  // File actions run in the order they are added: the pipe ends must be on 1 and 2 before
  // `prepare` adds the step that closes everything from 3 up.
  posix_spawn_file_actions_adddup2(&setup.actions, output, 1);
  posix_spawn_file_actions_adddup2(&setup.actions, error_output, 2);
  prepare(setup, POSIX_SPAWN_SETPGROUP);
  // Zero makes the program the leader of a new group whose id is its own process id, which is what
  // `end_group` relies on.
  posix_spawnattr_setpgroup(&setup.attributes, 0);

  std::vector<std::string> argument_texts{run.program.string()};
  argument_texts.insert(argument_texts.end(), run.arguments.begin(), run.arguments.end());
  std::vector<std::string> environment_texts = environment_of(run);
  auto argv = pointers_to(argument_texts);
  auto envp = pointers_to(environment_texts);

  pid_t pid = 0;
  int error = posix_spawn(&pid, run.program.c_str(), &setup.actions, &setup.attributes, argv.data(), envp.data());
  // posix_spawn returns the error number itself, so `errno` is not used.
  if (error != 0) return fail(system_error_text(error));
  return pid;
}

// Whether the program has ended, leaving it unreaped so that its process group id stays taken.
Result<bool> has_ended(pid_t pid) {
  siginfo_t info{};
  for (;;) {
    // With WNOHANG the call also succeeds while the program runs; `info` then has a process id of
    // 0, which reads as not ended.
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0) return info.si_pid == pid;
    if (errno != EINTR) return fail(system_error_text(errno));
  }
}

struct Ending {
  unsigned exit_code = 1;
  int signal = 0;
};

// Exit code 3 gives {3, 0}; an end by SIGKILL, signal 9, gives {137, 9}.
Ending reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) return {static_cast<unsigned>(WEXITSTATUS(status)), 0};
  if (WIFSIGNALED(status))
    return {128u + static_cast<unsigned>(WTERMSIG(status)), WTERMSIG(status)};
  return {};
}

// Waits up to `wait` for the program to end: woken at its end where the kernel offers a process
// descriptor, else sleeping the whole time.
void wait_for_end(const Descriptor& process, std::chrono::milliseconds wait) {
  if (process.get() < 0) {
    std::this_thread::sleep_for(wait);
    return;
  }
  // The result of `poll` is not needed: after a wake-up, a timeout or an interruption the caller
  // asks `has_ended` again.
  pollfd watched{process.get(), POLLIN, 0};
  ::poll(&watched, 1, static_cast<int>(wait.count()));
}

// Ends what is left of the program's tree and reaps the program.
Ending end_group(pid_t pid) {
  ::kill(-pid, SIGKILL);
  // Only after the kill, since a reaped process id could be given to another group.
  return reap(pid);
}

Status start_detached(const std::filesystem::path& program, std::vector<std::string> argument_texts) {
  SpawnSetup setup;
  prepare(setup, POSIX_SPAWN_SETSID);
  auto argv = pointers_to(argument_texts);
  pid_t pid = 0;
  // Unlike `spawn`, this form looks on PATH for a name without a slash. Standard output and error
  // stay those of this process.
  int error = posix_spawnp(&pid, program.c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
  if (error != 0) return fail(system_error_text(error));
  try {
    std::thread([pid] { reap(pid); }).detach();
  } catch (const std::system_error&) {
    // Without a thread to reap it, the ended program stays a zombie until this program ends.
  }
  return done();
}

}  // namespace

Status start_program(const std::filesystem::path& program, const std::string& argument) {
  return start_detached(program, {program.string(), argument});
}

Status start_program(const std::filesystem::path& program) { return start_detached(program, {program.string()}); }

Result<ProgramOutput, ProgramFailure> run_program(const ProgramRun& run) {
  using Stage = ProgramFailure::Stage;
  auto output_pipe = make_pipe();
  if (!output_pipe) return fail(output_pipe.error());
  auto error_pipe = make_pipe();
  if (!error_pipe) return fail(error_pipe.error());

  auto pid = spawn(run, output_pipe->write.get(), error_pipe->write.get());
  // Our copies of the write ends must go, or the readers would wait for an end that never comes.
  output_pipe->write.reset();
  error_pipe->write.reset();
  if (!pid) return fail(pid.error());

  ProgramOutput result;
  // One reader for each pipe: if a single thread drained them in turn, the program could block on
  // the full one while the other was being read.
  std::thread output_reader, error_reader;
  try {
    output_reader = std::thread([&, fd = std::move(output_pipe->read)]() mutable {
      result.output = run.output_keeps == Keep::tail ? read_tail(std::move(fd), run.output_limit)
                                                     : read_up_to(std::move(fd), run.output_limit);
    });
    error_reader = std::thread([&, fd = std::move(error_pipe->read)]() mutable {
      result.error_output = read_tail(std::move(fd), run.error_tail_limit);
    });
  } catch (const std::system_error& error) {
    // The kill closes the program's write ends, which lets a reader already started finish;
    // destroying a thread that is still joinable would end this process.
    end_group(*pid);
    if (output_reader.joinable()) output_reader.join();
    return fail(error.what());
  }

  auto join_readers = [&] {
    output_reader.join();
    error_reader.join();
  };
  auto start = std::chrono::steady_clock::now();
  // glibc 2.36 declares pidfd_open without C linkage, so the system call is made directly.
  Descriptor process(static_cast<int>(::syscall(SYS_pidfd_open, *pid, 0)));
  for (;;) {
    auto ended = has_ended(*pid);
    if (!ended) {
      end_group(*pid);
      join_readers();
      return ProgramFailure{ended.error(), Stage::watch};
    }
    if (*ended) break;
    // Tested after the end, so a program found finished is a success even past the limit. With the
    // default interval of 100 ms, the limit is noticed about that much late at worst.
    if (std::chrono::steady_clock::now() - start > run.time_limit) {
      end_group(*pid);
      join_readers();
      return ProgramFailure{program_timed_out, Stage::time_limit};
    }
    wait_for_end(process, run.poll_interval);
  }
  // The program has already ended, so its exit code is unaffected by the kill. What it left
  // running in its group dies, and no longer holds the pipes open.
  Ending ending = end_group(*pid);
  result.exit_code = ending.exit_code;
  result.signal = ending.signal;
  // The readers write into `result`, so it is complete only after both are joined.
  join_readers();
  return result;
}

// A missing path, or one whose status cannot be read, gives false rather than an exception.
bool is_program_file(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

std::filesystem::path archive_tool() { return "/usr/bin/bsdtar"; }

}  // namespace platform
