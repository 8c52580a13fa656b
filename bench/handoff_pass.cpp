// One pass of the hand-off watcher over 100 live records, with PrusaSlicer, Bambu Studio and
// OrcaSlicer each naming an export folder of 1,000 entries (900 other models' G-code, and each
// record's own export, already taken), beside a plain listing of those folders with every entry's
// attributes. An inotify watch on every folder checks that no file is opened. Aim: under 5 ms.
// Usage: bench-handoff-pass [PASSES]
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "context/context.h"
#include "handoff.h"
#include "shell/app.h"

namespace fs = std::filesystem;

namespace {

// Replaces the real shell: events are only counted, so main can check that no export was offered,
// and a request for a dialog ends the run, as nobody is there to answer it.
class BenchApp : public shell::App {
 public:
  BenchApp() : App(context()) {}
  void emit(std::string_view, const json&) override { ++emitted; }
  shell::Dialogs& dialogs() override { std::abort(); }
  std::string webview_version() const override { return "none"; }
  // Built once, on the first call, which the constructor makes. HOME and the XDG variables must
  // therefore be set before a BenchApp is created, or the context would not be made under the
  // scratch folder's settings.
  static const context::AppContext& context() {
    static const context::AppContext made = context::make_context();
    return made;
  }
  int emitted = 0;
};

void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::uint64_t modified_ms(const fs::path& path) {
  struct stat facts {};
  ::lstat(path.c_str(), &facts);
  // Whole milliseconds, the rest cut off: 5 s and 1,999,999 ns give 5001.
  return static_cast<std::uint64_t>(facts.st_mtim.tv_sec) * 1000 + facts.st_mtim.tv_nsec / 1'000'000;
}

// Works on its own copy, so the caller's run order is kept. With an even count it takes the upper
// of the two middle values: index 100 of 200. Needs at least one value.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double p95(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  // The nearest rank, rounded up, then turned into an index: 200 values give (19000 + 99) / 100 =
  // 190, so index 189; a single value gives rank 1, index 0.
  return values[std::max<std::size_t>(1, (values.size() * 95 + 99) / 100) - 1];
}

template <typename Work>
std::vector<double> time_runs(int runs, Work work) {
  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    auto start = std::chrono::steady_clock::now();
    work();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  return times;
}

}  // namespace

int main(int argc, char** argv) {
  int passes = argc > 1 ? std::atoi(argv[1]) : 200;
  char scratch_name[] = "/tmp/corvantile-bench-handoff-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so the template has to be a writable array.
  fs::path root = ::mkdtemp(scratch_name);
  ::setenv("HOME", root.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);

  BenchApp app;
  app.states().manage<handoff::HandoffState>();
  const std::vector<fs::path> export_folders{root / "exports/prusa", root / "exports/bambu", root / "exports/orca"};
  write(root / "config/PrusaSlicer/PrusaSlicer.ini", "last_output_path = " + export_folders[0].native() + "\n");
  for (const auto& [name, folder] : {std::pair{"BambuStudio", export_folders[1]}, std::pair{"OrcaSlicer", export_folders[2]}})
    write(root / "config" / name / (std::string(name) + ".conf"),
          "# " + std::string(name) + "\n{\"recent\": {\"last_opened_folder\": \"" + folder.native() + "\"}}\n");
  // 900 files here and one for each of the 100 records below make the 1,000 entries of each
  // folder.
  for (const auto& folder : export_folders)
    for (int entry = 0; entry < 900; ++entry) write(folder / ("Part-" + std::to_string(entry) + ".gcode"), "G1\n");

  fs::path handoffs = *handoff::folder(app.paths());
  // The pass is told a time 10 s ahead of the clock. A record is dated 60 s before that, so files
  // written now fall about 50 s after their record and 10 s before the pass.
  std::uint64_t now = handoff::now_ms() + 10'000;
  for (int record = 0; record < 100; ++record) {
    std::string model = "Model-" + std::to_string(record);
    fs::path opened = root / "cache/Opened" / std::to_string(record);
    write(opened / (model + ".stl"), "solid\n");
    handoff::Record live{"item-" + std::to_string(record), model + ".stl", "OrcaSlicer", now - 60'000, opened.native(), {}};
    for (const auto& folder : export_folders) {
      fs::path exported = folder / (model + "_0.2mm_PLA.gcode");
      write(exported, "G1\n");
      // Read back after the write, so the recorded time is exactly the file's own and the export
      // counts as already taken.
      live.attached[exported.filename().native()] = modified_ms(exported);
    }
    write(opened / (model + ".gcode"), "G1\n");
    live.attached[model + ".gcode"] = modified_ms(opened / (model + ".gcode"));
    handoff::write_record(handoffs, live);
  }

  // Non-blocking, so that the read loop below ends once the queue is empty instead of waiting for
  // another event.
  int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  std::vector<fs::path> watched = export_folders;
  for (const auto& entry : fs::directory_iterator(root / "cache/Opened")) watched.push_back(entry.path());
  // Added only after the files are written, so the setup leaves no events. An lstat raises neither
  // of these events.
  for (const auto& folder : watched) ::inotify_add_watch(watch, folder.c_str(), IN_OPEN | IN_ACCESS);

  // Untimed, but already under the watches: a file opened or an export offered here counts too.
  handoff::watch_pass_at(app, now);  // warm the caches
  auto pass = time_runs(passes, [&] { handoff::watch_pass_at(app, now); });

  // Only the folders themselves may have been opened, for their listings.
  int files_opened = 0;
  alignas(inotify_event) char buffer[64 * 1024];
  // Drained before the listing is timed, so only the watch passes can have caused these events.
  for (ssize_t got; (got = ::read(watch, buffer, sizeof buffer)) > 0;)
    for (char* at = buffer; at < buffer + got;) {
      auto* event = reinterpret_cast<inotify_event*>(at);
      if (event->len > 0 && !(event->mask & IN_ISDIR)) ++files_opened;
      // Events vary in length: a fixed header, then len bytes of padded name.
      at += sizeof(inotify_event) + event->len;
    }
  ::close(watch);

  // The yardstick covers the same 103 folders: 3 times 1,000 exports and 100 times 2 opened files,
  // 3,200 entries a run.
  auto listing = time_runs(passes, [&] {
    std::size_t seen = 0;
    for (const auto& folder : watched)
      for (const auto& entry : fs::directory_iterator(folder)) {
        struct stat facts {};
        seen += ::lstat(entry.path().c_str(), &facts) == 0;
      }
    if (seen == 0) std::abort();
  });

  std::printf("handoff watcher pass, 100 live records, 3 export folders of 1,000 entries (%d passes)\n", passes);
  std::printf("  watch pass:                   median %.2f ms, p95 %.2f ms (aim: under 5 ms: %s)\n", median(pass), p95(pass),
              p95(pass) < 5 ? "met" : "not met");
  std::printf("  every entry listed and lstat: median %.2f ms, p95 %.2f ms\n", median(listing), p95(listing));
  std::printf("  export files opened: %d; exports offered: %d (both should be 0)\n", files_opened, app.emitted);
  fs::remove_all(root);
  // The exit status rests on the two counts alone; missing the time aim is only printed.
  return files_opened == 0 && app.emitted == 0 ? 0 : 1;
}
