// penrova_screenshots OUTDIR: renders every page of the real main window to
// PNG files, in light and dark mode at scale 1.0 and 1.5, plus every extra
// page state registered in screenshot_states.h.
//
// Files are named {page}[_{state}]_{light|dark}_{scale}.png. The application
// directory is a fresh temporary folder, so the teacher's data is never read.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPixmap>
#include <cstdlib>
#include <iostream>

#include "penrova/app/app_main.h"
#include "penrova/app/application.h"
#include "penrova/storage/config.h"
#include "support/test_support.h"
#include "tools/camera_screenshots.h"
#include "tools/screenshot_states.h"

namespace {

using penrova::ui::PenrovaApp;

// Add a page's extra states here (register_screenshot_state), or call a
// registration function of this folder from here.
void register_states() { penrova::ui::register_camera_screenshot_states(); }

void settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

bool grab(PenrovaApp& window, const QString& file) {
  settle();
  const QPixmap shot = window.grab();
  if (!shot.save(file, "PNG")) {
    std::cerr << "could not write " << file.toStdString() << "\n";
    return false;
  }
  std::cout << file.toStdString() << "\n";
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: penrova_screenshots OUTDIR\n";
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  penrova::testing::TempAppDir app_dir;
  QApplication app(argc, argv);
  penrova::ui::prepare_application();
  register_states();

  const QString out = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(out);

  std::unique_ptr<penrova::ui::Application> application;
  application = std::make_unique<penrova::ui::Application>(
      penrova::ServiceOptions{.start_queue = false, .capture_devices = penrova::ui::screenshot_camera_devices()},
      penrova::ui::WindowOptions{
          .screen_size = QSize(1920, 1080),
          .queue_items = penrova::ui::screenshot_queue_items([&]() -> penrova::GradeQueueManager* {
            return application ? &application->services().queue() : nullptr;
          })});
  PenrovaApp& window = application->window();
  window.show();

  bool ok = true;
  for (const double scale : {1.0, 1.5}) {
    window.set_ui_scale(scale);
    for (const auto& [mode_index, mode] : {std::pair{1, "light"}, std::pair{2, "dark"}}) {
      window.appearance_menu()->setCurrentIndex(mode_index);
      const QString suffix = QStringLiteral("_%1_%2.png").arg(mode).arg(scale, 0, 'f', 1);
      for (const auto& row : penrova::ui::PAGE_TITLES) {
        window.show_page(row.key);
        ok &= grab(window, out + "/" + row.key + suffix);
        for (const auto& state : penrova::ui::screenshot_states()) {
          if (state.page != row.key) continue;
          state.enter(window);
          ok &= grab(window, out + "/" + row.key + "_" + QString::fromStdString(state.name) + suffix);
          if (state.leave) state.leave(window);
        }
      }
    }
  }
  window.close();
  application.reset();
  return ok ? 0 : 1;
}
