// program_probe [--seconds S] [--warmup S] [--watch PID]... [--then COMMAND] [--wayland]
//               [--unlogged] [--syscalls] [--keys N] -- PROGRAM [ARGS...]
//
// Starts PROGRAM, waits for its first frame, runs COMMAND (a shell command,
// e.g. one that sends it a key) if given, lets it run WARMUP seconds, then
// measures it for SECONDS and prints one line of figures:
//
//   startup_ms=… picture_ms=… first_shown=… fps=… rects_per_s=… cpu=… rss_mb=… threads=…
//   watch_cpu=…,… [syscalls_per_frame=…]
//
// startup_ms is the time from starting the program to its first frame,
// picture_ms to the first frame that shows a picture: under X11 the first
// after which the middle pixel of the window is neither black (nothing drawn)
// nor the button-face grey (212, 208, 200) of an empty form; under Wayland,
// where the probe reads no pixels, the first frame committed. first_shown
// is what the window showed after its first damage while viewable (picture,
// grey or black; read back as the damage is reported, so a frame that the
// next one covers at once may be missed; "-" under Wayland). fps the
// frames a second in the window; cpu, and each watched process's watch_cpu, the
// share of one core in the window; rss_mb and threads are read at its end. The
// program is stopped (SIGTERM, then SIGKILL) before the line is printed.
// Interrupted (SIGINT, SIGTERM, SIGHUP), it stops the program and ends with 130.
//
// Frames are counted outside the program, from what it sends to the display:
//   X11 (default): the server's damage events on the program's windows (those
//     whose _NET_WM_PID, or an ancestor's, is the program's pid). Whatever path
//     a program presents by (a GL swap, XShmPutImage of a window surface, Wine's
//     GDI), the pixels reach the window through drawing requests that damage it,
//     and a frame's requests reach the server together. Damage is reported per
//     rectangle, so the rectangles of one frame are grouped: a damage event that
//     follows the previous one by less than kBurstGap belongs to the same frame.
//     Frames closer together than that merge, so a program running unpaced shows
//     a rate near 1 / kBurstGap; rects_per_s then tells the difference. A frame
//     that changes nothing sends nothing and is not counted: what is counted is
//     what reaches the screen. (Counting system calls cannot tell a frame from
//     other traffic on the X connection, and screenshots sample and load the
//     server they measure.)
//   --wayland: the program runs with WAYLAND_DEBUG=1 and its stderr on a pipe;
//     each wl_surface.commit of its busiest surface after a buffer was attached
//     to it is a frame. The debug output costs the program a little CPU.
//
// --unlogged (under Wayland) runs the program without the debug output and
// counts no frames: it gives only the CPU, memory and threads of the window,
// which begins after the warm-up plus two seconds for the start.
//
// --syscalls traces the program's system calls (strace -c -f) over the
// measured window and adds syscalls_per_frame; the tracing slows the program,
// so its other figures are not to be compared with an untraced run's.
//
// --keys N (under X11) measures the time from a key to the screen instead of
// the frames: after the warm-up it presses Down N times through XTest, each
// time from the menu's first line, and times each press from its sending to
// the first damage after which the window shows the selection band on the
// second line; Up then takes the band back, and a pause of 30 to 80 ms
// (drawn at random, so that the presses fall at every point of the frame)
// follows before the next press. The band is told by its width, which
// differs from line to line: in the row where it is widest, the longest run
// of its colour over the box's black ground (102, 0, 0). The line printed is
//
//   key_ms=…,… late=…
//
// with the time of every press that the band followed within a second, and
// the count of those it did not (late: the run stops where Up then fails
// to bring the band back to the first line, as it would after a Down that
// was lost). The window must have the keyboard's focus, as a window manager
// gives a new window.
//
// CPU is the time the kernel accounts to every thread of the process
// (/proc/PID/task/*/schedstat, in nanoseconds, where /proc/PID/stat counts
// 10 ms ticks); a thread that ends inside the window takes its time with it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// One colour channel of an X pixel, 0 .. 255, by the visual's mask for it.
int Channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (!(mask & 1)) {
    mask >>= 1;
    ++shift;
  }
  return static_cast<int>(((pixel >> shift) & mask) * 255 / mask);
}

using TClock = std::chrono::steady_clock;

constexpr auto kBurstGap = std::chrono::microseconds(2000);
constexpr double kFirstFrameTimeoutSeconds = 30;

// Set by SIGINT, SIGTERM and SIGHUP: the measurement ends and the program is
// stopped on the way out.
volatile sig_atomic_t gInterrupted = 0;

void Interrupt(int) { gInterrupted = 1; }

struct TOptions {
  double Seconds = 10;
  double Warmup = 1;
  std::vector<pid_t> Watch;
  const char* Then = nullptr;
  bool Wayland = false;
  bool Unlogged = false;
  bool Syscalls = false;
  int Keys = 0;
  std::vector<char*> Command;
};

double SecondsSince(TClock::time_point from, TClock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// CPU time of every thread of a process, in seconds; 0 when it is gone.
double CpuSeconds(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(tasks.c_str()), closedir);
  if (!dir) return 0;
  double total = 0;
  while (const dirent* entry = readdir(dir.get())) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream in(tasks + "/" + entry->d_name + "/schedstat");
    unsigned long long ns = 0;
    if (in >> ns) total += ns / 1e9;
  }
  return total;
}

// A field of /proc/PID/status ("VmRSS", "Threads"), as its first number.
long StatusField(pid_t pid, const std::string& name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, name.size() + 1, name + ":") == 0) {
      return std::strtol(line.c_str() + name.size() + 1, nullptr, 10);
    }
  }
  return 0;
}

// Counts frames from a stream of "something reached the screen" moments.
class TFrameCounter {
 public:
  // A frame begins when the gap since the previous piece is at least gap;
  // a zero gap makes every piece a frame.
  explicit TFrameCounter(TClock::duration gap) : Gap_(gap) {}

  void Piece(TClock::time_point at) {
    if (!Seen_) First = at;
    if (!Seen_ || at - Last_ >= Gap_) ++Frames;
    ++Pieces;
    Seen_ = true;
    Last_ = at;
  }
  void Restart() { Frames = Pieces = 0; }
  bool Seen() const { return Seen_; }

  long Frames = 0;
  long Pieces = 0;
  TClock::time_point First;

 private:
  TClock::duration Gap_;
  TClock::time_point Last_;
  bool Seen_ = false;
};

// Frames from the X server's damage events on the program's windows.
class TDamageSource {
 public:
  TDamageSource() : Counter(kBurstGap) {}
  ~TDamageSource() {
    if (Display_) XCloseDisplay(Display_);
  }

  bool Open() {
    // Windows come and go while they are looked at (a window manager's
    // short-lived ones); a request about a window already gone is no fault.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    Display_ = XOpenDisplay(nullptr);
    if (!Display_) return Fail("cannot open the X display");
    int error = 0;
    if (!XDamageQueryExtension(Display_, &DamageEvent_, &error)) {
      return Fail("the X server has no DAMAGE extension");
    }
    PidAtom_ = XInternAtom(Display_, "_NET_WM_PID", False);
    Watch(DefaultRootWindow(Display_), false);
    XSync(Display_, False);
    return true;
  }
  int Fd() const { return ConnectionNumber(Display_); }
  void SetPid(pid_t pid) { Pid_ = pid; }

  void Drain() {
    while (XPending(Display_)) {
      XEvent event;
      XNextEvent(Display_, &event);
      const auto now = TClock::now();
      if (event.type == CreateNotify) {
        Watch(event.xcreatewindow.window, true);
      } else if (event.type == DamageEvent_ + XDamageNotify) {
        const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
        if (Owner(damage.drawable) == Pid_) {
          Counter.Piece(now);
          Damaged = damage.drawable;
          DamagedAt = now;
          if (!PictureSeen) {
            const TShown shown = Shown(damage.drawable);
            if (FirstShown.empty() && shown != TShown::Unseen) FirstShown = NameOf(shown);
            if (shown == TShown::Picture) {
              PictureSeen = true;
              PictureAt = now;
            }
          }
        }
      }
    }
  }

  // Which line of the title menu the window shows selected, by the width
  // of the band (see --keys); -1 when no band of a known width is seen.
  int SelectedLine(Window window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(Display_, window, &attributes) || attributes.width < 1 ||
        attributes.height < 1 || attributes.map_state != IsViewable) {
      return -1;
    }
    XImage* image = XGetImage(Display_, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image) return -1;
    int widest = 0;
    for (int y = 0; y < image->height; ++y) {
      int run = 0;
      for (int x = 0; x < image->width; ++x) {
        const unsigned long pixel = XGetPixel(image, x, y);
        const int r = Channel(pixel, image->red_mask), g = Channel(pixel, image->green_mask),
                  b = Channel(pixel, image->blue_mask);
        run = r >= 96 && r <= 108 && g <= 6 && b <= 6 ? run + 1 : 0;
        if (run > widest) widest = run;
      }
    }
    XDestroyImage(image);
    // The widths of the three lines' bands, the first line's first.
    constexpr int kBandWidths[] = {91, 83, 87};
    for (int line = 0; line < 3; ++line) {
      if (widest == kBandWidths[line]) return line;
    }
    return -1;
  }

  // Presses and releases the key through XTest.
  void PressKey(KeySym key) {
    const KeyCode code = XKeysymToKeycode(Display_, key);
    XTestFakeKeyEvent(Display_, code, True, CurrentTime);
    XTestFakeKeyEvent(Display_, code, False, CurrentTime);
    XFlush(Display_);
  }
  bool HasXTest() {
    int event = 0, error = 0, major = 0, minor = 0;
    return XTestQueryExtension(Display_, &event, &error, &major, &minor);
  }

  TFrameCounter Counter;
  // The program's window damaged last, and when.
  Window Damaged = 0;
  TClock::time_point DamagedAt;
  bool PictureSeen = false;
  TClock::time_point PictureAt;
  // What the first damage of a viewable window showed: "picture", "grey"
  // (the empty form's), "black" (nothing drawn).
  std::string FirstShown;

 private:
  enum class TShown { Unseen, Black, Grey, Picture };
  static const char* NameOf(TShown shown) {
    return shown == TShown::Black ? "black" : shown == TShown::Grey ? "grey" : "picture";
  }

  static bool Fail(const char* why) {
    std::fprintf(stderr, "program_probe: %s\n", why);
    return false;
  }

  // New windows get a damage object at once, before anything is drawn in them,
  // and are watched for children of their own (Wine's client windows).
  void Watch(Window window, bool damage) {
    XSelectInput(Display_, window, SubstructureNotifyMask);
    if (damage) XDamageCreate(Display_, window, XDamageReportRawRectangles);
    XFlush(Display_);
  }

  // The pid in _NET_WM_PID of the window or of its nearest ancestor that has
  // one; 0 when none has. Programs set it before they map the window, so the
  // answer at its first damage is the answer for good.
  pid_t Owner(Window window) {
    const auto known = Owners_.find(window);
    if (known != Owners_.end()) return known->second;
    pid_t owner = 0;
    for (Window w = window; w != 0 && owner == 0;) {
      owner = WindowPid(w);
      Window root = 0, parent = 0, *children = nullptr;
      unsigned count = 0;
      if (!XQueryTree(Display_, w, &root, &parent, &children, &count)) break;
      if (children) XFree(children);
      w = parent == root ? 0 : parent;
    }
    Owners_[window] = owner;
    return owner;
  }

  // What the middle pixel of the window shows: black, the empty form's
  // grey (within what a 16-bit screen's rounding makes of them) or else a
  // picture; unseen while the window is not viewable.
  TShown Shown(Window window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(Display_, window, &attributes) || attributes.width < 1 ||
        attributes.height < 1 || attributes.map_state != IsViewable) {
      return TShown::Unseen;
    }
    XImage* image = XGetImage(Display_, window, attributes.width / 2, attributes.height / 2, 1, 1,
                              AllPlanes, ZPixmap);
    if (!image) return TShown::Unseen;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    const int r = Channel(pixel, image->red_mask), g = Channel(pixel, image->green_mask),
              b = Channel(pixel, image->blue_mask);
    XDestroyImage(image);
    const auto near = [](int a, int b) { return a - b <= 8 && b - a <= 8; };
    const bool black = r <= 8 && g <= 8 && b <= 8;
    const bool grey = near(r, 212) && near(g, 208) && near(b, 200);
    return black ? TShown::Black : grey ? TShown::Grey : TShown::Picture;
  }

  pid_t WindowPid(Window window) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* data = nullptr;
    pid_t pid = 0;
    if (XGetWindowProperty(Display_, window, PidAtom_, 0, 1, False, XA_CARDINAL, &type, &format,
                           &items, &left, &data) == Success &&
        data) {
      if (format == 32 && items == 1) pid = static_cast<pid_t>(*reinterpret_cast<long*>(data));
      XFree(data);
    }
    return pid;
  }

  Display* Display_ = nullptr;
  int DamageEvent_ = 0;
  Atom PidAtom_ = 0;
  pid_t Pid_ = 0;
  std::map<Window, pid_t> Owners_;
};

// Frames from WAYLAND_DEBUG lines on a pipe: "[time] -> wl_surface@N.commit()"
// (libwayland 1.23 and later write the object as wl_surface#N).
class TWaylandSource {
 public:
  explicit TWaylandSource(int fd) : Counter(TClock::duration::zero()), Fd_(fd) {}
  ~TWaylandSource() {
    if (Fd_ >= 0) close(Fd_);
  }
  int Fd() const { return Fd_; }

  // Reads what the pipe holds; false once the program has closed it.
  bool Drain() {
    char buffer[65536];
    const ssize_t n = read(Fd_, buffer, sizeof buffer);
    if (n <= 0) return false;
    const auto now = TClock::now();
    Pending_.append(buffer, static_cast<std::size_t>(n));
    std::size_t start = 0;
    for (std::size_t end; (end = Pending_.find('\n', start)) != std::string::npos;
         start = end + 1) {
      Line(Pending_.substr(start, end - start), now);
    }
    Pending_.erase(0, start);
    return true;
  }

  TFrameCounter Counter;
  // No pixels are read here: the first frame committed stands for it.
  bool PictureSeen = false;
  TClock::time_point PictureAt;
  std::string FirstShown = "-";

 private:
  void Line(const std::string& line, TClock::time_point now) {
    const std::size_t at = line.find("-> wl_surface");
    if (at == std::string::npos) return;
    const char separator = line[at + 13];
    if (separator != '@' && separator != '#') return;
    const std::string surface = line.substr(at + 3, line.find('.', at) - at - 3);
    if (line.find(std::string(".attach(wl_buffer") + separator, at) != std::string::npos) {
      Attached_.insert(surface);
    }
    if (line.find(".commit()", at) == std::string::npos || !Attached_.count(surface)) return;
    // The busiest surface is the window's; the others (a cursor) commit rarely.
    if (++Commits_[surface] > Commits_[Busiest_]) Busiest_ = surface;
    if (surface == Busiest_) {
      Counter.Piece(now);
      if (!PictureSeen) {
        PictureSeen = true;
        PictureAt = now;
      }
    }
  }

  int Fd_ = -1;
  std::string Pending_;
  std::set<std::string> Attached_;
  std::map<std::string, long> Commits_;
  std::string Busiest_;
};

// The program under measurement; stopped when this goes.
class TChild {
 public:
  ~TChild() { Stop(); }

  bool Start(std::vector<char*> command, int stderrFd) {
    command.push_back(nullptr);
    Pid = fork();
    if (Pid < 0) return false;
    if (Pid == 0) {
      // It goes with the probe, and keeps off the probe's stdout, which
      // carries only the figures.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      signal(SIGPIPE, SIG_DFL);
      dup2(STDERR_FILENO, STDOUT_FILENO);
      if (stderrFd >= 0) dup2(stderrFd, STDERR_FILENO);
      execvp(command[0], command.data());
      std::fprintf(stderr, "program_probe: cannot run %s\n", command[0]);
      _exit(127);
    }
    return true;
  }
  bool Running() {
    if (Pid <= 0) return false;
    int status = 0;
    if (waitpid(Pid, &status, WNOHANG) == Pid) Pid = 0;
    return Pid > 0;
  }
  void Stop() {
    if (Pid <= 0) return;
    kill(Pid, SIGTERM);
    for (int i = 0; i < 100 && Running(); ++i) usleep(20000);
    if (Pid > 0) {
      kill(Pid, SIGKILL);
      waitpid(Pid, nullptr, 0);
      Pid = 0;
    }
  }

  pid_t Pid = 0;
};

// strace -c -f attached to the program while it is measured.
class TTracer {
 public:
  ~TTracer() {
    if (Pid_ > 0) {
      kill(Pid_, SIGKILL);
      waitpid(Pid_, nullptr, 0);
    }
    if (!File_.empty()) unlink(File_.c_str());
  }
  bool Start(pid_t program) {
    char name[] = "/tmp/program-probe-strace-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return false;
    close(fd);
    File_ = name;
    const std::string target = std::to_string(program);
    Pid_ = fork();
    if (Pid_ < 0) return false;
    if (Pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      execlp("strace", "strace", "-c", "-f", "-q", "-o", File_.c_str(), "-p", target.c_str(),
             static_cast<char*>(nullptr));
      _exit(127);
    }
    usleep(300000);  // attached to every thread by then
    int status = 0;
    return waitpid(Pid_, &status, WNOHANG) == 0;
  }
  // Detaches and gives the calls counted; 0 when none could be read.
  long Stop() {
    if (Pid_ <= 0) return 0;
    kill(Pid_, SIGINT);
    waitpid(Pid_, nullptr, 0);
    Pid_ = 0;
    std::ifstream in(File_);
    std::string line, last;
    while (std::getline(in, line)) {
      if (line.size() >= 5 && line.compare(line.size() - 5, 5, "total") == 0) last = line;
    }
    std::istringstream fields(last);
    std::vector<std::string> words;
    for (std::string w; fields >> w;) words.push_back(w);
    return words.size() >= 5 ? std::atol(words[3].c_str()) : 0;
  }

 private:
  pid_t Pid_ = 0;
  std::string File_;
};

bool RunShell(const char* command) {
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    signal(SIGPIPE, SIG_DFL);
    dup2(STDERR_FILENO, STDOUT_FILENO);
    execl("/bin/sh", "sh", "-c", command, static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool ParseOptions(int argc, char** argv, TOptions& options) {
  int i = 1;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--seconds" && hasValue) {
      options.Seconds = std::atof(argv[++i]);
    } else if (arg == "--warmup" && hasValue) {
      options.Warmup = std::atof(argv[++i]);
    } else if (arg == "--watch" && hasValue) {
      options.Watch.push_back(static_cast<pid_t>(std::atol(argv[++i])));
    } else if (arg == "--then" && hasValue) {
      options.Then = argv[++i];
    } else if (arg == "--keys" && hasValue) {
      options.Keys = std::atoi(argv[++i]);
    } else if (arg == "--syscalls") {
      options.Syscalls = true;
    } else if (arg == "--wayland") {
      options.Wayland = true;
    } else if (arg == "--unlogged") {
      options.Unlogged = true;
    } else {
      return false;
    }
  }
  for (++i; i < argc; ++i) options.Command.push_back(argv[i]);
  return !options.Command.empty() && options.Seconds > 0 && options.Warmup >= 0 &&
         options.Keys >= 0;
}

// Waits for the source's next input, at most until the deadline; false when
// the program has ended.
template <typename TSource>
bool Pump(TSource& source, TChild& child, TClock::time_point deadline) {
  const auto left = deadline - TClock::now();
  const int ms = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
  pollfd fd{source.Fd(), POLLIN, 0};
  if (poll(&fd, 1, ms > 0 ? ms : 0) > 0) source.Drain();
  return !gInterrupted && child.Running();
}

// The time from Down to the band on the second line (--keys), from the
// first line each time.
int MeasureKeys(TDamageSource& source, TChild& child, const TOptions& options) {
  if (!source.HasXTest()) {
    std::fprintf(stderr, "program_probe: the X server has no XTEST extension\n");
    return 1;
  }
  // Waits until the window shows this line selected; the moment of the
  // damage that showed it, or nothing after a second.
  const auto waitForLine = [&](int line, TClock::time_point& at) {
    const auto deadline = TClock::now() + std::chrono::seconds(1);
    Window checked = 0;
    TClock::time_point checkedAt;
    while (TClock::now() < deadline) {
      if (!Pump(source, child, deadline)) return false;
      if (source.Damaged == 0 || (source.Damaged == checked && source.DamagedAt == checkedAt))
        continue;
      checked = source.Damaged;
      checkedAt = source.DamagedAt;
      if (source.SelectedLine(checked) == line) {
        at = checkedAt;
        return true;
      }
    }
    return false;
  };
  const auto pause = [&](double ms) {
    const auto until = TClock::now() + std::chrono::microseconds(static_cast<long>(ms * 1e3));
    while (TClock::now() < until) {
      if (!Pump(source, child, until)) return false;
    }
    return true;
  };
  std::mt19937 random(12345);
  std::uniform_real_distribution<double> pauseMs(30, 80);
  TClock::time_point at;
  if (!waitForLine(0, at)) {
    std::fprintf(stderr, "program_probe: no band on the menu's first line\n");
    return 1;
  }
  std::vector<double> times;
  int late = 0;
  for (int press = 0; press < options.Keys; ++press) {
    if (!pause(pauseMs(random))) return 1;
    const auto sent = TClock::now();
    source.PressKey(XK_Down);
    if (waitForLine(1, at)) {
      times.push_back(SecondsSince(sent, at) * 1e3);
    } else {
      ++late;
    }
    if (!child.Running()) return 1;
    source.PressKey(XK_Up);
    if (!waitForLine(0, at)) {
      std::fprintf(stderr, "program_probe: Up did not take the band back\n");
      return 1;
    }
  }
  child.Stop();
  std::ostringstream line;
  line.setf(std::ios::fixed);
  line.precision(2);
  line << "key_ms=";
  for (std::size_t i = 0; i < times.size(); ++i) line << (i ? "," : "") << times[i];
  if (times.empty()) line << "-";
  line << " late=" << late;
  std::printf("%s\n", line.str().c_str());
  return 0;
}

template <typename TSource>
int Measure(TSource& source, TChild& child, const TOptions& options, TClock::time_point started) {
  TFrameCounter& counter = source.Counter;
  const auto timeout = started + std::chrono::duration_cast<TClock::duration>(
                                     std::chrono::duration<double>(kFirstFrameTimeoutSeconds));
  while (!counter.Seen() && TClock::now() < timeout) {
    if (!Pump(source, child, timeout)) break;
  }
  if (!counter.Seen()) {
    std::fprintf(stderr, "program_probe: no frame from %s\n", options.Command[0]);
    return 1;
  }
  const double startupMs = SecondsSince(started, counter.First) * 1e3;
  while (!source.PictureSeen && TClock::now() < timeout) {
    if (!Pump(source, child, timeout)) break;
  }
  if (!source.PictureSeen) {
    std::fprintf(stderr, "program_probe: %s never showed a picture\n", options.Command[0]);
    return 1;
  }
  const double pictureMs = SecondsSince(started, source.PictureAt) * 1e3;

  const auto seconds = [](double s) {
    return std::chrono::duration_cast<TClock::duration>(std::chrono::duration<double>(s));
  };
  if (options.Then && !RunShell(options.Then)) {
    std::fprintf(stderr, "program_probe: %s failed\n", options.Then);
    return 1;
  }
  const auto begin = TClock::now() + seconds(options.Warmup);
  while (TClock::now() < begin) {
    if (!Pump(source, child, begin)) return 1;
  }
  if constexpr (std::is_same_v<TSource, TDamageSource>) {
    if (options.Keys > 0) return MeasureKeys(source, child, options);
  }
  TTracer tracer;
  if (options.Syscalls && !tracer.Start(child.Pid)) {
    std::fprintf(stderr, "program_probe: cannot trace the program (strace)\n");
    return 1;
  }
  counter.Restart();
  const auto from = TClock::now();
  const double cpuFrom = CpuSeconds(child.Pid);
  std::vector<double> watchFrom;
  for (pid_t pid : options.Watch) watchFrom.push_back(CpuSeconds(pid));

  const auto end = from + seconds(options.Seconds);
  while (TClock::now() < end) {
    if (!Pump(source, child, end)) {
      std::fprintf(stderr, "program_probe: %s\n",
                   gInterrupted ? "interrupted" : "the program ended early");
      return 1;
    }
  }
  const double cpuTo = CpuSeconds(child.Pid);
  std::vector<double> watchTo;
  for (pid_t pid : options.Watch) watchTo.push_back(CpuSeconds(pid));
  const double elapsed = SecondsSince(from, TClock::now());
  const long rssKb = StatusField(child.Pid, "VmRSS");
  const long threads = StatusField(child.Pid, "Threads");
  const long frames = counter.Frames;
  const long syscalls = options.Syscalls ? tracer.Stop() : 0;
  child.Stop();

  std::ostringstream line;
  line.setf(std::ios::fixed);
  line.precision(2);
  line << "startup_ms=" << startupMs << " picture_ms=" << pictureMs
       << " first_shown=" << source.FirstShown << " fps=" << counter.Frames / elapsed
       << " rects_per_s=" << counter.Pieces / elapsed
       << " cpu=" << 100 * (cpuTo - cpuFrom) / elapsed << " rss_mb=" << rssKb / 1024.0
       << " threads=" << threads << " watch_cpu=";
  for (std::size_t i = 0; i < watchTo.size(); ++i) {
    line << (i ? "," : "") << 100 * (watchTo[i] - watchFrom[i]) / elapsed;
  }
  if (watchTo.empty()) line << "-";
  if (options.Syscalls) {
    line << " syscalls_per_frame=" << (frames > 0 ? static_cast<double>(syscalls) / frames : 0);
  }
  std::printf("%s\n", line.str().c_str());
  return 0;
}

// The figures of a run whose frames are not counted (--unlogged).
int MeasureUnlogged(TChild& child, const TOptions& options) {
  const auto seconds = [](double s) {
    return std::chrono::duration_cast<TClock::duration>(std::chrono::duration<double>(s));
  };
  const auto waitUntil = [&](TClock::time_point until) {
    while (TClock::now() < until) {
      if (gInterrupted || !child.Running()) return false;
      usleep(20000);
    }
    return true;
  };
  constexpr double kStartSeconds = 2;
  if (!waitUntil(TClock::now() + seconds(options.Warmup + kStartSeconds))) {
    std::fprintf(stderr, "program_probe: %s ended early\n", options.Command[0]);
    return 1;
  }
  const auto from = TClock::now();
  const double cpuFrom = CpuSeconds(child.Pid);
  std::vector<double> watchFrom;
  for (pid_t pid : options.Watch) watchFrom.push_back(CpuSeconds(pid));
  if (!waitUntil(from + seconds(options.Seconds))) {
    std::fprintf(stderr, "program_probe: %s\n",
                 gInterrupted ? "interrupted" : "the program ended early");
    return 1;
  }
  const double cpuTo = CpuSeconds(child.Pid);
  const double elapsed = SecondsSince(from, TClock::now());
  std::ostringstream line;
  line.setf(std::ios::fixed);
  line.precision(2);
  line << "cpu=" << 100 * (cpuTo - cpuFrom) / elapsed
       << " rss_mb=" << StatusField(child.Pid, "VmRSS") / 1024.0
       << " threads=" << StatusField(child.Pid, "Threads") << " watch_cpu=";
  for (std::size_t i = 0; i < watchFrom.size(); ++i) {
    line << (i ? "," : "") << 100 * (CpuSeconds(options.Watch[i]) - watchFrom[i]) / elapsed;
  }
  if (watchFrom.empty()) line << "-";
  child.Stop();
  std::printf("%s\n", line.str().c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  TOptions options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: program_probe [--seconds S] [--warmup S] [--watch PID]... "
                 "[--then COMMAND] [--wayland] [--unlogged] [--syscalls] [--keys N] -- PROGRAM "
                 "[ARGS...]\n");
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  struct sigaction stop = {};
  stop.sa_handler = Interrupt;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &stop, nullptr);
  TChild child;
  if (options.Unlogged) {
    if (!child.Start(options.Command, -1)) return 1;
    const int status = MeasureUnlogged(child, options);
    return gInterrupted ? 130 : status;
  }
  if (options.Wayland) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return 1;
    fcntl(pipeFds[0], F_SETFD, FD_CLOEXEC);
    setenv("WAYLAND_DEBUG", "1", 1);
    TWaylandSource source(pipeFds[0]);
    const auto started = TClock::now();
    const bool ok = child.Start(options.Command, pipeFds[1]);
    close(pipeFds[1]);
    if (!ok) return 1;
    const int status = Measure(source, child, options, started);
    return gInterrupted ? 130 : status;
  }
  TDamageSource source;
  if (!source.Open()) return 1;
  const auto started = TClock::now();
  if (!child.Start(options.Command, -1)) return 1;
  source.SetPid(child.Pid);
  const int status = Measure(source, child, options, started);
  return gInterrupted ? 130 : status;
}
