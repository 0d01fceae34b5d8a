// Start-up cost of the application beside a bare Qt Widgets window, in one run:
// the time from process start to the Home page first shown, the resident
// memory then, and the instructions spent until then. Every measurement starts
// a fresh child process: this program with `--child=app`, or the bare window
// bench_startup_bare (built beside it from startup_bare.cpp, so nothing of
// Penrova is linked into it). The child reports the moment its window is on
// screen on the system-wide monotonic clock, and its VmRSS.
//
//   bench_startup [--pairs=N]
//
// Runs N interleaved pairs (bare, application; default 9) on Qt's offscreen
// platform and again under an Xvfb it starts on a free display (:77 and up;
// skipped when Xvfb is not installed), and prints the medians and their
// ratio. Then it counts the user-space instructions of one start of each to
// the first paint, offscreen: with the kernel's instruction counter
// (perf_event_open) where it is allowed, else under valgrind --tool=callgrind.
// Last, one application start visits every page once, so the figures are those
// of a window whose nine pages all work.
//
// Targets: start-up within 1.5x the bare window on both platforms,
// instructions within 3x, resident memory under 120 MB.
#include <fcntl.h>
#include <linux/perf_event.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "penrova/app/app_main.h"
#include "penrova/app/application.h"
#include "penrova/gui/design/page.h"
#include "penrova/storage/config.h"
#include "support/test_support.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_DUMP_STATS
#endif

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string g_self;

long long monotonic_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

long rss_kb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// Notes the first paint of the widget it watches.
class PaintSeen : public QObject {
 public:
  bool seen = false;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) seen = true;
    return QObject::eventFilter(watched, event);
  }
};

// Runs the event loop until `shown` has been painted on an exposed window;
// the moment to take the time is right after (the paint event is handled by
// then). What the window does after its first paint is not counted.
void wait_until_painted(QWidget& window, QWidget& shown) {
  PaintSeen paint;
  shown.installEventFilter(&paint);
  while (!(paint.seen && window.windowHandle() && window.windowHandle()->isExposed())) {
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  }
  shown.removeEventFilter(&paint);
}

// In counting mode a child stops at the first paint: a callgrind run dumps
// its counts there, and the parent reading the kernel's counter reads it
// while the child waits on its standard input.
void stop_for_counting() {
  CALLGRIND_DUMP_STATS;
  char byte = 0;
  while (read(STDIN_FILENO, &byte, 1) > 0) {
  }
}

// Shows every page once after Home, and prints how long each took to its
// first paint: the pages are built when first shown, so this is the price of
// each first visit.
void visit_pages(penrova::ui::PenrovaApp& window) {
  for (const penrova::ui::PageTitle& row : penrova::ui::PAGE_TITLES) {
    if (window.current_page() == row.key) continue;  // Home, painted already
    const long long start = monotonic_ns();
    window.show_page(row.key);
    penrova::ui::Page* page = window.page(row.key);
    if (!page) {
      std::printf("page %s missing\n", row.key);
      continue;
    }
    wait_until_painted(window, *page);
    std::printf("page %s %.1f\n", row.key, static_cast<double>(monotonic_ns() - start) / 1e6);
  }
}

int run_child(const std::string& kind, bool counting, bool visit, int argc, char** argv) {
  const long long main_ns = monotonic_ns();
  QApplication app(argc, argv);
  if (kind != "app") return 2;
  penrova::testing::TempAppDir app_dir;
  penrova::ui::prepare_application();
  auto application = std::make_unique<penrova::ui::Application>();
  penrova::ui::PenrovaApp& window = application->window();
  window.show();
  wait_until_painted(window, *window.page("home"));
  const long long shown_ns = monotonic_ns();
  const long rss = rss_kb();
  if (counting) {
    std::printf("%lld %ld %lld\n", shown_ns, rss, main_ns);
    std::fflush(stdout);
    stop_for_counting();
  }
  // The start-up steps after the first paint (the pages that work while
  // hidden) are done once those pages exist; found, not built, by name.
  while (!(window.findChild<penrova::ui::Page*>(QStringLiteral("upload_page")) &&
           window.findChild<penrova::ui::Page*>(QStringLiteral("settings_page")))) {
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  }
  const long long settled_ns = monotonic_ns();
  if (!counting) std::printf("%lld %ld %lld %lld\n", shown_ns, rss, main_ns, settled_ns);
  std::fflush(stdout);
  if (visit) visit_pages(window);
  std::fflush(stdout);
  application.reset();
  return 0;
}

// ------------------------------------------------------------ children ---

struct Platform {
  const char* name;
  std::string qpa;      // QT_QPA_PLATFORM
  std::string display;  // DISPLAY, empty: none
};

std::vector<std::string> child_environment(const Platform& platform) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (entry.rfind("QT_QPA_PLATFORM=", 0) == 0 || entry.rfind("DISPLAY=", 0) == 0 ||
        entry.rfind("WAYLAND_DISPLAY=", 0) == 0)
      continue;
    env.push_back(entry);
  }
  env.push_back("QT_QPA_PLATFORM=" + platform.qpa);
  if (!platform.display.empty()) env.push_back("DISPLAY=" + platform.display);
  return env;
}

std::string program_of(const char* kind) {
  if (std::strcmp(kind, "bare") != 0) return g_self;
  return g_self.substr(0, g_self.rfind('/') + 1) + "bench_startup_bare";
}

struct Child {
  pid_t pid = -1;
  int out = -1;  // the child's standard output
  int in = -1;   // the child's standard input
  int go = -1;   // written to let a held child start its program
};

// Starts `args` with the platform's environment, with pipes on its standard
// input and output. A held child waits for a byte on `go` before it starts the
// program, so a counter can be opened on it first.
std::optional<Child> start(const std::vector<std::string>& args, const Platform& platform, bool hold) {
  int out[2], in[2], go[2];
  if (pipe(out) != 0) return std::nullopt;
  if (pipe(in) != 0 || pipe(go) != 0) return std::nullopt;
  std::vector<std::string> env = child_environment(platform);
  std::vector<std::string> arg_copy = args;
  std::vector<char*> envp, argvp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  for (auto& a : arg_copy) argvp.push_back(a.data());
  argvp.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(in[0], STDIN_FILENO);
    for (int fd : {out[0], out[1], in[0], in[1], go[1]}) close(fd);
    if (hold) {
      char byte = 0;
      (void)!read(go[0], &byte, 1);
    }
    close(go[0]);
    execve(argvp[0], argvp.data(), envp.data());
    _exit(127);
  }
  close(out[1]);
  close(in[0]);
  close(go[0]);
  Child child{pid, out[0], in[1], go[1]};
  if (!hold) {
    close(child.go);
    child.go = -1;
  }
  return child;
}

// Reads the child's first line (its "shown" report).
std::string read_line(int fd) {
  std::string text;
  char c = 0;
  while (read(fd, &c, 1) == 1 && c != '\n') text.push_back(c);
  return text;
}

std::string read_rest(int fd) {
  std::string text;
  char buf[512];
  ssize_t n = 0;
  while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
  return text;
}

int finish(Child& child) {
  if (child.in >= 0) close(child.in);
  if (child.go >= 0) close(child.go);
  if (child.out >= 0) close(child.out);
  int status = 0;
  waitpid(child.pid, &status, 0);
  return status;
}

struct Sample {
  double seconds = 0;
  double rss_mb = 0;
  double in_main_s = 0;
  double after_paint_s = 0;  // start-up steps after the first paint
};

std::optional<Sample> measure(const char* kind, const Platform& platform) {
  const std::string program = program_of(kind);
  const long long start_ns = monotonic_ns();
  std::optional<Child> child = start({program, std::string("--child=") + kind}, platform, false);
  if (!child) return std::nullopt;
  const std::string line = read_line(child->out);
  read_rest(child->out);
  finish(*child);
  long long shown_ns = 0, main_ns = 0, settled_ns = 0;
  long rss = 0;
  const int fields = std::sscanf(line.c_str(), "%lld %ld %lld %lld", &shown_ns, &rss, &main_ns, &settled_ns);
  if (fields < 2) return std::nullopt;
  Sample s;
  s.seconds = static_cast<double>(shown_ns - start_ns) / 1e9;
  s.in_main_s = fields >= 3 ? static_cast<double>(shown_ns - main_ns) / 1e9 : 0.0;
  s.after_paint_s = fields >= 4 ? static_cast<double>(settled_ns - shown_ns) / 1e9 : 0.0;
  s.rss_mb = static_cast<double>(rss) / 1024.0;
  return s;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Interleaved pairs, the bare window first in even pairs and second in odd
// ones, so a change in the machine's load falls on both alike.
bool time_platform(const Platform& platform, int pairs) {
  std::vector<double> bare, app, app_main, app_after, bare_rss, app_rss;
  for (int i = 0; i < pairs; ++i) {
    for (int k = 0; k < 2; ++k) {
      const bool bare_turn = (k == 0) == (i % 2 == 0);
      const std::optional<Sample> s = measure(bare_turn ? "bare" : "app", platform);
      if (!s) {
        std::printf("%s: a %s child failed\n", platform.name, bare_turn ? "bare" : "application");
        return false;
      }
      (bare_turn ? bare : app).push_back(s->seconds * 1000);
      (bare_turn ? bare_rss : app_rss).push_back(s->rss_mb);
      if (!bare_turn) app_main.push_back(s->in_main_s * 1000);
      if (!bare_turn) app_after.push_back(s->after_paint_s * 1000);
    }
  }
  const double ratio = median(app) / median(bare);
  std::printf(
      "%-9s start to Home painted: bare %.1f ms, application %.1f ms (%.1f ms of it in main), "
      "ratio %.2fx (target <= 1.5x) %s; medians of %d pairs\n",
      platform.name, median(bare), median(app), median(app_main), ratio, ratio <= 1.5 ? "ok" : "OVER", pairs);
  std::printf("%-9s after the first paint, the pages that work while hidden: %.1f ms more\n", platform.name,
              median(app_after));
  std::printf("%-9s resident memory at Home: bare %.1f MB, application %.1f MB (target < 120 MB)\n", platform.name,
              median(bare_rss), median(app_rss));
  return true;
}

// ------------------------------------------------------- instructions ---

int open_instruction_counter(pid_t pid) {
  perf_event_attr attr{};
  attr.size = sizeof attr;
  attr.type = PERF_TYPE_HARDWARE;
  attr.config = PERF_COUNT_HW_INSTRUCTIONS;
  attr.disabled = 1;
  attr.enable_on_exec = 1;
  attr.inherit = 1;  // the threads it starts count too
  attr.exclude_kernel = 1;
  attr.exclude_hv = 1;
  return static_cast<int>(syscall(SYS_perf_event_open, &attr, pid, -1, -1, 0));
}

bool perf_counter_allowed() {
  const int fd = open_instruction_counter(0);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// User instructions from exec to the first paint, read while the child waits.
std::optional<double> count_with_perf(const char* kind) {
  const Platform offscreen{"offscreen", "offscreen", ""};
  std::optional<Child> child = start({program_of(kind), std::string("--child=") + kind, "--count"}, offscreen, true);
  if (!child) return std::nullopt;
  const int counter = open_instruction_counter(child->pid);
  (void)!write(child->go, "g", 1);
  close(child->go);
  child->go = -1;
  const std::string line = read_line(child->out);
  long long count = -1;
  if (counter >= 0 && !line.empty() && read(counter, &count, sizeof count) != static_cast<ssize_t>(sizeof count))
    count = -1;
  if (counter >= 0) close(counter);
  finish(*child);
  if (count < 0) return std::nullopt;
  return static_cast<double>(count);
}

bool on_path(const char* name) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string all = path;
  std::size_t from = 0;
  while (from <= all.size()) {
    const std::size_t to = std::min(all.find(':', from), all.size());
    if (access((all.substr(from, to - from) + "/" + name).c_str(), X_OK) == 0) return true;
    from = to + 1;
  }
  return false;
}

// Instructions from start to the first paint under callgrind: the child
// dumps its counts there; the first dump's summary is the figure.
std::optional<double> count_with_callgrind(const char* kind) {
  const Platform offscreen{"offscreen", "offscreen", ""};
  const fs::path dir = fs::temp_directory_path() / ("penrova_bench_cg_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string out_file = (dir / "cg.out").string();
  std::optional<Child> child =
      start({"/bin/sh", "-c",
             "exec valgrind --tool=callgrind --callgrind-out-file=" + out_file + " \"$0\" \"$1\" --count 2>/dev/null",
             program_of(kind), std::string("--child=") + kind},
            offscreen, false);
  if (!child) return std::nullopt;
  const std::string line = read_line(child->out);
  close(child->in);  // let it go on past the first paint and close
  child->in = -1;
  read_rest(child->out);
  finish(*child);
  std::optional<double> total;
  for (const fs::path& file : {fs::path(out_file + ".1"), fs::path(out_file)}) {
    std::ifstream in(file);
    for (std::string text; std::getline(in, text);) {
      if (text.rfind("summary:", 0) == 0 || text.rfind("totals:", 0) == 0) {
        total = std::atof(text.c_str() + text.find(':') + 1);
        break;
      }
    }
    if (total) break;
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  if (line.empty()) return std::nullopt;
  return total;
}

void count_instructions() {
  const bool perf = perf_counter_allowed();
  if (!perf && !on_path("valgrind")) {
    std::printf("instructions: not counted (the kernel refuses perf_event_open and valgrind is not installed)\n");
    return;
  }
  const char* how = perf ? "perf_event_open, user instructions" : "valgrind --tool=callgrind, Ir";
  const auto count = [perf](const char* kind) { return perf ? count_with_perf(kind) : count_with_callgrind(kind); };
  const std::optional<double> bare = count("bare");
  const std::optional<double> app = count("app");
  if (!bare || !app) {
    std::printf("instructions: a counting child failed (%s)\n", how);
    return;
  }
  const double ratio = *app / *bare;
  std::printf(
      "offscreen instructions to Home painted (%s): bare %.0f M, application %.0f M, ratio %.2fx "
      "(target <= 3x) %s\n",
      how, *bare / 1e6, *app / 1e6, ratio, ratio <= 3.0 ? "ok" : "OVER");
}

// ------------------------------------------------------------- pages ---

void visit_every_page(const Platform& platform) {
  std::optional<Child> child = start({g_self, "--child=app", "--visit"}, platform, false);
  if (!child) return;
  read_line(child->out);
  const std::string rest = read_rest(child->out);
  finish(*child);
  std::string line_out;
  int pages = 0;
  for (std::size_t from = 0; from < rest.size();) {
    const std::size_t to = std::min(rest.find('\n', from), rest.size());
    const std::string row = rest.substr(from, to - from);
    from = to + 1;
    char key[64] = {};
    double ms = 0;
    if (std::sscanf(row.c_str(), "page %63s %lf", key, &ms) == 2) {
      line_out += " " + std::string(key) + " " + std::to_string(static_cast<int>(ms + 0.5)) + " ms,";
      ++pages;
    } else if (!row.empty()) {
      line_out += " [" + row + "]";
    }
  }
  if (!line_out.empty() && line_out.back() == ',') line_out.pop_back();
  std::printf("%-9s each other page's first visit to its first paint (%d of 8 shown):%s\n", platform.name, pages,
              line_out.c_str());
}

// ------------------------------------------------------------- Xvfb ---

struct Xvfb {
  pid_t pid = -1;
  std::string display;
};

// An Xvfb on the first free display from :77, or none.
std::optional<Xvfb> start_xvfb() {
  if (!on_path("Xvfb")) return std::nullopt;
  for (int n = 77; n < 120; ++n) {
    const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
    if (fs::exists(lock) || fs::exists(socket)) continue;
    const std::string display = ":" + std::to_string(n);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string name = "Xvfb", screen = "-screen", geometry = "1920x1080x24", nolisten = "-nolisten", tcp = "tcp";
    std::string shown = display, zero = "0";
    char* argv[] = {name.data(),     shown.data(),    screen.data(), zero.data(),
                    geometry.data(), nolisten.data(), tcp.data(),    nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return std::nullopt;
    for (int waited = 0; waited < 100; ++waited) {
      if (fs::exists(socket)) return Xvfb{pid, display};
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) break;  // lost the display to someone else
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  return std::nullopt;
}

void stop_xvfb(const Xvfb& x) {
  kill(x.pid, SIGTERM);
  waitpid(x.pid, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
  std::string child_kind;
  bool counting = false, visit = false;
  int pairs = 9;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--child=", 8) == 0) child_kind = argv[i] + 8;
    if (std::strcmp(argv[i], "--count") == 0) counting = true;
    if (std::strcmp(argv[i], "--visit") == 0) visit = true;
    if (std::strncmp(argv[i], "--pairs=", 8) == 0) pairs = std::max(1, std::atoi(argv[i] + 8));
  }
  if (!child_kind.empty()) return run_child(child_kind, counting, visit, argc, argv);
  g_self = "/proc/self/exe";
  char path[4096];
  const ssize_t len = readlink("/proc/self/exe", path, sizeof path - 1);
  if (len > 0) g_self.assign(path, static_cast<std::size_t>(len));
  signal(SIGPIPE, SIG_IGN);

  std::printf("load average before: %s\n", load_average().c_str());
  const Platform offscreen{"offscreen", "offscreen", ""};
  time_platform(offscreen, pairs);
  if (const std::optional<Xvfb> x = start_xvfb()) {
    const Platform xcb{"xvfb", "xcb", x->display};
    time_platform(xcb, pairs);
    visit_every_page(xcb);
    stop_xvfb(*x);
  } else {
    std::printf("xvfb      not measured: no Xvfb could be started\n");
  }
  visit_every_page(offscreen);
  count_instructions();
  std::printf("load average after: %s\n", load_average().c_str());
  return 0;
}
