// The Classroom page inside the real window on the offscreen platform:
// behaviour points with signed totals, attendance taken and reloaded, and a
// family-message thread, against the real record files.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "gui/support/recorded_prompts.h"
#include "penrova/app/application.h"
#include "penrova/classroom/classroom_texts.h"
#include "penrova/foundation/clock.h"
#include "penrova/foundation/json_io.h"
#include "penrova/gui/classroom/classroom_page.h"
#include "penrova/gui/design/page_parts.h"
#include "penrova/gui/design/theme.h"
#include "penrova/storage/class_record.h"
#include "penrova/storage/classroom_records.h"
#include "penrova/storage/config.h"
#include "penrova/storage/damaged_file.h"
#include "penrova/storage/stores.h"
#include "support/test_support.h"

namespace penrova::ui {
namespace {

// 13 Oct 2025, 14:05:09 local time.
clock::TimePoint fixed_now() {
  // The tm fields count years from 1900 and months from 0, so a month of 9 is October. mktime
  // reads them as local time and tm_isdst = -1 lets it work out daylight saving, so the page shows
  // 14:05 in whatever time zone the test runs.
  std::tm tm{};
  tm.tm_year = 2025 - 1900;
  tm.tm_mon = 9;
  tm.tm_mday = 13;
  tm.tm_hour = 14;
  tm.tm_min = 5;
  tm.tm_sec = 9;
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

// A test saves its records first and then calls open(), so the page finds them on disk when it is
// built. Members are destroyed in reverse order, which lets the folder and the recorded prompts
// outlive the application that uses them.
class ClassroomPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before records are saved or the window is built, because the expected stamps and the
    // default attendance date both come from this clock.
    clock::set_clock_for_tests(fixed_now);
    // The result is dropped on purpose: a notice left over from an earlier test in the same
    // process would upset the exact prompt counts below.
    take_set_aside_notices();
  }
  void TearDown() override {
    // The application goes first, while the fixed clock is still in place. After this window_ and
    // page_ dangle. The reset does nothing if open() was not reached.
    app_.reset();
    clock::set_clock_for_tests(nullptr);
  }

  // Returns the id that save_class gives the new class; events, attendance and messages are stored
  // and looked up under it.
  std::string add_class(const std::string& name, const std::vector<std::string>& students) {
    ClassRecord c;
    c.set_name(name);
    c.set_students(students);
    return save_class(c);
  }

  // Returns void because the ASSERT macros leave the function with a plain return.
  void open() {
    // The prompts passed in record title and text in prompts_.shown, so a click that raises a
    // message returns at once and the test can read what was said.
    app_ =
        std::make_unique<Application>(ServiceOptions{.start_queue = false},
                                      WindowOptions{.screen_size = QSize(1920, 1080), .prompts = prompts_.prompts()});
    window_ = &app_->window();
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
    // The cast gives null if the window holds another kind of page under this key, which the next
    // check reports before anything uses page_.
    page_ = dynamic_cast<ClassroomPage*>(window_->page("classroom"));
    ASSERT_NE(page_, nullptr);
    window_->show_page("classroom");
  }

  // Searches the page at every depth and gives null when nothing matches. The tests look widgets
  // up again after a save or a change of view, since an earlier pointer may belong to a row that
  // has been replaced.
  template <class W>
  W* find(const QString& name) const {
    return page_->findChild<W*>(name);
  }
  // Searches from the window, not the page. Hidden children are found too, so a null result means
  // that the dialog has been destroyed, not merely closed.
  QDialog* dialog(const char* name) const { return window_->findChild<QDialog*>(QString::fromLatin1(name)); }
  // Matches the whole visible text, including the two spaces inside a preset's caption, and
  // returns the first match or null.
  QPushButton* button_in(QWidget* parent, const QString& text) const {
    for (auto* b : parent->findChildren<QPushButton*>())
      if (b->text() == text) return b;
    return nullptr;
  }
  // A missing label gives a readable text instead of a crash, so QTRY_COMPARE can keep polling
  // while a row is being redrawn.
  QString label_text(const QString& name) const {
    auto* label = find<QLabel>(name);
    return label ? label->text() : QStringLiteral("(missing)");
  }
  QStringList labels_named(QWidget* parent, const char* name) const {
    QStringList out;
    for (auto* l : parent->findChildren<QLabel*>(QString::fromLatin1(name))) out << l->text();
    return out;
  }

  testing::TempAppDir app_dir_;
  RecordedPrompts prompts_;
  std::unique_ptr<Application> app_;
  // Neither pointer owns its object: both belong to app_ and are valid from open() until TearDown.
  PenrovaApp* window_ = nullptr;
  ClassroomPage* page_ = nullptr;
};

TEST_F(ClassroomPageTest, WithoutClassesTheMenuAndContentSaySo) {
  open();
  auto* menu = find<QComboBox>("classroom_class_menu");
  ASSERT_NE(menu, nullptr);
  // The placeholder is itself an entry, so an empty class list still counts one.
  EXPECT_EQ(menu->count(), 1);
  EXPECT_EQ(menu->currentText(), QString::fromUtf8("(no classes yet \u2014 create one in Gradebook)"));
  EXPECT_EQ(page_->current_view(), "attendance");
  auto* content = find<QWidget>("classroom_content");
  ASSERT_NE(content, nullptr);
  EXPECT_EQ(labels_named(content, "").join("|"),
            QString::fromUtf8("Pick a class above, or create one in the Gradebook tab first."));
}

TEST_F(ClassroomPageTest, AwardPointsAndReadTheHistoryWithSignedTotals) {
  const std::string id = add_class("9.1A", {"Anna", "Ben", "Cleo"});
  // Ben's +1 and -1 cancel out, so his total of 0 comes from two stored events and not from having
  // none. Their dates lie before the fixed clock and a day apart, which gives the history a
  // definite order.
  BehaviorEvent plus(id, "Ben", "On task", 1, "2025-10-10T09:00:00");
  BehaviorEvent minus(id, "Ben", "Off task", -1, "2025-10-11T09:00:00");
  // Dan has an event in this class but is not among its students.
  BehaviorEvent gone(id, "Dan", "On task", 5, "2025-10-11T09:00:00");
  save_behavior_event(plus);
  save_behavior_event(minus);
  save_behavior_event(gone);
  open();
  find<QPushButton>("view_behavior")->click();
  EXPECT_EQ(page_->current_view(), "behavior");
  EXPECT_TRUE(find<QPushButton>("view_behavior")->property("current_view").toBool());
  EXPECT_FALSE(find<QPushButton>("view_attendance")->property("current_view").toBool());

  ThemeManager& t = window_->theme();
  // Zero carries no sign and is drawn in SLATE. The awards below cover the other two cases: a
  // positive total has a plus and SUCCESS, a negative one a minus and DANGER.
  EXPECT_EQ(label_text("total:Ben"), "0 pts");
  EXPECT_TRUE(find<QLabel>("total:Ben")->styleSheet().contains(t.hex(theme::SLATE)));
  EXPECT_EQ(find<QLabel>("total:Dan"), nullptr) << "names off the roster are not shown";

  // Award Anna +2: the dialog offers every preset, and one click saves and closes.
  find<QPushButton>("award:Anna")->click();
  // The dialog is modal, yet click() has already returned with it open: it does not run a blocking
  // loop of its own, so the test can go on to press its buttons.
  QDialog* award = dialog("award_dialog");
  ASSERT_NE(award, nullptr);
  EXPECT_EQ(award->windowTitle(), QString::fromUtf8("Award points \u2014 Anna"));
  EXPECT_TRUE(award->isModal());
  QStringList presets;
  for (auto* b : award->findChildren<QPushButton*>("behavior_preset")) presets << b->text();
  // Order and wording both count here. Each caption is the signed points, two spaces and the
  // behaviour, and the clicks below find their button by that exact text.
  EXPECT_EQ(presets, (QStringList{"+1  On task", "+2  Great participation", "+2  Helped a classmate",
                                  "+2  Improved effort", "+1  Homework complete", "-1  Off task", "-2  Disruptive",
                                  "-1  Missing homework", "-1  Unprepared for class"}));
  button_in(award, "+2  Great participation")->click();
  // The dialog is destroyed through the event loop, so the check has to poll. The award pointer
  // must not be used after this.
  QTRY_VERIFY(dialog("award_dialog") == nullptr);
  QTRY_COMPARE(label_text("total:Anna"), QStringLiteral("+2 pts"));
  EXPECT_TRUE(find<QLabel>("total:Anna")->styleSheet().contains(t.hex(theme::SUCCESS)));

  find<QPushButton>("award:Cleo")->click();
  ASSERT_NE(dialog("award_dialog"), nullptr);
  button_in(dialog("award_dialog"), "-2  Disruptive")->click();
  QTRY_VERIFY(dialog("award_dialog") == nullptr);
  EXPECT_EQ(label_text("total:Cleo"), QStringLiteral("-2 pts"));
  EXPECT_TRUE(find<QLabel>("total:Cleo")->styleSheet().contains(t.hex(theme::DANGER)));

  // Cancel saves nothing.
  find<QPushButton>("award:Anna")->click();
  button_in(dialog("award_dialog"), "Cancel")->click();
  QTRY_VERIFY(dialog("award_dialog") == nullptr);
  // The one event is the +2 saved earlier; the cancelled dialog added nothing.
  EXPECT_EQ(list_behavior_events(id, std::string("Anna")).size(), 1u);
  const BehaviorEvent stored = list_behavior_events(id, std::string("Anna")).front();
  EXPECT_EQ(stored.behavior(), "Great participation");
  EXPECT_EQ(stored.points(), 2);
  // The stamp is the fixed clock in local time, with seconds and no zone.
  EXPECT_EQ(stored.date(), "2025-10-13T14:05:09");

  // The history: newest first, signed, dated in the page's format.
  find<QPushButton>("history:Ben")->click();
  QDialog* history = dialog("history_dialog");
  ASSERT_NE(history, nullptr);
  EXPECT_EQ(history->windowTitle(), QString::fromUtf8("Point history \u2014 Ben"));
  EXPECT_EQ(labels_named(history, "running_total"), QStringList{"Running total: 0 points"});
  // The -1 of 11 October stands before the +1 of 10 October, although it was saved after it.
  EXPECT_EQ(labels_named(history, "history_points"), (QStringList{"-1", "+1"}));
  QStringList all;
  for (auto* l : history->findChildren<QLabel*>()) all << l->text();
  // The stored "2025-10-11T09:00:00" is shown with the month's name and a twelve-hour time.
  EXPECT_TRUE(all.contains("11 Oct 2025, 09:00 AM")) << all.join("|").toStdString();
  button_in(history, "Close")->click();
  QTRY_VERIFY(dialog("history_dialog") == nullptr);

  find<QPushButton>("history:Cleo")->click();
  EXPECT_EQ(labels_named(dialog("history_dialog"), "running_total"), QStringList{"Running total: -2 points"});
  button_in(dialog("history_dialog"), "Close")->click();
  QTRY_VERIFY(dialog("history_dialog") == nullptr);
}

TEST_F(ClassroomPageTest, TakeAndReloadAttendance) {
  const std::string id = add_class("9.1A", {"Anna", "Ben"});
  open();
  ASSERT_EQ(page_->current_view(), "attendance");
  auto* entry = find<QLineEdit>("attendance_date");
  ASSERT_NE(entry, nullptr);
  // With nothing loaded yet, the date starts as the fixed clock's day.
  EXPECT_EQ(entry->text(), "2025-10-13");
  auto* ben = find<SegmentedChoice>("attendance:Ben");
  ASSERT_NE(ben, nullptr);
  EXPECT_EQ(ben->value(), "Present") << "a day never taken shows everyone present";
  ben->segment("Absent")->click();
  find<QPushButton>("attendance_save")->click();
  ASSERT_FALSE(prompts_.shown.empty());
  EXPECT_EQ(prompts_.shown.back(),
            std::make_pair(QStringLiteral("Saved"), QStringLiteral("Attendance saved for 2025-10-13.")));
  // Anna was not touched, yet she is stored as Present: saving writes a mark for the whole roster,
  // not just for the rows that were changed.
  EXPECT_EQ(get_attendance_day(id, "2025-10-13"),
            (std::map<std::string, std::string>{{"Anna", "Present"}, {"Ben", "Absent"}}));

  // Bad dates are refused and change nothing.
  for (const char* bad : {"2026-02-30", "2026-1-3", "13/10/2025", ""}) {
    // Cleared on each pass, so the count of one below belongs to this date alone.
    prompts_.shown.clear();
    // The cases differ: 2026-02-30 has the right shape but is no real day, 2026-1-3 lacks the
    // leading zeros, 13/10/2025 has another order and separator, and the last is empty.
    find<QLineEdit>("attendance_date")->setText(QString::fromLatin1(bad));
    find<QPushButton>("attendance_load")->click();
    ASSERT_EQ(prompts_.shown.size(), 1u) << bad;
    EXPECT_EQ(prompts_.shown[0], std::make_pair(QStringLiteral("Bad date"),
                                                QStringLiteral("Use the YYYY-MM-DD format, e.g. 2026-09-07.")));
    // attendance_date() is the day that was last loaded, not the text in the entry, so a refused
    // date leaves it alone.
    EXPECT_EQ(page_->attendance_date(), "2025-10-13");
  }

  // Load another day: nobody marked yet.
  find<QLineEdit>("attendance_date")->setText(QStringLiteral(" 2025-10-14 "));
  // The spaces around the typed date are trimmed before it is checked, so this one is accepted.
  find<QPushButton>("attendance_load")->click();
  EXPECT_EQ(page_->attendance_date(), "2025-10-14");
  // Ben was saved as Absent on the 13th. Seeing Present here shows that marks belong to their day
  // and do not carry over from the one shown before.
  EXPECT_EQ(find<SegmentedChoice>("attendance:Ben")->value(), "Present");
  find<SegmentedChoice>("attendance:Anna")->segment("Tardy")->click();
  // Typing a date without Load saves for the date shown before.
  find<QLineEdit>("attendance_date")->setText(QStringLiteral("2025-10-20"));
  find<QPushButton>("attendance_save")->click();
  EXPECT_EQ(prompts_.shown.back().second, QStringLiteral("Attendance saved for 2025-10-14."));
  EXPECT_TRUE(get_attendance_day(id, "2025-10-20").empty());
  EXPECT_EQ(get_attendance_day(id, "2025-10-14").at("Anna"), "Tardy");

  auto* record = find<QWidget>("attendance_record");
  ASSERT_NE(record, nullptr);
  // The tally covers both saved days: Anna was Present on the 13th and Tardy on the 14th, Ben
  // Absent and then Present. Present comes first whatever the order of the days, and a mark with
  // no days is left out.
  EXPECT_EQ(labels_named(record, "attendance_record_line"),
            (QStringList{QString::fromUtf8("Anna:  Present 1  \u00b7  Tardy 1"),
                         QString::fromUtf8("Ben:  Present 1  \u00b7  Absent 1")}));

  // Today brings the stored day back, whatever is typed.
  find<QPushButton>("attendance_today")->click();
  // The entry still held 2025-10-20, which was never loaded. Today takes the day from the clock
  // instead.
  EXPECT_EQ(page_->attendance_date(), "2025-10-13");
  EXPECT_EQ(find<SegmentedChoice>("attendance:Ben")->value(), "Absent");
  // The date survives a change of view and of page.
  find<QPushButton>("view_messages")->click();
  window_->show_page("home");
  window_->show_page("classroom");
  find<QPushButton>("view_attendance")->click();
  // The entry is looked up again after the view is reopened; its text comes from the date that the
  // page keeps.
  EXPECT_EQ(find<QLineEdit>("attendance_date")->text(), "2025-10-13");
}

TEST_F(ClassroomPageTest, AMessageThreadIsLoggedReadAndDeleted) {
  const std::string id = add_class("9.1A", {"Anna", "Ben"});
  open();
  find<QPushButton>("view_messages")->click();
  EXPECT_EQ(label_text("count:Anna"), "0 messages");
  find<QPushButton>("thread:Anna")->click();
  QDialog* thread = dialog("thread_dialog");
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(thread->windowTitle(), QString::fromUtf8("Messages \u2014 Anna"));
  QStringList texts;
  for (auto* l : thread->findChildren<QLabel*>()) texts << l->text();
  EXPECT_TRUE(texts.contains("No messages logged yet."));

  // An empty entry is refused.
  thread->findChild<QPlainTextEdit*>("message_text")->setPlainText("   ");
  // Text made of spaces alone counts as empty.
  button_in(thread, "Log entry")->click();
  ASSERT_EQ(prompts_.shown.size(), 1u);
  EXPECT_EQ(prompts_.shown[0],
            std::make_pair(QStringLiteral("Empty message"), QStringLiteral("Write something before logging it.")));
  // Called without a class or student, so a message filed under the wrong one would show up here
  // too.
  EXPECT_TRUE(list_messages().empty());

  // From the family without an author: headed "Family" on the tinted card.
  thread->findChild<SegmentedChoice*>("message_from")->segment("Family")->click();
  thread->findChild<QPlainTextEdit*>("message_text")->setPlainText("  Thanks for the update!  ");
  button_in(thread, "Log entry")->click();
  QTRY_COMPARE(thread->findChildren<QFrame*>("message_card").size(), 1);
  QFrame* card = thread->findChildren<QFrame*>("message_card").front();
  EXPECT_TRUE(card->property("from_family").toBool());
  EXPECT_EQ(labels_named(card, "message_head"), QStringList{"Family"});
  // The body is stored without the spaces typed around it.
  EXPECT_EQ(labels_named(card, "message_body"), QStringList{"Thanks for the update!"});
  QStringList card_texts;
  for (auto* l : card->findChildren<QLabel*>()) card_texts << l->text();
  // The fixed 14:05:09 appears without year or seconds, a shorter form than the one in the point
  // history.
  EXPECT_TRUE(card_texts.contains("13 Oct, 02:05 PM")) << card_texts.join("|").toStdString();
  // An emptied box means that a second click on the button would be refused instead of logging the
  // same text twice.
  EXPECT_TRUE(thread->findChild<QPlainTextEdit*>("message_text")->toPlainText().isEmpty());
  // The row behind the open dialog is updated too, and a count of one takes the singular.
  QTRY_COMPARE(label_text("count:Anna"), QStringLiteral("1 message"));

  // From me with an author, read below the first (oldest first).
  thread->findChild<SegmentedChoice*>("message_from")->segment("Me")->click();
  thread->findChild<QLineEdit*>("message_author")->setText(" Mr Li ");
  thread->findChild<QPlainTextEdit*>("message_text")->setPlainText("Meeting on Friday");
  button_in(thread, "Log entry")->click();
  QTRY_COMPARE(thread->findChildren<QFrame*>("message_card").size(), 2);
  QStringList heads;
  for (auto* l : thread->findChildren<QLabel*>("message_head")) heads << l->text();
  // Both messages carry the same stamp because the clock stands still, so this also shows that
  // messages with equal times keep the order in which they were logged.
  EXPECT_EQ(heads, (QStringList{"Family", "Mr Li"}));
  QTRY_COMPARE(label_text("count:Anna"), QStringLiteral("2 messages"));
  const auto stored = list_messages(id, std::string("Anna"));
  ASSERT_EQ(stored.size(), 2u);
  // The choices "Family" and "Me" are stored as "from_family" and "from_teacher".
  EXPECT_EQ(stored[0].direction(), "from_family");
  EXPECT_EQ(stored[1].direction(), "from_teacher");
  EXPECT_EQ(stored[1].author(), "Mr Li");

  // Delete the first at once; the row's count follows at the next drawing.
  thread->findChildren<QFrame*>("message_card").front()->findChild<QPushButton*>("message_delete")->click();
  // The front card is the older one, from the family, so Mr Li's message is the one that stays.
  QTRY_COMPARE(thread->findChildren<QFrame*>("message_card").size(), 1);
  EXPECT_EQ(list_messages(id, std::string("Anna")).size(), 1u);
  button_in(thread, "Close")->click();
  QTRY_VERIFY(dialog("thread_dialog") == nullptr);
  page_->render_current_view();
  EXPECT_EQ(label_text("count:Anna"), "1 message");
}

TEST_F(ClassroomPageTest, ADamagedRecordFileIsReportedOnceAndKept) {
  const std::string id = add_class("9.1A", {"Anna"});
  // The text breaks off after "points", so it cannot be parsed. It is written before open(), so
  // the page meets the damage on its first read.
  testing::spit(get_app_dir() / "behavior_events.json", "[{\"class_id\": \"" + id + "\", \"points\": ");
  open();
  find<QPushButton>("view_behavior")->click();
  // Comparing the whole list of titles also rules out any second message.
  ASSERT_EQ(prompts_.titles(), QStringList{"Damaged file set aside"});
  EXPECT_TRUE(prompts_.shown[0].second.contains("behavior_events.json.bad"));
  // The view still opens and carries on as if no events had been recorded.
  EXPECT_EQ(label_text("total:Anna"), "0 pts");
  EXPECT_TRUE(std::filesystem::exists(get_app_dir() / "behavior_events.json.bad"));
  // Leaving the view and coming back draws it again, which would repeat the message if the damage
  // were reported on each drawing.
  find<QPushButton>("view_attendance")->click();
  find<QPushButton>("view_behavior")->click();
  EXPECT_EQ(prompts_.shown.size(), 1u) << "told once";
}

}  // namespace
}  // namespace penrova::ui
