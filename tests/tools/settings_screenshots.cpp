#include "tools/settings_screenshots.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>

#include "penrova/app/app_window.h"
#include "penrova/gui/design/page.h"
#include "tools/screenshot_states.h"

namespace penrova::ui {

namespace {

template <class W>
W* child(PenrovaApp& window, const char* name) {
  return window.page("settings")->findChild<W*>(QString::fromLatin1(name));
}

void choose(PenrovaApp& window, const QString& label) {
  auto* menu = child<QComboBox>(window, "service_menu");
  const int row = menu->findText(label);
  menu->setCurrentIndex(row);
  emit menu->activated(row);
}

void show_custom_service(PenrovaApp& window) {
  choose(window, QStringLiteral("Other OpenAI-compatible service"));
  child<QLineEdit>(window, "base_url_entry")->setText(QStringLiteral("http://192.168.1.20:8000/v1"));
  child<QLineEdit>(window, "key_entry")->setText(QStringLiteral("sk-local-0123456789"));
  child<QLineEdit>(window, "model_entry")->setText(QStringLiteral("llava-13b"));
  child<QLabel>(window, "connection_result")->setText(QStringLiteral("Connected: llava-13b answered."));
}

void show_grade_scale(PenrovaApp& window) {
  auto* scroll = child<QScrollArea>(window, "settings_scroll");
  QWidget* card = window.page("settings")->findChild<QWidget*>(QStringLiteral("scale_card"));
  scroll->verticalScrollBar()->setValue(card->parentWidget()->y());
}

void show_backup(PenrovaApp& window) {
  child<QLineEdit>(window, "teacher_entry")->setText(QStringLiteral("Ms. Rivera"));
  child<QLineEdit>(window, "school_entry")->setText(QStringLiteral("Lakeside International School"));
  child<QPlainTextEdit>(window, "address_box")->setPlainText(QStringLiteral("1 Lake Road\nSpringfield"));
  child<QLineEdit>(window, "backup_folder_entry")->setText(QStringLiteral("/home/teacher/Baidu Netdisk/Penrova"));
  child<QLabel>(window, "backup_progress")->setText(QStringLiteral("Copied 120 of 3,400 files"));
  auto* scroll = child<QScrollArea>(window, "settings_scroll");
  scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
}

}  // namespace

void register_settings_screenshot_states() {
  register_screenshot_state(
      {"settings", "custom_service", show_custom_service, [](PenrovaApp& w) { w.page("settings")->on_show(); }});
  register_screenshot_state({"settings", "grade_scale", show_grade_scale, [](PenrovaApp& w) {
                               child<QScrollArea>(w, "settings_scroll")->verticalScrollBar()->setValue(0);
                             }});
  register_screenshot_state({"settings", "backup", show_backup, [](PenrovaApp& w) {
                               child<QLabel>(w, "backup_progress")->clear();
                               w.page("settings")->on_show();
                               auto* scroll = child<QScrollArea>(w, "settings_scroll");
                               scroll->verticalScrollBar()->setValue(0);
                             }});
}

}  // namespace penrova::ui
