// penrova_screenshots OUTDIR: renders every page of the real main window to
// PNG files, in light and dark mode at scale 1.0 and 1.5, plus every extra
// page state registered in screenshot_states.h.
//
// Files are named {page}[_{state}]_{light|dark}_{scale}.png. The application
// directory is a fresh temporary folder, so the teacher's data is never read.
//
// penrova_screenshots OUTDIR WxH: the same, once, in the window and at the
// scale a screen of W x H pixels opens with; files end in _{W}x{H}.png.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QPixmap>
#include <QStringList>
#include <QThread>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <vector>

#include "penrova/app/app_main.h"
#include "penrova/app/app_window.h"
#include "penrova/app/application.h"
#include "penrova/gui/design/message_dialog.h"
#include "penrova/gui/design/page.h"
#include "penrova/storage/config.h"
#include "support/test_support.h"
#include "tools/answer_key_screenshots.h"
#include "tools/camera_screenshots.h"
#include "tools/gradebook_screenshots.h"
#include "tools/history_screenshots.h"
#include "tools/home_screenshots.h"
#include "tools/rubric_screenshots.h"
#include "tools/screenshot_states.h"
#include "tools/settings_screenshots.h"
#include "tools/upload_dialog_screenshots.h"
#include "tools/upload_screenshots.h"

namespace {

using penrova::ui::PenrovaApp;

// The design system's own states: an open drop-down list and a message box.
QComboBox* class_menu(PenrovaApp& window) { return window.page("camera")->findChild<QComboBox*>("class_menu"); }

// Opens `menu`'s list where it opens on a real screen: under the box, or
// over it when the window has no room below. (The offscreen screen is smaller
// than the window, so the list's own placement would be pushed aside.)
void open_list(PenrovaApp& window, QComboBox* menu) {
  menu->showPopup();
  QWidget* list = menu->view()->window();
  const int below = menu->mapTo(&window, QPoint(0, menu->height())).y();
  const int y = below + list->height() <= window.height() ? menu->height() : -list->height();
  list->move(menu->mapToGlobal(QPoint(0, y)));
}

void open_class_list(PenrovaApp& window) {
  QComboBox* menu = class_menu(window);
  if (!menu) return;
  const QSignalBlocker quiet(menu);
  menu->addItems({QStringLiteral("Grade 7 \u2014 7.1"), QStringLiteral("Grade 8 \u2014 8.2")});
  open_list(window, menu);
}

void close_class_list(PenrovaApp& window) {
  QComboBox* menu = class_menu(window);
  if (!menu) return;
  const QSignalBlocker quiet(menu);
  menu->hidePopup();
  while (menu->count() > 1) menu->removeItem(menu->count() - 1);
}

std::unique_ptr<penrova::ui::MessageDialog>& message_box() {
  static std::unique_ptr<penrova::ui::MessageDialog> box;
  return box;
}

void show_message_box(PenrovaApp& window) {
  auto& box = message_box();
  box = std::make_unique<penrova::ui::MessageDialog>(
      &window, penrova::ui::MessageKind::question, QStringLiteral("Cancel the queue"),
      QStringLiteral("Cancel the 3 papers still waiting or being graded? Papers already graded are kept."));
  box->show();
  box->move(window.mapToGlobal(window.rect().center()) - box->rect().center());
}

void register_design_states() {
  penrova::ui::register_screenshot_state({"camera", "open_list", open_class_list, close_class_list});
  penrova::ui::register_screenshot_state({"home", "appearance_list",
                                          [](PenrovaApp& w) { open_list(w, w.appearance_menu()); },
                                          [](PenrovaApp& w) { w.appearance_menu()->hidePopup(); }});
  penrova::ui::register_screenshot_state(
      {"home", "message_box", show_message_box, [](PenrovaApp&) { message_box().reset(); }});
}

// Add a page's extra states here (register_screenshot_state), or call a
// registration function of this folder from here.
void register_states() {
  penrova::ui::register_camera_screenshot_states();
  penrova::ui::register_settings_screenshot_states();
  penrova::ui::register_rubric_screenshot_states();
  penrova::ui::register_upload_dialog_screenshot_states();
  penrova::ui::register_history_screenshot_states();
  penrova::ui::register_answer_key_screenshot_states();
  penrova::ui::register_upload_screenshot_states();
  penrova::ui::register_gradebook_screenshot_states();
  penrova::ui::register_home_screenshot_states();
  register_design_states();
}

// Lets layouts finish and the cards' debounced shadows redraw at their new size.
void settle() {
  QElapsedTimer waited;
  waited.start();
  do {
    QApplication::processEvents();
    QThread::msleep(5);
  } while (waited.elapsed() < 150);
}

// The window with every other visible window (an open list, a dialog) drawn
// where it stands over it.
QPixmap grab_with_popups(PenrovaApp& window) {
  QPixmap shot = window.grab();
  QPainter painter(&shot);
  const QPoint origin = window.mapToGlobal(QPoint(0, 0));
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top == &window || !top->isVisible()) continue;
    painter.drawPixmap(top->mapToGlobal(QPoint(0, 0)) - origin, top->grab());
  }
  return shot;
}

bool grab(PenrovaApp& window, const QString& file) {
  settle();
  const QPixmap shot = grab_with_popups(window);
  if (!shot.save(file, "PNG")) {
    std::cerr << "could not write " << file.toStdString() << "\n";
    return false;
  }
  std::cout << file.toStdString() << "\n";
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::cerr << "usage: penrova_screenshots OUTDIR [WxH]\n";
    return 2;
  }
  // An explicit screen: its own start-up window and scale, no scale sweep.
  QSize screen(1920, 1080);
  bool own_screen = false;
  if (argc == 3) {
    const QStringList parts = QString::fromLocal8Bit(argv[2]).split('x');
    if (parts.size() != 2 || parts[0].toInt() <= 0 || parts[1].toInt() <= 0) {
      std::cerr << "screen size must read WxH, e.g. 1366x768\n";
      return 2;
    }
    screen = QSize(parts[0].toInt(), parts[1].toInt());
    own_screen = true;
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
          .screen_size = screen,
          .queue_items = penrova::ui::screenshot_queue_items([&]() -> penrova::GradeQueueManager* {
            return application ? &application->services().queue() : nullptr;
          })});
  PenrovaApp& window = application->window();
  window.show();

  bool ok = true;
  const std::vector<double> scales =
      own_screen ? std::vector<double>{window.ui_scale()} : std::vector<double>{1.0, 1.5};
  for (const double scale : scales) {
    window.set_ui_scale(scale);
    for (const auto& [mode_index, mode] : {std::pair{1, "light"}, std::pair{2, "dark"}}) {
      window.appearance_menu()->setCurrentIndex(mode_index);
      const QString size_part = own_screen ? QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height())
                                           : QStringLiteral("%1").arg(scale, 0, 'f', 1);
      const QString suffix = QStringLiteral("_%1_%2.png").arg(mode, size_part);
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
  // Hidden, not closed: the states leave papers "grading", and a close would
  // ask whether to quit with work in progress, with no one to answer.
  window.hide();
  application.reset();
  return ok ? 0 : 1;
}
