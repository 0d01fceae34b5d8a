// The bare Qt Widgets window that bench_startup measures the application
// against: a QApplication and one window, nothing of Penrova linked in. Prints
// "{monotonic ns when shown} {VmRSS kB}" once the window is on screen. With
// --count it then stops as bench_startup's application child does, for the
// instruction count (see startup.cpp).
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWindow>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_DUMP_STATS
#endif

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* label = new QLabel("Home", &window);
  layout->addWidget(label);
  window.resize(1180, 800);
  window.show();
  // Timed as the application is: right after the label's first paint.
  struct PaintSeen : QObject {
    bool seen = false;
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Paint) seen = true;
      return QObject::eventFilter(watched, event);
    }
  } paint;
  label->installEventFilter(&paint);
  while (!(paint.seen && window.windowHandle() && window.windowHandle()->isExposed())) {
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  }
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  long rss = -1;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) rss = std::atol(line.c_str() + 6);
  }
  std::printf("%lld %ld\n", static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec, rss);
  std::fflush(stdout);
  if (argc > 2 && std::strcmp(argv[2], "--count") == 0) {
    CALLGRIND_DUMP_STATS;
    char byte = 0;
    while (read(STDIN_FILENO, &byte, 1) > 0) {
    }
  }
  return 0;
}
