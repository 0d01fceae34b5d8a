#include "penrova/app/app_main.h"

#include <QApplication>
#include <QStyleFactory>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <string>

#include "penrova/app/application.h"
#include "penrova/foundation/platform.h"
#include "penrova/gui/design/message_dialog.h"
#include "penrova/gui/design/qt_convert.h"
#include "penrova/gui/design/scroll_area_accessible.h"
#include "penrova/gui/design/theme.h"
#include "penrova/shell/crash_report.h"
#include "penrova/shell/crash_signals.h"

namespace penrova::ui {

namespace {

// Qt cannot carry an exception through its event loop, so a failure inside
// an event handler is kept here, the loop is ended, and the failure is
// rethrown into the crash report once exec() has returned.
class GuardedApplication : public QApplication {
 public:
  using QApplication::QApplication;

  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (...) {
      if (!failure_) failure_ = std::current_exception();
      QApplication::exit(1);
      return false;
    }
  }

  std::exception_ptr failure() const { return failure_; }

 private:
  std::exception_ptr failure_;
};

bool env_set(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

void report_crash(const std::exception_ptr& failure) {
  const CrashInfo info = describe_failure(failure);
  const std::optional<std::filesystem::path> log_path = append_crash_log(info.trace);

  if (platform::has_console()) {
    std::cout << info.trace << std::endl;
    std::cout << crash_console_prompt(info.message) << std::flush;
    std::string line;
    if (std::cout.good() && std::getline(std::cin, line)) return;
  }
  const std::string text = crash_box_text(info.message, log_path);
#if defined(_WIN32)
  platform::show_native_error_box(CRASH_BOX_TITLE, text);
#else
  // A modal box on a platform nobody can see would never be dismissed.
  const QString platform_name = QGuiApplication::instance() ? QGuiApplication::platformName() : QString();
  if (!QApplication::instance() || platform_name == "offscreen" || platform_name == "minimal") {
    std::cerr << text << std::endl;
    return;
  }
  try {
    show_error(nullptr, QString::fromUtf8(CRASH_BOX_TITLE), qstr(text));
  } catch (...) {
    // Best effort: the exit code still reports the crash.
  }
#endif
}

}  // namespace

bool display_available() {
#if defined(_WIN32) || defined(__APPLE__)
  return true;
#else
  return env_set("DISPLAY") || env_set("WAYLAND_DISPLAY") || env_set("QT_QPA_PLATFORM");
#endif
}

void prepare_application() {
  theme::load_bundled_fonts();
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
  QApplication::setFont(theme::make_font(theme::font_body()));
  install_scroll_area_accessibility();
}

int run_application(int argc, char** argv) {
  if (!display_available()) {
    std::cerr << "Ostrel GradeBook needs a display, and none was found (DISPLAY and WAYLAND_DISPLAY are unset).\n"
                 "On a machine without a screen, run it under a virtual one:\n"
                 "    xvfb-run -a "
              << (argc > 0 && argv[0] ? argv[0] : "penrova")
              << "\n"
                 "(xvfb-run is in the Debian package xvfb).\n";
    return 1;
  }
  // A crash by signal leaves its own short log beside crash.log.
  install_crash_signal_log(crash_signal_log_path());
  GuardedApplication app(argc, argv);
  std::exception_ptr failure;
  try {
    prepare_application();
    auto application = std::make_unique<Application>();
    application->window().show();
    const int code = app.exec();
    failure = app.failure();
    application->shut_down();
    if (!failure) {
      // Closing never waits for papers still being graded, nor past a bounded
      // wait for other background jobs. What was left running writes nothing
      // more; ending the process here keeps the library teardown that a
      // normal exit runs from pulling drivers and network connections out
      // from under it.
      if (background_work_outstanding()) {
        std::cout.flush();
        std::cerr.flush();
        std::_Exit(code);
      }
      return code;
    }
  } catch (...) {
    failure = std::current_exception();
  }
  report_crash(failure);
  return 1;
}

}  // namespace penrova::ui
