// Start-up: the time from starting a program to the first paint of its page in its real window,
// watched from outside through the X server (the first frame of the window that is not one flat
// colour), and what the window showed before that: the colour of its first frame and how long
// frames of one flat colour were on screen. Each run starts on a fresh home folder.
// Usage (under X): bench-first-paint PROGRAM [RUNS] [AIM_SECONDS] [WHAT]
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto give_up_after = std::chrono::seconds(120);

std::optional<long> window_pid(Display* display, Window window) {
  static Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
  Atom type;
  int format;
  unsigned long count, left;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format,
                         &count, &left, &data) != Success ||
      !data)
    return std::nullopt;
  long pid = count ? *reinterpret_cast<long*>(data) : -1;
  XFree(data);
  return pid;
}

// The program's shown top-level window of at least the main window's minimum size.
std::optional<Window> find_window(Display* display, Window under, pid_t pid) {
  Window root, parent, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, under, &root, &parent, &children, &count)) return std::nullopt;
  std::optional<Window> found;
  for (unsigned int i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes;
    if (window_pid(display, children[i]) == pid &&
        XGetWindowAttributes(display, children[i], &attributes) &&
        attributes.map_state == IsViewable && attributes.width >= 900)
      found = children[i];
    else
      found = find_window(display, children[i], pid);
  }
  if (children) XFree(children);
  return found;
}

// One look at the window: whether it shows more than one colour, and its top-left pixel's colour.
struct Frame {
  bool varied = false;
  unsigned long first = 0;
};

std::optional<Frame> look(Display* display, Window window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return std::nullopt;
  XImage* image =
      XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (!image) return std::nullopt;
  Frame frame{false, XGetPixel(image, 0, 0)};
  for (int y = 0; y < attributes.height && !frame.varied; y += 3)
    for (int x = 0; x < attributes.width && !frame.varied; x += 3)
      frame.varied = XGetPixel(image, x, y) != frame.first;
  XDestroyImage(image);
  return frame;
}

pid_t start(const char* program, const std::filesystem::path& home) {
  pid_t pid = fork();
  if (pid != 0) {
    setpgid(pid, pid);
    return pid;
  }
  setpgid(0, 0);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
  // What the program and its build print is not the figure.
  int quiet = open("/dev/null", O_WRONLY);
  dup2(quiet, STDOUT_FILENO);
  dup2(quiet, STDERR_FILENO);
  execl(program, program, static_cast<char*>(nullptr));
  _exit(127);
}

struct Start {
  double seconds;           // from the start to the first varied frame
  double flat_seconds;      // how long frames of one colour showed before it
  unsigned long first_rgb;  // the first frame's colour (that of the page itself when none was flat)
};

// One start of the program; none when it never painted.
std::optional<Start> one_start(Display* display, const char* program) {
  char pattern[] = "/tmp/corvantile-bench-XXXXXX";
  std::filesystem::path home = mkdtemp(pattern);
  auto started = Clock::now();
  pid_t pid = start(program, home);
  std::optional<Start> result;
  std::optional<Clock::time_point> shown;
  unsigned long first_rgb = 0;
  while (Clock::now() - started < give_up_after) {
    auto window = find_window(display, DefaultRootWindow(display), pid);
    auto frame = window ? look(display, *window) : std::nullopt;
    if (frame) {
      auto now = Clock::now();
      if (!shown) {
        shown = now;
        first_rgb = frame->first;
      }
      if (frame->varied) {
        result = Start{std::chrono::duration<double>(now - started).count(),
                       std::chrono::duration<double>(now - *shown).count(), first_rgb};
        break;
      }
    }
    if (waitpid(pid, nullptr, WNOHANG) == pid) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // The whole group, as scripts/run may still be building.
  kill(-pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  std::filesystem::remove_all(home);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench-first-paint PROGRAM [RUNS] [AIM_SECONDS] [WHAT]\n");
    return 2;
  }
  int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  double aim = argc > 3 ? std::atof(argv[3]) : 0.8;
  std::string what = argc > 4 ? argv[4] : "start-up: process start to the page's first paint in the window";
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "bench-first-paint needs an X display: run it through bench/run\n");
    return 2;
  }
  // A window that goes away between finding and reading it is not an error here.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  std::vector<double> times;
  std::printf("%s (aim: median under %.1f s; the window's frames before the page's own are of its colour)\n",
              what.c_str(), aim);
  for (int run = 1; run <= runs; ++run) {
    auto start = one_start(display, argv[1]);
    if (!start) {
      std::printf("  run %d: no paint within %lld s\n", run,
                  static_cast<long long>(give_up_after.count()));
      continue;
    }
    std::printf("  run %d: %.3f s; first frame #%06lx, flat for %.3f s\n", run, start->seconds,
                start->first_rgb & 0xffffff, start->flat_seconds);
    times.push_back(start->seconds);
  }
  if (times.empty()) return 1;
  std::sort(times.begin(), times.end());
  std::printf("  median %.3f s, best %.3f s over %zu runs  (aim: under %.1f s)\n",
              times[times.size() / 2], times.front(), times.size(), aim);
  XCloseDisplay(display);
  return 0;
}
