/*
 * Fills the Settings page with sample values for its service, grade scale, backup and sync cards.
 * The enter functions find widgets by object name and write to them directly, so results such as a
 * connection or a finished sync are only text on labels. They then scroll the card of interest
 * into view where needed. The leave functions put back by hand some of what was written, call
 * on_show() where fields were filled, and return the scroll bar to the top if it was moved.
 */
#include "tools/settings_screenshots.h"

#include <QCheckBox>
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
  // Searches all descendants and needs both the name and the type to match, otherwise the result
  // is null. Callers use it directly, so W has to fit the widget the page really creates.
  return window.page("settings")->findChild<W*>(QString::fromLatin1(name));
}

void choose(PenrovaApp& window, const QString& label) {
  auto* menu = child<QComboBox>(window, "service_menu");
  const int row = menu->findText(label);
  menu->setCurrentIndex(row);
  // setCurrentIndex() does not emit activated(), which Qt keeps for a user's choice, so it is
  // emitted by hand to run whatever the page attached to it. The label must match an entry
  // exactly; findText() gives -1 for an unknown one.
  emit menu->activated(row);
}

void show_custom_service(PenrovaApp& window) {
  choose(window, QStringLiteral("Other OpenAI-compatible service"));
  // The service is chosen first, so that anything the page does on that choice happens before the
  // sample text goes in.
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

/// Scrolls to the foot once the column has taken the height of what was just shown.
void scroll_to_foot(PenrovaApp& window) {
  // The condition is always true, so this simply runs the event loop for about 60 ms. Without it
  // maximum() could still describe the old layout: if a label adds 80 pixels to a column with a
  // maximum of 500, scrolling to 500 leaves those 80 below the edge.
  process_events_while([] { return true; }, 60);
  auto* scroll = child<QScrollArea>(window, "settings_scroll");
  scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
}

void show_sync_signed_out(PenrovaApp& window) {
  child<QLineEdit>(window, "backup_folder_entry")->setText(QStringLiteral("/home/teacher/Baidu Netdisk/Penrova"));
  scroll_to_foot(window);
}

// What the card shows after a sign-in, a pick and a sync with errors; set
// straight on the labels, since the tool reaches no service.
void show_sync_signed_in(PenrovaApp& window) {
  child<QLineEdit>(window, "dropbox_key_entry")->setText(QStringLiteral("q7w2k9m4t1z8v3p"));
  child<QLabel>(window, "sign_in_status")->setText(QStringLiteral("Signed in as m.rivera@lakeside.example."));
  auto* menu = child<QComboBox>(window, "folder_menu");
  // With the old entries cleared, the first one added becomes current, which agrees with the
  // folder named in folder_line.
  menu->clear();
  menu->addItems({QStringLiteral("Lakeside English Dept"), QStringLiteral("Year 7 Team")});
  child<QLabel>(window, "folder_line")->setText(QStringLiteral("Currently syncing with: \"Lakeside English Dept\""));
  child<QCheckBox>(window, "auto_sync_box")->setChecked(true);
  child<QLabel>(window, "sync_status")
      ->setText(QString::fromUtf8("Last synced: 2025-03-01T14:05:09\n\u219112 \u21933 \u00b7 1,984 unchanged \u00b7 "
                                  "2 error(s) \u2014 see below"));
  auto* errors = child<QLabel>(window, "sync_errors");
  errors->setText(QString::fromUtf8(
      "student_work/7A/Li Wei/essay.docx: Dropbox request failed (uploading /Lakeside English Dept/student_work/7A/"
      "Li Wei/essay.docx): too_many_write_operations/\nhistory/scan.json: \"/Lakeside English Dept/history/"
      "scan.json\" is over Dropbox's 150MB simple-upload limit \u2014 skipped."));
  // Shown before scroll_to_foot(), so that its height counts towards the foot.
  errors->show();
  scroll_to_foot(window);
}

// Serves both sync states; after the signed-out one the label is simply hidden again. The menu
// gets its single placeholder entry back before on_show() runs, and the scroll bar is reset last.
void leave_sync(PenrovaApp& window) {
  child<QLabel>(window, "sync_errors")->hide();
  auto* menu = child<QComboBox>(window, "folder_menu");
  menu->clear();
  menu->addItem(QStringLiteral("(none found yet)"));
  window.page("settings")->on_show();
  child<QScrollArea>(window, "settings_scroll")->verticalScrollBar()->setValue(0);
}

}  // namespace

void register_settings_screenshot_states() {
  register_screenshot_state(
      {"settings", "custom_service", show_custom_service, [](PenrovaApp& w) { w.page("settings")->on_show(); }});
  // This state changes nothing but the scroll position, so its leave step needs no on_show().
  register_screenshot_state({"settings", "grade_scale", show_grade_scale, [](PenrovaApp& w) {
                               child<QScrollArea>(w, "settings_scroll")->verticalScrollBar()->setValue(0);
                             }});
  register_screenshot_state({"settings", "backup", show_backup, [](PenrovaApp& w) {
                               // The progress text was written straight to the label, so it is
                               // cleared the same way.
                               child<QLabel>(w, "backup_progress")->clear();
                               w.page("settings")->on_show();
                               auto* scroll = child<QScrollArea>(w, "settings_scroll");
                               scroll->verticalScrollBar()->setValue(0);
                             }});
  register_screenshot_state({"settings", "sync_signed_out", show_sync_signed_out, leave_sync});
  register_screenshot_state({"settings", "sync_signed_in", show_sync_signed_in, leave_sync});
}

}  // namespace penrova::ui
