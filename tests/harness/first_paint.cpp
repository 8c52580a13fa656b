// Start-up as the user sees it: the time from starting a program to the first paint of its page in
// its real window, watched from outside through the X server (the first frame of the window that is
// not one flat colour), and what the window showed before: each flat colour in turn and how long.
// Each run starts on a fresh home folder unless --keep-home; --first-frame writes the last run's
// first frame as a PPM picture.
// Usage (under X): first-paint [--keep-home] [--first-frame FILE] PROGRAM [RUNS] [AIM_SECONDS] [WHAT]
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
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

// One look at the window: its pixels as RGB, and whether they are of more than one colour.
struct Frame {
  int width = 0, height = 0;
  std::vector<unsigned long> pixels;  // 0xRRGGBB, row by row
  bool varied() const {
    return std::any_of(pixels.begin(), pixels.end(), [&](unsigned long pixel) { return pixel != pixels.front(); });
  }
};

std::optional<Frame> look(Display* display, Window window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return std::nullopt;
  XImage* image =
      XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (!image) return std::nullopt;
  Frame frame{attributes.width, attributes.height, {}};
  frame.pixels.reserve(static_cast<std::size_t>(frame.width) * frame.height);
  // A 32-bit image is read row by row, any other pixel by pixel.
  bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst;
  for (int y = 0; y < frame.height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(image->data + static_cast<std::ptrdiff_t>(y) * image->bytes_per_line);
    for (int x = 0; x < frame.width; ++x) frame.pixels.push_back((direct ? row[x] : XGetPixel(image, x, y)) & 0xffffff);
  }
  XDestroyImage(image);
  return frame;
}

void write_ppm(const std::string& file, const Frame& frame) {
  std::ofstream out(file, std::ios::binary);
  out << "P6\n" << frame.width << " " << frame.height << "\n255\n";
  for (unsigned long pixel : frame.pixels) out.put(char(pixel >> 16)).put(char(pixel >> 8 & 255)).put(char(pixel & 255));
}

pid_t start(const char* program, const std::optional<std::filesystem::path>& home) {
  pid_t pid = fork();
  if (pid != 0) {
    setpgid(pid, pid);
    return pid;
  }
  setpgid(0, 0);
  if (home) {
    setenv("HOME", home->c_str(), 1);
    setenv("XDG_CONFIG_HOME", (*home / ".config").c_str(), 1);
    setenv("XDG_DATA_HOME", (*home / ".local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (*home / ".cache").c_str(), 1);
  }
  // What the program and its build print is not the figure.
  int quiet = open("/dev/null", O_WRONLY);
  dup2(quiet, STDOUT_FILENO);
  dup2(quiet, STDERR_FILENO);
  execl(program, program, static_cast<char*>(nullptr));
  _exit(127);
}

struct Flat {
  unsigned long rgb;
  double seconds;
};

struct Start {
  double seconds;           // from the start to the first varied frame
  std::vector<Flat> flats;  // the flat colours shown before it, in turn
  Frame first;
};

double since(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

// One start of the program, ended once it painted; none when it never painted.
std::optional<Start> one_start(Display* display, const char* program, bool keep_home) {
  std::optional<std::filesystem::path> home;
  if (!keep_home) {
    char pattern[] = "/tmp/corvantile-first-paint-XXXXXX";
    home = mkdtemp(pattern);
  }
  auto started = Clock::now();
  pid_t pid = start(program, home);
  std::optional<Start> result;
  Start seen{};
  std::optional<Clock::time_point> flat_since;
  while (Clock::now() - started < give_up_after) {
    auto window = find_window(display, DefaultRootWindow(display), pid);
    auto frame = window ? look(display, *window) : std::nullopt;
    if (frame) {
      auto now = Clock::now();
      if (seen.first.pixels.empty()) seen.first = *frame;
      bool same = !seen.flats.empty() && frame->pixels.front() == seen.flats.back().rgb;
      if (!seen.flats.empty() && flat_since) seen.flats.back().seconds = since(*flat_since, now);
      if (frame->varied()) {
        seen.seconds = since(started, now);
        result = std::move(seen);
        break;
      }
      if (!same) {
        seen.flats.push_back({frame->pixels.front(), 0});
        flat_since = now;
      }
    }
    if (waitpid(pid, nullptr, WNOHANG) == pid) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // The whole group, as scripts/run may still be building.
  kill(-pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  if (home) std::filesystem::remove_all(*home);
  return result;
}

std::string before_the_page(const std::vector<Flat>& flats) {
  if (flats.empty()) return "nothing";
  std::string text;
  for (const Flat& flat : flats) {
    char part[64];
    std::snprintf(part, sizeof part, "%s#%06lx for %.3f s", text.empty() ? "" : ", ", flat.rgb, flat.seconds);
    text += part;
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  bool keep_home = false;
  std::optional<std::string> first_frame;
  while (!args.empty() && args.front().starts_with("--")) {
    if (args.front() == "--keep-home") {
      keep_home = true;
      args.erase(args.begin());
    } else if (args.front() == "--first-frame" && args.size() > 1) {
      first_frame = std::string(args[1]);
      args.erase(args.begin(), args.begin() + 2);
    } else {
      break;
    }
  }
  if (args.empty() || args.front().starts_with("--")) {
    std::fprintf(stderr, "usage: first-paint [--keep-home] [--first-frame FILE] PROGRAM [RUNS] [AIM_SECONDS] [WHAT]\n");
    return 2;
  }
  std::string program(args[0]);
  int runs = args.size() > 1 ? std::atoi(std::string(args[1]).c_str()) : 5;
  double aim = args.size() > 2 ? std::atof(std::string(args[2]).c_str()) : 0.8;
  std::string what = args.size() > 3 ? std::string(args[3]) : "start-up: process start to the page's first paint in the window";
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "first-paint needs an X display: run it under Xvfb (bench/run does)\n");
    return 2;
  }
  // A window that goes away between finding and reading it is not an error here.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  std::vector<double> times;
  std::printf("%s (aim: median under %.1f s; before the page, only the page's background colour)\n", what.c_str(), aim);
  for (int run = 1; run <= runs; ++run) {
    auto start = one_start(display, program.c_str(), keep_home);
    if (!start) {
      std::printf("  run %d: no paint within %lld s\n", run, static_cast<long long>(give_up_after.count()));
      continue;
    }
    std::printf("  run %d: %.3f s; before the page: %s\n", run, start->seconds, before_the_page(start->flats).c_str());
    if (first_frame) write_ppm(*first_frame, start->first);
    times.push_back(start->seconds);
  }
  XCloseDisplay(display);
  if (times.empty()) return 1;
  std::sort(times.begin(), times.end());
  std::printf("  median %.3f s, best %.3f s over %zu runs  (aim: under %.1f s)\n", times[times.size() / 2], times.front(),
              times.size(), aim);
  return 0;
}
