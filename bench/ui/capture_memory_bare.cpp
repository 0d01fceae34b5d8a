// The bare Qt Widgets window bench_capture_memory measures the application
// against: Qt alone is linked. Reports its memory and libraries two seconds
// after it is shown, as the application's child does.
#include <QApplication>
#include <QLabel>
#include <QThread>
#include <QVBoxLayout>
#include <chrono>

#include "common/process_figures.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(new QLabel("Capture & Grade", &window));
  window.resize(1180, 800);
  window.show();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (std::chrono::steady_clock::now() < end) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  penrova::bench::print_process_figures();
  return 0;
}
