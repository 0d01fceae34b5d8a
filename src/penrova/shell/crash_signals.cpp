#include "penrova/shell/crash_signals.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "penrova/foundation/paths.h"
#include "penrova/foundation/platform.h"
#include "penrova/storage/config.h"

namespace penrova {

namespace {

// Fixed before any crash: the handler may not allocate.
std::array<char, 4096> g_log_path{};
constexpr std::array<int, 5> kSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kMaxFrames = 64;

const char* signal_name(int signal) {
  switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
  }
}

// write(2) only, all of it or as much as goes.
void put(int fd, const char* text) {
  std::size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t n = ::write(fd, text, left);
    if (n <= 0) return;
    text += n;
    left -= static_cast<std::size_t>(n);
  }
}

void put_number(int fd, long long value) {
  char digits[24];
  int at = sizeof(digits) - 1;
  digits[at] = '\0';
  const bool negative = value < 0;
  unsigned long long v =
      negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  do {
    digits[--at] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0 && at > 1);
  if (negative) digits[--at] = '-';
  put(fd, digits + at);
}

extern "C" void on_crash_signal(int signal) {
  const int fd = ::open(g_log_path.data(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd >= 0) {
    put(fd, "\n--- signal ");
    put_number(fd, signal);
    put(fd, " (");
    put(fd, signal_name(signal));
    put(fd, ") at ");
    put_number(fd, static_cast<long long>(::time(nullptr)));
    put(fd, " ---\n");
    void* frames[kMaxFrames];
    const int count = ::backtrace(frames, kMaxFrames);
    ::backtrace_symbols_fd(frames, count, fd);
    ::close(fd);
  }
  // The handler was installed with SA_RESETHAND: the signal raised again
  // ends the process as it would have, core dump and exit status included.
  ::raise(signal);
}

}  // namespace

void install_crash_signal_log(const std::filesystem::path& log_path) {
  const std::string text = path_to_utf8(log_path);
  if (text.size() >= g_log_path.size()) return;
  // Usually the first thing to make the data folder: its owner's alone.
  try {
    platform::create_private_folder(log_path.parent_path());
  } catch (const std::exception&) {
    // No folder, no log; the handlers are still worth having.
  }
  std::memcpy(g_log_path.data(), text.c_str(), text.size() + 1);
  // backtrace() loads its unwinder on first use, which may allocate: do it now.
  void* warm[1];
  static_cast<void>(::backtrace(warm, 1));
  struct sigaction action {};
  action.sa_handler = on_crash_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (int signal : kSignals) ::sigaction(signal, &action, nullptr);
}

std::filesystem::path crash_signal_log_path() { return get_app_dir() / "crash-signal.log"; }

}  // namespace penrova
