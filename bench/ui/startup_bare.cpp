// The bare Qt Widgets window that bench_startup measures the application
// against: a QApplication and one window, nothing of Penrova linked in. Prints
// "{monotonic ns when shown} {VmRSS kB}" once the window is on screen.
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWindow>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* label = new QLabel("Home", &window);
  layout->addWidget(label);
  window.resize(1180, 800);
  window.show();
  while (!(window.windowHandle() && window.windowHandle()->isExposed() && label->isVisible())) {
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  }
  QApplication::processEvents();
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  long rss = -1;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) rss = std::atol(line.c_str() + 6);
  }
  std::printf("%lld %ld\n", static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec, rss);
  return 0;
}
