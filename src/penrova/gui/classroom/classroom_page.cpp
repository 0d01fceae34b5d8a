/*
 * Draws a page with a class menu, three view buttons and one scrolled area that shows behavior
 * points, attendance or family messages for the chosen class. Changing the class, the view or the
 * attendance date ends in render_current_view, which drops the old content widget and builds a new
 * one from the store. class_id_, current_view_ and attendance_date_ steer that redraw, while
 * attendance_choices_ and date_entry_ point into the content and are reset with it. Saves and
 * deletes go through write, whose false result makes the callers skip their refresh. on_show has
 * to run before a class can be chosen, since it fills the menu and the label-to-id map.
 */
#include "penrova/gui/classroom/classroom_page.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "penrova/classroom/behaviors.h"
#include "penrova/classroom/classroom_texts.h"
#include "penrova/foundation/clock.h"
#include "penrova/foundation/text.h"
#include "penrova/gui/design/card.h"
#include "penrova/gui/design/eliding_combo.h"
#include "penrova/gui/design/eliding_label.h"
#include "penrova/gui/design/form_parts.h"
#include "penrova/gui/design/icons.h"
#include "penrova/gui/design/page_parts.h"
#include "penrova/gui/design/page_title.h"
#include "penrova/gui/design/qt_convert.h"
#include "penrova/shell/app_services.h"
#include "penrova/storage/classroom_records.h"
#include "penrova/storage/stores.h"

namespace penrova::ui {

using namespace theme;
namespace cr = classroom;

namespace {

// The key does double duty: it is the value kept in current_view_ and the tail of the button's
// object name, which the style sheet selector relies on.
struct ViewButton {
  const char* key;
  const char* glyph;
  const char* label;
};
// The order here is the order of the buttons on screen. A view added here also needs its own
// branch in render_current_view, because a key without one is drawn as attendance.
constexpr ViewButton VIEWS[] = {
    {cr::VIEW_BEHAVIOR, icons::FLAG, "Behavior Points"},
    {cr::VIEW_ATTENDANCE, icons::CHECK, "Attendance"},
    {cr::VIEW_MESSAGES, icons::ANNOUNCEMENT, "Messages"},
};

// Zero is neutral, not good: 3 gives SUCCESS, -2 gives DANGER and 0 gives SLATE.
ColorPair sign_color(int total) { return total > 0 ? SUCCESS : total < 0 ? DANGER : SLATE; }

/// A card whose column holds the roster's rows: their SURFACE_2 fill reads
/// as rows on the card's surface (on the canvas it would not show).
QWidget* rows_card(ThemeManager& t, QWidget* parent, QVBoxLayout* into, const char* name) {
  auto* card = new Card(t, parent, "sm");
  card->setObjectName(QString::fromLatin1(name));
  auto* rows = new QVBoxLayout(card);
  t.bind(card, [&t, rows] {
    rows->setContentsMargins(t.px(SPACE_4), t.px(SPACE_4), t.px(SPACE_4), t.px(SPACE_4));
    rows->setSpacing(t.px(SPACE_3));
  });
  // The outer widget goes into the column, but the inner card is returned, so that callers can
  // parent rows to it and reach their column through its layout().
  into->addWidget(card->outer());
  return card;
}

// The width is in unscaled units. It is turned into pixels inside the binding, so the wrapping
// limit follows a change of scale.
QLabel* wrapped(ThemeManager& t, QWidget* parent, const QString& text, ColorPair color, FontSpec font, int width) {
  QLabel* label = make_label(t, parent, text, color, font);
  label->setWordWrap(true);
  t.bind(label, [&t, label, width] { label->setMaximumWidth(t.px(width)); });
  return label;
}

}  // namespace

// Builds only the lasting frame of the page: header, view buttons and scroll area. No view is
// drawn here; the first content comes from on_show.
ClassroomPage::ClassroomPage(QWidget* parent, PageContext& context)
    : Page(parent, context), prompts_(context.prompts_for(this)) {
  setObjectName(QStringLiteral("classroom_page"));
  ThemeManager& t = theme();
  attendance_date_ = clock::iso_local_date(clock::now());

  auto* outer = new QVBoxLayout(this);
  t.bind(this, [&t, outer] {
    outer->setContentsMargins(t.px(SPACE_PAGE), t.px(SPACE_5), t.px(SPACE_PAGE), t.px(SPACE_5));
    outer->setSpacing(t.px(SPACE_4));
  });

  auto* header = row_layout(t, this);
  header->addWidget(make_page_title(t, this, QStringLiteral("Classroom")));
  header->addStretch(1);
  // A long choice is cut with "…" and its whole text as a tooltip.
  class_menu_ = new ElidingComboBox(this);
  class_menu_->setObjectName(QStringLiteral("classroom_class_menu"));
  class_menu_->setAccessibleName(QStringLiteral("Class"));
  // Added before the signal is connected. Otherwise this first entry would set off the handler
  // below and a redraw while content_holder_ does not exist yet.
  class_menu_->addItem(QString::fromUtf8(cr::MENU_BEFORE_SHOW));
  t.style_menu(class_menu_);
  t.bind(class_menu_, [&t, this] { class_menu_->setFixedWidth(t.px(260)); });
  // Runs when the user picks a class. A label with no id, such as a placeholder entry, leaves
  // class_id_ empty, and the redraw then shows the hint to pick a class.
  connect(class_menu_, &QComboBox::currentTextChanged, this, [this](const QString& label) {
    selected_label_ = label;
    auto it = class_ids_.find(to_std(label));
    class_id_ = it == class_ids_.end() ? std::string() : it->second;
    render_current_view();
  });
  header->addWidget(class_menu_);
  outer->addLayout(header);

  auto* views = row_layout(t, this);
  for (const ViewButton& v : VIEWS) {
    auto* b = new QPushButton(icons::with_label(v.glyph, QString::fromUtf8(v.label)), this);
    b->setObjectName(QStringLiteral("view_") + QString::fromLatin1(v.key));
    b->setAccessibleName(QString::fromUtf8(v.label));
    b->setCursor(Qt::PointingHandCursor);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    views->addWidget(b);
    view_buttons_[v.key] = b;
    connect(b, &QPushButton::clicked, this, [this, key = std::string(v.key)] { set_current_view(key); });
  }
  views->addStretch(1);
  outer->addLayout(views);
  // Bound after the loop, when view_buttons_ already holds the buttons that the restyle walks
  // through.
  t.bind(this, [this] { restyle_view_buttons(); });

  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("classroom_scroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // At a large scale a roster row can be wider than the window: it scrolls, never clips.
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The holder stays for the life of the page; new_content swaps only the content widget inside
  // it.
  auto* holder = new QWidget(scroll);
  holder->setObjectName(QStringLiteral("classroom_holder"));
  content_holder_ = new QVBoxLayout(holder);
  content_holder_->setContentsMargins(0, 0, 0, 0);
  scroll->setWidget(holder);
  t.bind(holder, [&t, scroll, holder] {
    scroll->setStyleSheet(canvas_scroll_qss(t, QStringLiteral("classroom_scroll")));
    holder->setStyleSheet(QStringLiteral("QWidget#classroom_holder { background: %1; }").arg(t.hex(CANVAS)));
  });
  outer->addWidget(scroll, 1);
}

// The menu comes first because it settles class_id_, which the redraw reads. It does so with its
// signals blocked, so the redraw has to be asked for here.
void ClassroomPage::on_show() {
  rebuild_class_menu();
  render_current_view();
}

// Redraws even when the view is already the current one, so a second click on its button reads the
// store again and drops attendance choices that were not saved.
void ClassroomPage::set_current_view(const std::string& view) {
  current_view_ = view;
  render_current_view();
}

void ClassroomPage::open_attendance() { set_current_view(cr::VIEW_ATTENDANCE); }

// Refills the menu from the stored classes and grade levels and carries the previous choice over
// by its label. The id is looked up afresh, so class_id_ matches the new map.
void ClassroomPage::rebuild_class_menu() {
  const cr::ClassMenu menu = cr::class_menu(list_classes(), list_grade_levels());
  class_ids_ = menu.ids;
  const std::string chosen = cr::menu_selection(menu, to_std(selected_label_));
  {
    // clear() and addItem() change the current text, and each change would run the menu's handler,
    // overwriting selected_label_ and redrawing the page from a half-filled menu. The blocker ends
    // with this scope, so later picks by the user get through.
    const QSignalBlocker block(class_menu_);
    class_menu_->clear();
    for (const std::string& value : menu.values) class_menu_->addItem(qstr(value));
    // findText answers -1 for a label that is not in the menu; max turns that into 0, the first
    // entry.
    class_menu_->setCurrentIndex(std::max(0, class_menu_->findText(qstr(chosen))));
  }
  selected_label_ = qstr(chosen);
  // Repeats the lookup of the menu's handler, which did not run while the signals were blocked.
  auto it = class_ids_.find(chosen);
  class_id_ = it == class_ids_.end() ? std::string() : it->second;
}

// Runs on a change of theme or scale and at the start of each redraw, so the marked button follows
// current_view_. Only the current view has a fill and a border 1 unit wide; the others are
// transparent with a border of 0.
void ClassroomPage::restyle_view_buttons() {
  ThemeManager& t = theme();
  for (auto& [key, button] : view_buttons_) {
    const bool current = key == current_view_;
    button->setProperty("current_view", current);
    // As wide as 180 units where there is room, narrower (to its text) at a large scale.
    const ButtonRecipe r =
        current ? ButtonRecipe{SURFACE, SECONDARY_HOVER, INK, 30, 0, RADIUS_SM, font_button(), 1, BORDER}
                : ButtonRecipe{TRANSPARENT, TERTIARY_HOVER, SLATE, 30, 0, RADIUS_SM, font_button(), 0, BORDER};
    button->setStyleSheet(t.button_qss(r, QStringLiteral("QPushButton#") + button->objectName()));
    button->setFont(t.font(r.font));
    button->setFixedHeight(t.px(r.height));
    button->setMaximumWidth(t.px(180));
  }
}

// Swaps in an empty content widget and returns it without a layout; the caller adds one. On the
// first call there is no old content to discard.
QWidget* ClassroomPage::new_content() {
  if (content_) {
    // Out of the tree at once (a click inside it may be what redraws).
    discards_.discard(content_);
  }
  // The choices and the date entry belong to the content just discarded. Forgetting them here
  // keeps save_attendance and load_date from reaching widgets that are going away.
  attendance_choices_.clear();
  date_entry_ = nullptr;
  content_ = new QWidget(content_holder_->parentWidget());
  content_->setObjectName(QStringLiteral("classroom_content"));
  content_holder_->addWidget(content_);
  return content_;
}

// The one way to refresh the page: it rebuilds the whole view from the store and so loses whatever
// was typed or chosen but not saved. Code that changes stored records shown here must call it
// afterwards.
void ClassroomPage::render_current_view() {
  restyle_view_buttons();
  ThemeManager& t = theme();
  QWidget* content = new_content();
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  t.bind(content, [&t, column] { column->setSpacing(t.px(SPACE_3)); });

  std::vector<std::string> roster;
  if (!class_id_.empty()) {
    // A class that is still in the menu may no longer load. Its id is then cleared, so the page
    // falls back to the hint below and later redraws do not try it again until the menu sets an
    // id.
    try {
      roster = load_class(class_id_).students();
    } catch (const StoreError&) {
      class_id_.clear();
    }
  }
  if (class_id_.empty()) {
    column->addWidget(make_label(t, content, QString::fromUtf8(cr::PICK_A_CLASS), MUTED, font_body()));
  } else if (roster.empty()) {
    column->addWidget(make_label(t, content, QString::fromUtf8(cr::NO_STUDENTS), MUTED, font_body()));
  } else if (current_view_ == cr::VIEW_BEHAVIOR) {
    draw_behavior(content, column);
  } else if (current_view_ == cr::VIEW_MESSAGES) {
    draw_messages(content, column);
  } else {
    // Attendance is the fallback: any view other than behavior and messages ends up here.
    draw_attendance(content, column);
  }
  column->addStretch(1);
  // Comes last, after the views above have done their reading from the store.
  report_set_aside();
}

// ---------------------------------------------------------------- behaviour ---

void ClassroomPage::draw_behavior(QWidget* content, QVBoxLayout* column) {
  ThemeManager& t = theme();
  // The totals for the class are read once, not per row. A student with no entry in the map counts
  // as 0.
  const std::map<std::string, int> totals = behavior_totals(class_id_);
  QWidget* list = rows_card(t, content, column, "behavior_card");
  // The cast holds because rows_card gives its card a QVBoxLayout.
  auto* list_column = qobject_cast<QVBoxLayout*>(list->layout());
  for (const std::string& student : load_class(class_id_).students()) {
    auto it = totals.find(student);
    const int total = it == totals.end() ? 0 : it->second;
    QFrame* row = filled_frame(t, list, "behavior_row", SURFACE_2, RADIUS_MD);
    auto* line = new QHBoxLayout(row);
    t.bind(row, [&t, line] { line->setContentsMargins(t.px(SPACE_4), t.px(SPACE_3), t.px(SPACE_4), t.px(SPACE_3)); });
    line->addWidget(make_label(t, row, qstr(student), INK, font_body_bold()), 1);
    QLabel* total_label = make_label(t, row, qstr(cr::points_total_text(total)), sign_color(total), font_body_bold());
    total_label->setObjectName(qstr("total:" + student));
    // The name takes all spare width and the total has a fixed one, so totals and buttons line up
    // from row to row.
    t.bind(total_label, [&t, total_label] { total_label->setFixedWidth(t.px(70)); });
    line->addWidget(total_label);
    QPushButton* history = make_button(t, row, QStringLiteral("View history"), "", sized(btn_tertiary(26), 100));
    history->setObjectName(qstr("history:" + student));
    // The student is captured by value, since the loop variable is long gone when the click
    // arrives.
    connect(history, &QPushButton::clicked, this, [this, student] { open_history_dialog(student); });
    line->addWidget(history);
    QPushButton* award = make_button(t, row, icons::with_label(icons::ADD, QStringLiteral("Award points")), "",
                                     sized(btn_secondary(26), 130));
    award->setObjectName(qstr("award:" + student));
    connect(award, &QPushButton::clicked, this, [this, student] { open_award_dialog(student); });
    line->addWidget(award);
    list_column->addWidget(row);
  }
}

// Shows one button per preset; a click records a single event and closes the dialog, so there is
// no separate confirm step.
void ClassroomPage::open_award_dialog(const std::string& student) {
  ThemeManager& t = theme();
  QDialog* dialog = make_page_dialog(t, this, "award_dialog", qstr("Award points \u2014 " + student), 360, 420);
  auto* column = new QVBoxLayout(dialog);
  column->addWidget(make_label(t, dialog, qstr(student), INK, font_body_bold()));
  column->addWidget(make_label(t, dialog, QString::fromUtf8(cr::AWARD_HINT), MUTED, font_label()));
  // open() does not block, so the page could move to another class meanwhile. The copy keeps the
  // award with the class the dialog was opened for.
  const std::string class_id = class_id_;
  // Captures by reference, which is fine because it is called only before this method returns. The
  // click handler inside outlives the method and therefore copies what it needs.
  auto add_group = [&](const QString& heading, ColorPair ink, ColorPair fill, ColorPair hover, const auto& presets) {
    column->addWidget(make_label(t, dialog, heading, ink, font_subsection()));
    for (const BehaviorPreset& preset : presets) {
      const QString text = qstr(cr::preset_button_text(preset));
      QPushButton* b = make_button(t, dialog, text, "behavior_preset",
                                   ButtonRecipe{fill, hover, ink, CONTROL_SM, 0, RADIUS_SM, font_body(), 0, BORDER});
      // After the recipe's own restyle (bound first), so it survives every change of mode or scale.
      t.bind(b, [&t, b] {
        b->setStyleSheet(
            b->styleSheet() +
            QStringLiteral("QPushButton#behavior_preset { text-align: left; padding-left: %1px; }").arg(t.px(SPACE_4)));
      });
      connect(b, &QPushButton::clicked, dialog, [this, dialog, class_id, student, preset] {
        // The event is stamped with the time of the click, not the time the dialog was opened.
        BehaviorEvent event(class_id, student, preset.label, preset.points, clock::iso_now());
        const bool saved = write([&] { save_behavior_event(event); });
        // The dialog closes whether or not the save worked. The page is redrawn only after a
        // successful one, since a failed save changes no total.
        dialog->close();
        if (saved) render_current_view();
      });
      column->addWidget(b);
    }
  };
  add_group(QStringLiteral("Positive"), SUCCESS, SUCCESS_TINT, SUCCESS_BORDER, POSITIVE_BEHAVIORS);
  add_group(QStringLiteral("Needs improvement"), DANGER, DANGER_TINT, DANGER_BORDER, NEGATIVE_BEHAVIORS);
  column->addStretch(1);
  QPushButton* cancel = make_button(t, dialog, QStringLiteral("Cancel"), "award_cancel", btn_secondary(CONTROL_SM));
  connect(cancel, &QPushButton::clicked, dialog, &QDialog::close);
  column->addWidget(cancel);
  dialog->open();
}

void ClassroomPage::open_history_dialog(const std::string& student) {
  ThemeManager& t = theme();
  QDialog* dialog = make_page_dialog(t, this, "history_dialog", qstr("Point history \u2014 " + student), 420, 480);
  auto* column = new QVBoxLayout(dialog);
  column->addWidget(make_label(t, dialog, qstr(student), INK, font_section()));
  const std::vector<BehaviorEvent> events = list_behavior_events(class_id_, student);
  // Summed from the same events that are listed below, so the figure agrees with the rows. Events
  // of 2, 1 and -3 give 0, shown in the neutral color.
  int total = 0;
  for (const BehaviorEvent& e : events) total += e.points();
  QLabel* running = make_label(t, dialog, qstr(cr::running_total_text(total)), sign_color(total), font_body());
  running->setObjectName(QStringLiteral("running_total"));
  column->addWidget(running);
  QWidget* body = nullptr;
  // clear_scroll returns the layout for the rows and hands back through body the widget they must
  // be parented to.
  QVBoxLayout* list = clear_scroll(dialog, column, QStringLiteral("dialog_scroll"), &body);
  if (events.empty()) list->addWidget(make_label(t, body, QString::fromUtf8(cr::NO_POINTS_YET), MUTED, font_body()));
  for (const BehaviorEvent& e : events) {
    QFrame* row = filled_frame(t, body, "history_row", SURFACE_2, RADIUS_SM);
    auto* rows = new QVBoxLayout(row);
    auto* top = new QHBoxLayout();
    top->addWidget(make_label(t, row, qstr(e.behavior()), INK, font_body()), 1);
    QLabel* points = make_label(t, row, qstr(cr::signed_points(e.points())), sign_color(e.points()), font_mono_bold());
    points->setObjectName(QStringLiteral("history_points"));
    top->addWidget(points);
    rows->addLayout(top);
    rows->addWidget(make_label(t, row, qstr(cr::event_date_text(e.date())), MUTED, font_label()));
    list->addWidget(row);
  }
  list->addStretch(1);
  QPushButton* close = make_button(t, dialog, QStringLiteral("Close"), "history_close", btn_secondary(CONTROL_SM));
  connect(close, &QPushButton::clicked, dialog, &QDialog::close);
  column->addWidget(close);
  // Called after the events are read and before open(), so that notices come ahead of the dialog.
  report_set_aside();
  dialog->open();
}

// --------------------------------------------------------------- attendance ---

void ClassroomPage::draw_attendance(QWidget* content, QVBoxLayout* column) {
  ThemeManager& t = theme();
  auto* date_row = row_layout(t, content);
  date_row->addWidget(make_label(t, content, QStringLiteral("Date:"), SLATE, font_body()));
  // Shows the date whose statuses are drawn. Typing here changes nothing until Load is clicked;
  // attendance_date_ keeps the old value.
  date_entry_ = make_entry(t, content, "attendance_date", QStringLiteral("Attendance date"), QString(), 110);
  date_entry_->setText(qstr(attendance_date_));
  date_row->addWidget(date_entry_);
  QPushButton* today =
      make_button(t, content, QStringLiteral("Today"), "attendance_today", sized(btn_secondary(26), 70));
  connect(today, &QPushButton::clicked, this, [this] {
    attendance_date_ = clock::iso_local_date(clock::now());
    render_current_view();
  });
  date_row->addWidget(today);
  QPushButton* load = make_button(t, content, QStringLiteral("Load"), "attendance_load", sized(btn_secondary(26), 70));
  connect(load, &QPushButton::clicked, this, [this] { load_date(); });
  date_row->addWidget(load);
  date_row->addStretch(1);
  column->addLayout(date_row);

  const std::vector<std::string> roster = load_class(class_id_).students();
  const std::map<std::string, std::string> stored = get_attendance_day(class_id_, attendance_date_);
  auto* card = new Card(t, content, "sm");
  card->setObjectName(QStringLiteral("attendance_card"));
  auto* rows = new QVBoxLayout(card);
  t.bind(card, [&t, rows] {
    rows->setContentsMargins(t.px(SPACE_CARD), t.px(SPACE_4), t.px(SPACE_CARD), t.px(SPACE_4));
    rows->setSpacing(t.px(SPACE_3));
  });
  QStringList statuses;
  // The status texts serve both as the labels of the segments and as the values that are saved, so
  // changing one changes what is stored.
  for (const std::string& s : ATTENDANCE_STATUSES) statuses << qstr(s);
  for (const std::string& student : roster) {
    auto* line = new QHBoxLayout();
    auto* name = new ElidingLabel(qstr(student), card);
    t.style_label(name, INK, font_body());
    t.bind(name, [&t, name] {
      name->setMinimumWidth(t.px(90));
      name->setMaximumWidth(t.px(220));
      name->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    });
    line->addWidget(name);
    auto* choice = new SegmentedChoice(t, card, statuses, qstr("Attendance of " + student));
    choice->setObjectName(qstr("attendance:" + student));
    auto it = stored.find(student);
    // A student with nothing stored for this date starts as present. Saving writes the choices of
    // the whole roster, so with 20 students and one changed to another status, the other 19 are
    // stored as shown, not left blank.
    choice->set_value(qstr(it == stored.end() ? std::string(STATUS_PRESENT) : it->second));
    attendance_choices_[student] = choice;
    line->addWidget(choice);
    line->addStretch(1);
    rows->addLayout(line);
  }
  column->addWidget(card->outer());
  // The rows outside the card line up with the card's own edge, not its shadow's.
  const int inset = card->margin();
  t.bind(card, [&t, date_row, inset] { date_row->setContentsMargins(t.px(inset), 0, t.px(inset), 0); });

  QPushButton* save = make_button(t, content, icons::with_label(icons::SAVE, QStringLiteral("Save Attendance")),
                                  "attendance_save", btn_primary());
  connect(save, &QPushButton::clicked, this, [this] { save_attendance(); });
  auto* save_row = row_layout(t, content);
  save_row->addWidget(save);
  save_row->addStretch(1);
  t.bind(save, [&t, save_row, inset] { save_row->setContentsMargins(t.px(inset), 0, t.px(inset), 0); });
  column->addLayout(save_row);

  const auto summary = attendance_summary(class_id_);
  // With no attendance on record the heading and its card are left out altogether.
  if (summary.empty()) return;
  QLabel* heading = make_label(t, content, QStringLiteral("Attendance record"), INK, font_section());
  t.bind(heading, [&t, heading, inset] { heading->setContentsMargins(t.px(inset), t.px(SPACE_3), 0, 0); });
  column->addWidget(heading);
  QVBoxLayout* record = inset_card(t, content, "attendance_record", column);
  // Walks the roster, not the summary. The lines keep the roster's order, and a student who has a
  // summary but is no longer in the class is not listed.
  for (const std::string& student : roster) {
    auto it = summary.find(student);
    if (it == summary.end()) continue;
    QLabel* line =
        make_label(t, record->parentWidget(), qstr(cr::attendance_record_line(student, it->second)), INK, font_body());
    line->setObjectName(QStringLiteral("attendance_record_line"));
    record->addWidget(line);
  }
}

// Moves the page to the typed date. Text that is not an ISO date brings a warning and leaves
// attendance_date_ and the choices on screen as they were.
void ClassroomPage::load_date() {
  // Spaces around the date are dropped, so " 2024-05-01 " loads as "2024-05-01". Without a date
  // entry the text is empty.
  const std::string typed = text::trim(date_entry_ ? to_std(date_entry_->text()) : std::string());
  if (!clock::is_iso_date(typed)) {
    prompts_.warning(QString::fromUtf8(cr::BAD_DATE_TITLE), QString::fromUtf8(cr::BAD_DATE_TEXT));
    return;
  }
  attendance_date_ = typed;
  render_current_view();
}

// Saves under the date that was drawn, not the text in the entry. If May 1 is shown and May 2 has
// been typed but not loaded, the choices go to May 1.
void ClassroomPage::save_attendance() {
  std::map<std::string, std::string> statuses;
  for (const auto& [student, choice] : attendance_choices_) statuses[student] = to_std(choice->value());
  const std::string date = attendance_date_;
  // A failed save returns before the redraw, so the choices stay on screen for another try.
  if (!write([&] { save_attendance_day(class_id_, date, statuses); })) return;
  prompts_.info(QStringLiteral("Saved"), qstr(cr::attendance_saved_text(date)));
  // Redrawn so that the attendance record below takes in the day just saved.
  render_current_view();
}

// ----------------------------------------------------------------- messages ---

void ClassroomPage::draw_messages(QWidget* content, QVBoxLayout* column) {
  ThemeManager& t = theme();
  column->addWidget(wrapped(t, content, QString::fromUtf8(cr::MESSAGES_NOTE), MUTED, font_label(), 560));
  // The counts are read once and looked up by the pair of class id and student, so the same name
  // in two classes is kept apart. A missing pair counts as 0.
  const auto counts = message_counts();
  QWidget* list = rows_card(t, content, column, "messages_card");
  auto* list_column = qobject_cast<QVBoxLayout*>(list->layout());
  for (const std::string& student : load_class(class_id_).students()) {
    auto it = counts.find({class_id_, student});
    const int n = it == counts.end() ? 0 : it->second;
    QFrame* row = filled_frame(t, list, "message_row", SURFACE_2, RADIUS_MD);
    auto* line = new QHBoxLayout(row);
    t.bind(row, [&t, line] { line->setContentsMargins(t.px(SPACE_4), t.px(SPACE_3), t.px(SPACE_4), t.px(SPACE_3)); });
    line->addWidget(make_label(t, row, qstr(student), INK, font_body_bold()));
    QLabel* count = make_label(t, row, qstr(cr::message_count_text(n)), SLATE, font_label());
    count->setObjectName(qstr("count:" + student));
    line->addWidget(count);
    line->addStretch(1);
    QPushButton* open = make_button(t, row, QStringLiteral("Open thread"), "", sized(btn_secondary(26), 110));
    open->setObjectName(qstr("thread:" + student));
    connect(open, &QPushButton::clicked, this, [this, student] { open_thread_dialog(student); });
    line->addWidget(open);
    list_column->addWidget(row);
  }
}

// The upper part lists the thread and the lower part logs a new entry. The dialog stays open after
// logging, so several entries can be added in a row.
void ClassroomPage::open_thread_dialog(const std::string& student) {
  ThemeManager& t = theme();
  QDialog* dialog = make_page_dialog(t, this, "thread_dialog", qstr("Messages \u2014 " + student), 440, 560);
  auto* column = new QVBoxLayout(dialog);
  column->addWidget(make_label(t, dialog, qstr(student), INK, font_section()));
  QWidget* body = nullptr;
  QVBoxLayout* list = clear_scroll(dialog, column, QStringLiteral("dialog_scroll"), &body);
  auto* holder = new QWidget(body);
  holder->setObjectName(QStringLiteral("thread_holder"));
  list->addWidget(holder);
  list->addStretch(1);
  // fill_thread takes its column from the holder's layout and uses it without a null check, so the
  // layout has to be in place before that call.
  new QVBoxLayout(holder);
  fill_thread(holder, student);

  column->addWidget(make_label(t, dialog, QStringLiteral("Log a new entry"), INK, font_body_bold()));
  auto* from_row = row_layout(t, dialog);
  from_row->addWidget(make_label(t, dialog, QStringLiteral("From:"), SLATE, font_label()));
  auto* from = new SegmentedChoice(t, dialog, {QStringLiteral("Me"), QStringLiteral("Family")}, QStringLiteral("From"));
  from->setObjectName(QStringLiteral("message_from"));
  from_row->addWidget(from);
  from_row->addStretch(1);
  column->addLayout(from_row);
  QLineEdit* author = make_entry(t, dialog, "message_author", QStringLiteral("Author name"),
                                 QStringLiteral("Author name (optional)"), 380);
  column->addWidget(author);
  auto* box = new QPlainTextEdit(dialog);
  box->setObjectName(QStringLiteral("message_text"));
  box->setAccessibleName(QStringLiteral("Message"));
  t.style_textbox(box);
  t.bind(box, [&t, box] { box->setFixedSize(t.px(380), t.px(70)); });
  column->addWidget(box);
  auto* buttons = row_layout(t, dialog);
  QPushButton* log = make_button(t, dialog, QStringLiteral("Log entry"), "message_log", btn_primary(CONTROL_SM));
  QPushButton* close = make_button(t, dialog, QStringLiteral("Close"), "thread_close", btn_secondary(CONTROL_SM));
  buttons->addWidget(log);
  buttons->addStretch(1);
  buttons->addWidget(close);
  column->addLayout(buttons);
  connect(close, &QPushButton::clicked, dialog, &QDialog::close);
  // Copied for the handler, so a new entry is stored under the class that was chosen when the
  // dialog opened.
  const std::string class_id = class_id_;
  connect(log, &QPushButton::clicked, dialog, [this, holder, student, class_id, from, author, box] {
    const std::string text = text::trim(to_std(box->toPlainText()));
    // A message of nothing but white space counts as empty: it brings a warning, and nothing is
    // saved or cleared.
    if (text.empty()) {
      prompts_.warning(QString::fromUtf8(cr::EMPTY_MESSAGE_TITLE), QString::fromUtf8(cr::EMPTY_MESSAGE_TEXT));
      return;
    }
    // The text compared must match the option given to the choice above. Any value other than
    // "Family" is logged as coming from the teacher.
    const std::string direction = from->value() == QStringLiteral("Family") ? FROM_FAMILY : FROM_TEACHER;
    FamilyMessage message(class_id, student, text::trim(to_std(author->text())), direction, text, clock::iso_now());
    // On failure the handler stops before clearing the box, so the typed message is not lost.
    if (!write([&] { save_message(message); })) return;
    // Only the message is cleared; the author and the From choice stay for the next entry.
    box->clear();
    fill_thread(holder, student);
    // Brings the message count in the page's row up to date.
    render_current_view();
  });
  dialog->open();
}

// Refills the holder in place, for the first showing and again after an entry is logged or
// deleted. The holder itself is kept, which lets the handlers go on using the same pointer.
void ClassroomPage::fill_thread(QWidget* holder, const std::string& student) {
  ThemeManager& t = theme();
  auto* column = qobject_cast<QVBoxLayout*>(holder->layout());
  // The click on a row's delete button leads back here, so the rows being cleared can include the
  // button whose handler is still running. That is why they go through discards_.
  discards_.clear_layout(column);
  column->setContentsMargins(0, 0, 0, 0);
  const std::vector<FamilyMessage> thread = list_messages(class_id_, student);
  if (thread.empty()) {
    column->addWidget(make_label(t, holder, QString::fromUtf8(cr::NO_MESSAGES_YET), MUTED, font_body()));
  }
  for (const FamilyMessage& m : thread) {
    QFrame* card = filled_frame(t, holder, "message_card", m.from_family() ? PRIMARY_TINT : SURFACE_2, RADIUS_MD);
    card->setProperty("from_family", m.from_family());
    auto* rows = new QVBoxLayout(card);
    auto* head = new QHBoxLayout();
    QLabel* who = make_label(t, card, qstr(cr::message_head(m)), INK, font_eyebrow());
    who->setObjectName(QStringLiteral("message_head"));
    head->addWidget(who, 1);
    head->addWidget(make_label(t, card, qstr(cr::message_date_text(m.date())), MUTED, font_label()));
    rows->addLayout(head);
    QLabel* text = wrapped(t, card, qstr(m.text()), INK, font_body(), 360);
    text->setObjectName(QStringLiteral("message_body"));
    rows->addWidget(text);
    QPushButton* remove =
        make_button(t, card, icons::with_label(icons::DELETE, QStringLiteral("delete")), "message_delete",
                    ButtonRecipe{TRANSPARENT, DANGER_TINT, DANGER, 18, 60, 4, font_label(), 0, BORDER});
    // A copy, because m refers into a local list that ends with this method, well before any
    // click.
    const std::string id = m.id();
    // With the holder as context, Qt drops the connection when the holder is destroyed, so the
    // handler cannot run with a dead one.
    connect(remove, &QPushButton::clicked, holder, [this, holder, student, id] {
      // The thread is read again only after a successful delete; otherwise the message stays
      // listed.
      if (write([&] { delete_message(id); })) fill_thread(holder, student);
    });
    rows->addWidget(remove, 0, Qt::AlignLeft);
    column->addWidget(card);
  }
  report_set_aside();
}

// ------------------------------------------------------------------- shared ---

bool ClassroomPage::write(const std::function<void()>& save) {
  return save_or_tell(prompts_, save, [this] { report_set_aside(); });
}

// Shared by the redraw, the history dialog, the thread and write, so that they all report through
// the page's own prompts.
void ClassroomPage::report_set_aside() { show_set_aside_notices(prompts_); }

}  // namespace penrova::ui
