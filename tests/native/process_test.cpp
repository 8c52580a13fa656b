#include "platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

platform::ProgramRun shell_run(const std::string& script) {
  platform::ProgramRun run;
  run.program = "/bin/sh";
  run.arguments = {"-c", script};
  return run;
}

TEST(RunProgram, PassesArgumentsAsTheyAreWithoutAShell) {
  platform::ProgramRun run;
  run.program = "/usr/bin/printf";
  run.arguments = {"[%s]", "a b", "$(echo no)", "*"};
  auto answer = platform::run_program(run);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->output, "[a b][$(echo no)][*]");
  EXPECT_EQ(answer->exit_code, 0u);
}

TEST(RunProgram, GivesAnEmptyStandardInputAndTheExitCode) {
  auto answer = platform::run_program(shell_run("cat; echo oops >&2; exit 3"));
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->output, "");
  EXPECT_EQ(answer->error_output, "oops\n");
  EXPECT_EQ(answer->exit_code, 3u);
}

TEST(RunProgram, SetsTheGivenVariablesOnce) {
  auto run = shell_run("env | grep -c '^LC_ALL='; printf %s \"$LC_ALL\"");
  run.environment = {{"LC_ALL", "C.UTF-8"}};
  setenv("LC_ALL", "C", 1);
  auto answer = platform::run_program(run);
  unsetenv("LC_ALL");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->output, "1\nC.UTF-8");
}

TEST(RunProgram, InheritsNoDescriptorOfOurs) {
  int leaked = ::open("/dev/null", O_RDONLY);  // deliberately without O_CLOEXEC
  ASSERT_GE(leaked, 3);
  auto answer = platform::run_program(shell_run("test -e /proc/$$/fd/" + std::to_string(leaked) + " && echo open"));
  ::close(leaked);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->output, "");
}

TEST(RunProgram, ReadsStandardOutputUpToItsLimitAndNoFurther) {
  auto run = shell_run("head -c 5000000 /dev/zero");
  run.output_limit = 1000;
  auto answer = platform::run_program(run);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->output.size(), 1000u);
}

TEST(RunProgram, KeepsTheTailOfTheErrorOutput) {
  auto run = shell_run("head -c 300000 /dev/zero | tr '\\0' a >&2; echo last line >&2");
  run.error_tail_limit = 100;
  auto answer = platform::run_program(run);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->error_output.size(), 100u);
  EXPECT_TRUE(answer->error_output.ends_with("aaalast line\n"));
}

TEST(RunProgram, ATailModeOutputIsReadToItsEndAndCutAtALineStart) {
  // 3 MB of lines, then the last words; a program whose output were closed would die of SIGPIPE.
  auto run =
      shell_run("yes '10 => progress' | head -c 3000000; echo 'Slicing failed'; echo ended >&2");
  run.output_limit = 1000;
  run.output_keeps = platform::Keep::tail;
  auto answer = platform::run_program(run);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->exit_code, 0u);
  EXPECT_EQ(answer->error_output, "ended\n");
  EXPECT_LE(answer->output.size(), 1000u);
  EXPECT_TRUE(answer->output.starts_with("10 => progress\n")) << answer->output.substr(0, 40);
  EXPECT_TRUE(answer->output.ends_with("\n10 => progress\nSlicing failed\n"));
}

TEST(RunProgram, TellsASignalFromAnExitCode) {
  struct Case {
    const char* script;
    unsigned exit_code;
    int signal;
  };
  const Case cases[] = {
      {"exit 139", 139, 0}, {"kill -SEGV $$", 139, 11}, {"kill -TERM $$", 143, 15}, {"true", 0, 0}};
  for (const auto& c : cases) {
    auto answer = platform::run_program(shell_run(c.script));
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->exit_code, c.exit_code) << c.script;
    EXPECT_EQ(answer->signal, c.signal) << c.script;
  }
}

TEST(RunProgram, EndsTheWholeTreeAtTheTimeLimit) {
  // The background sleep holds the pipes open: the run only returns when the group is killed.
  auto run = shell_run("sleep 60 & sleep 60");
  run.time_limit = std::chrono::milliseconds(200);
  run.poll_interval = std::chrono::milliseconds(10);
  auto answer = platform::run_program(run);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), platform::program_timed_out);
  EXPECT_EQ(answer.failure().stage, platform::ProgramFailure::Stage::time_limit);
}

TEST(RunProgram, EndsWhatTheProgramLeftRunning) {
  auto answer = platform::run_program(shell_run("sleep 60 & echo done"));
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->output, "done\n");
}

TEST(RunProgram, FailsWithTheSystemsTextWhenTheProgramIsMissing) {
  platform::ProgramRun run;
  run.program = "/nonexistent/tool";
  auto answer = platform::run_program(run);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "No such file or directory");
  EXPECT_EQ(answer.failure().stage, platform::ProgramFailure::Stage::start);
}

TEST(ProgramFiles, AreExecutableRegularFilesReachedThroughLinks) {
  auto folder = std::filesystem::temp_directory_path() /
                ("corvantile-program-files-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder / "folder");
  auto make = [&](const char* name, std::filesystem::perms perms) {
    std::ofstream(folder / name) << "#!/bin/sh\n";
    std::filesystem::permissions(folder / name, perms);
  };
  using std::filesystem::perms;
  make("runs", perms::owner_all);
  make("plain", perms::owner_read | perms::owner_write);
  std::filesystem::create_symlink(folder / "runs", folder / "link");
  std::filesystem::create_symlink(folder / "gone", folder / "dangling");
  std::filesystem::permissions(folder / "folder", perms::owner_all);
  const std::pair<const char*, bool> cases[] = {{"runs", true},      {"link", true},
                                                {"plain", false},    {"folder", false},
                                                {"dangling", false}, {"missing", false}};
  for (const auto& [name, runs] : cases)
    EXPECT_EQ(platform::is_program_file(folder / name), runs) << name;
  std::filesystem::remove_all(folder);
}

}  // namespace
