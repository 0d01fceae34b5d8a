/*
 * Creates the Qt application, shows a single text label as its window and returns the event loop's
 * exit code.
 */
#include "penrova/ui/app_main.h"

#include <QApplication>
#include <QLabel>

namespace penrova::ui {

int run_application(int argc, char** argv) {
  QApplication app(argc, argv);
  QLabel label("Ostrel GradeBook");
  label.setWindowTitle("Ostrel GradeBook");
  label.show();
  return app.exec();
}

}  // namespace penrova::ui
