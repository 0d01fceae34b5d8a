/*
 * Runs the lists of grade levels and classes, and the steps that create, rename, delete and import
 * their records. Three views share one stack; opening a level stores its id in level_id_, which
 * the class list, new classes and workbook imports then use. Lists are read on the job runner and
 * filled in when the answer arrives, with a serial number discarding answers that a newer request
 * has overtaken. Single records are loaded and saved directly in the click handlers, while
 * deleting a level and importing a workbook run as jobs. After a successful change the list is
 * read again from storage rather than patched.
 */
#include "penrova/gui/gradebook/classes_page.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "penrova/foundation/platform.h"
#include "penrova/foundation/text.h"
#include "penrova/gradebook/actions.h"
#include "penrova/gradebook/cards.h"
#include "penrova/gradebook/page_texts.h"
#include "penrova/gradebook/roster_import.h"
#include "penrova/gui/design/form_parts.h"
#include "penrova/gui/design/icons.h"
#include "penrova/gui/design/job_poller.h"
#include "penrova/gui/design/message_dialog.h"
#include "penrova/gui/design/page_title.h"
#include "penrova/gui/design/qt_convert.h"
#include "penrova/gui/design/theme.h"
#include "penrova/gui/gradebook/gradebook_model.h"
#include "penrova/shell/app_services.h"
#include "penrova/storage/stores.h"

namespace penrova::ui {

using namespace theme;
namespace gb = gradebook;

namespace {

constexpr const char* EXCEL_FILTER = "Excel files (*.xlsx *.xlsm)";

// Two spaces separate the icon from its label; both are decoded as UTF-8.
QString glyph_text(const char* glyph, const char* label) {
  return QString::fromUtf8(glyph) + QStringLiteral("  ") + QString::fromUtf8(label);
}

/// A card's glyph button (edit or delete) with the icon font at 16.
QPushButton* glyph_button(ThemeManager& t, QWidget* parent, const char* glyph, const QString& accessible,
                          const QString& name, bool danger) {
  ButtonRecipe recipe = btn_icon(CONTROL_SM);
  recipe.font = FontSpec{Face::icon, 16, false};
  // A destructive button differs in its text and hover colours alone; size and font stay those of
  // the plain one.
  if (danger) {
    recipe.text = DANGER;
    recipe.hover = DANGER_TINT;
  }
  auto* button = new QPushButton(QString::fromUtf8(glyph), parent);
  button->setObjectName(name);
  // The visible text is just an icon glyph, so the accessible name and the tooltip carry the
  // meaning.
  button->setAccessibleName(accessible);
  button->setToolTip(accessible);
  t.style_button(button, recipe);
  return button;
}

}  // namespace

ClassesPage::ClassesPage(QWidget* parent, PageContext& context)
    : Page(parent, context),
      prompts_(context.prompts_for(this)),
      wait_(this, "gradebook_wait", QStringLiteral("Gradebook")),
      index_(context.services.history_index()) {
  setObjectName(QStringLiteral("classes_page"));
  poller_ = new JobPoller(this, 10);
  // Dialogs are reached through these callables instead of being called directly, so they can be
  // exchanged without touching the steps that use them. A cancelled text prompt gives no value,
  // while a cancelled file dialog gives an empty path.
  ask_text_ = [this](const QString& title, const QString& text) { return penrova::ui::ask_text(this, title, text); };
  choose_open_ = [this](const QString& title, const QString& filter) {
    return QFileDialog::getOpenFileName(this, title, QString(), filter);
  };
  // Uses a dialog object because the default suffix cannot be set through the static helper:
  // "report" typed without an ending comes back as "report.docx". Cancelling returns an empty
  // string, as the open dialog does.
  choose_save_ = [this](const QString& title, const QString& proposed, const QString& filter) {
    QFileDialog dialog(this, title, proposed, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("docx"));
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().front()
                                                                                   : QString();
  };
  open_folder_ = [](const std::filesystem::path& folder) { return platform::open_folder(folder); };
  build();
}

ClassesPage::~ClassesPage() = default;

// Closes the wait box; jobs already submitted are not cancelled here.
void ClassesPage::shutdown() { wait_.end(); }

// One reason is enough: with no job being watched and no refresh running, a single pending score
// save still makes the page busy.
bool ClassesPage::busy() const { return poller_->watching() > 0 || refreshing_ || pending_score_saves_ > 0; }

int ClassesPage::current_view() const { return views_->currentIndex(); }

// ------------------------------------------------------------------ frame ---

void ClassesPage::build() {
  auto* column = new QVBoxLayout(this);
  theme().bind(this, [this, column] {
    ThemeManager& t = theme();
    column->setContentsMargins(t.px(SPACE_PAGE), t.px(SPACE_5), t.px(SPACE_PAGE), t.px(SPACE_5));
  });
  views_ = new QStackedWidget(this);
  views_->setObjectName(QStringLiteral("gradebook_views"));
  // The order of these calls fixes the indices: 0 for levels, 1 for classes, 2 for the gradebook.
  // show_levels() and open_level() switch by those numbers, so a new view belongs at the end.
  views_->addWidget(build_levels_view());
  views_->addWidget(build_classes_view());
  views_->addWidget(build_gradebook_view());
  column->addWidget(views_);
}

QPushButton* ClassesPage::quick_launch(QWidget* parent, const char* name) {
  QPushButton* button =
      make_button(theme(), parent, glyph_text(icons::CAMERA, "Penrova"), name, sized(btn_secondary(), 130));
  connect(button, &QPushButton::clicked, this, [this] { context().navigation.show("camera"); });
  return button;
}

// The widgets arrive as children of the view and move into the row as the layout takes them. The
// title gets the stretch, which pushes the right-hand group to the edge.
QWidget* ClassesPage::header_row(QWidget* parent, const std::vector<QWidget*>& left, QLabel* title,
                                 const std::vector<QWidget*>& right) {
  auto* row = new QWidget(parent);
  auto* layout = row_layout(theme(), row);
  row->setLayout(layout);
  for (QWidget* w : left) layout->addWidget(w);
  // A long title gives way before the buttons do.
  title->setMinimumWidth(0);
  // Ignored makes the layout disregard the width the text asks for; together with the zero minimum
  // it lets the title shrink below its full length.
  title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  layout->addWidget(title, 1);
  for (QWidget* w : right) layout->addWidget(w);
  return row;
}

namespace {

/// A scroller whose column holds the cards; returns the column.
QVBoxLayout* card_list(ThemeManager& t, QWidget* parent, QVBoxLayout* into, const char* name) {
  // The returned column sits on the scroller's inner widget, which fill_cards() later finds
  // through parentWidget() and uses as the parent of the cards.
  QScrollArea* scroll = transparent_scroll(parent, QString::fromLatin1(name), Qt::ScrollBarAlwaysOff);
  auto* cards = new QVBoxLayout(scroll->widget());
  t.bind(scroll, [&t, cards] {
    cards->setContentsMargins(0, 0, t.px(SPACE_3), 0);
    cards->setSpacing(t.px(SPACE_3));
  });
  cards->addStretch(1);
  into->addWidget(scroll, 1);
  return cards;
}

}  // namespace

QWidget* ClassesPage::build_levels_view() {
  ThemeManager& t = theme();
  auto* view = new QWidget(this);
  view->setObjectName(QStringLiteral("gradebook_levels_view"));
  auto* column = new QVBoxLayout(view);
  column->setContentsMargins(0, 0, 0, 0);
  t.bind(view, [&t, column] { column->setSpacing(t.px(SPACE_4)); });
  QPushButton* add = make_button(t, view, QStringLiteral("+  New Grade Level"), "gradebook_new_level", btn_primary());
  connect(add, &QPushButton::clicked, this, &ClassesPage::new_level);
  column->addWidget(header_row(view, {}, make_page_title(t, view, QStringLiteral("Gradebook \u2014 Grade Levels")),
                               {add, quick_launch(view, "gradebook_levels_quick_launch")}));
  column->addWidget(
      make_label(t, view, QStringLiteral("Pick the grade level you teach, then add classes inside it."), SLATE));
  // No cards yet: show_levels() requests them when the view is opened.
  level_cards_ = card_list(t, view, column, "gradebook_levels");
  return view;
}

QWidget* ClassesPage::build_classes_view() {
  ThemeManager& t = theme();
  auto* view = new QWidget(this);
  view->setObjectName(QStringLiteral("gradebook_classes_view"));
  auto* column = new QVBoxLayout(view);
  column->setContentsMargins(0, 0, 0, 0);
  t.bind(view, [&t, column] { column->setSpacing(t.px(SPACE_4)); });
  QPushButton* back = make_button(t, view, QStringLiteral("\u2190  Grade Levels"), "gradebook_back_to_levels",
                                  sized(btn_tertiary(), 130));
  connect(back, &QPushButton::clicked, this, &ClassesPage::show_levels);
  QPushButton* add = make_button(t, view, QStringLiteral("+  New Class"), "gradebook_new_class", btn_primary());
  connect(add, &QPushButton::clicked, this, &ClassesPage::new_class);
  QPushButton* upload =
      make_button(t, view, glyph_text(icons::EXCEL, "Upload Excel"), "gradebook_upload_excel", btn_secondary());
  connect(upload, &QPushButton::clicked, this, &ClassesPage::upload_workbook);
  // The title stays empty until open_level() puts in the name of the level; rename_level() updates
  // it.
  class_list_title_ = make_page_title(t, view, QString());
  class_list_title_->setObjectName(QStringLiteral("gradebook_class_list_title"));
  column->addWidget(
      header_row(view, {back}, class_list_title_, {add, upload, quick_launch(view, "gradebook_classes_quick_launch")}));
  // The button's label comes from the same helper and arguments as the button itself, so the
  // sentence shows the same icon and words.
  QLabel* explain = make_label(t, view,
                               QStringLiteral("\"") + glyph_text(icons::EXCEL, "Upload Excel") +
                                   QStringLiteral("\" reads a whole grade level's classes from one workbook \u2014 "
                                                  "each tab that looks like a single class's roster becomes its own "
                                                  "class here, named after that tab."),
                               SLATE);
  explain->setWordWrap(true);
  explain->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Wrapped text would otherwise run the full width of a wide window; the limit is scaled like the
  // other sizes.
  t.bind(explain, [&t, explain] { explain->setMaximumWidth(t.px(900)); });
  column->addWidget(explain);
  class_cards_ = card_list(t, view, column, "gradebook_classes");
  return view;
}

QFrame* ClassesPage::record_card(QWidget* parent, const QString& name, const QString& count, const char* kind,
                                 const std::string& id, std::function<void()> open, std::function<void()> edit,
                                 std::function<void()> remove) {
  ThemeManager& t = theme();
  auto* card = new QFrame(parent);
  // With kind "class" and id "a1" the name is "gradebook_class_card_a1". Both values go into one
  // arg() call, so a percent sign inside an id is not taken for a placeholder. The buttons inside
  // carry no id and share their names across cards.
  card->setObjectName(QStringLiteral("gradebook_%1_card_%2").arg(QString::fromLatin1(kind), qstr(id)));
  t.style_frame(card, level_1(RADIUS_MD));
  card->setCursor(Qt::PointingHandCursor);
  auto* row = new QHBoxLayout(card);
  t.bind(card, [&t, row] {
    row->setContentsMargins(t.px(SPACE_5), t.px(SPACE_4), t.px(SPACE_4), t.px(SPACE_4));
    row->setSpacing(t.px(SPACE_3));
  });
  auto* text = new QVBoxLayout();
  text->setSpacing(0);
  // The name is the card's button: the keyboard reaches it and a screen reader reads it with its count.
  auto* title = new QPushButton(QString(name).replace('&', QStringLiteral("&&")), card);
  title->setObjectName(QStringLiteral("gradebook_%1_open").arg(QString::fromLatin1(kind)));
  // Uses the plain name. The doubled ampersand is for the button text alone, where a single one
  // would mark a shortcut key: "R&D" is set as "R&&D" and shown as "R&D".
  title->setAccessibleName(name + QStringLiteral(", ") + count);
  title->setFlat(true);
  title->setCursor(Qt::PointingHandCursor);
  title->setStyleSheet(
      QStringLiteral("QPushButton { text-align: left; border: none; padding: 0; background: "
                     "transparent; }"));
  // The colour is written into the style sheet as text, so the sheet has to be composed again
  // inside the callback to follow the theme.
  t.bind(title, [&t, title] {
    title->setFont(t.font(font_section()));
    QPalette p = title->palette();
    p.setColor(QPalette::ButtonText, t.color(INK));
    title->setPalette(p);
    title->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; padding: 0; background: "
                                        "transparent; color: %1; }")
                             .arg(t.hex(INK)));
  });
  connect(title, &QPushButton::clicked, this, open);
  QLabel* count_label = make_label(t, card, count, SLATE, font_caption());
  count_label->setObjectName(QStringLiteral("gradebook_%1_count").arg(QString::fromLatin1(kind)));
  text->addWidget(title);
  text->addWidget(count_label);
  row->addLayout(text, 1);
  QPushButton* edit_button = glyph_button(t, card, icons::EDIT, QStringLiteral("Rename ") + name,
                                          QStringLiteral("gradebook_%1_rename").arg(QString::fromLatin1(kind)), false);
  QPushButton* delete_button = glyph_button(t, card, icons::DELETE, QStringLiteral("Delete ") + name,
                                            QStringLiteral("gradebook_%1_delete").arg(QString::fromLatin1(kind)), true);
  connect(edit_button, &QPushButton::clicked, this, edit);
  connect(delete_button, &QPushButton::clicked, this, remove);
  row->addWidget(edit_button);
  row->addWidget(delete_button);
  // A click anywhere on the card (outside its buttons) opens it as the name does.
  card->installEventFilter(this);
  count_label->installEventFilter(this);
  // Both widgets remember the title button in a property, which eventFilter() reads to know what
  // to press. The button is a child of the card, as the label is, so the pointer is valid for as
  // long as the card is in use.
  card->setProperty("opens_with", QVariant::fromValue(static_cast<QObject*>(title)));
  count_label->setProperty("opens_with", QVariant::fromValue(static_cast<QObject*>(title)));
  return card;
}

// Serves the table, its viewport and the cards through one filter. Returning true swallows the
// event; what is not handled goes on to the base class. The table is dereferenced at the first
// test, so it must exist before an object watched by this filter receives events.
bool ClassesPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == table_->viewport() && event->type() == QEvent::Wheel) {
    // While a score is being typed the wheel leaves the grid where it is, so
    // the cell being typed in stays under the teacher's eyes.
    QWidget* focus = QApplication::focusWidget();
    if (focus && focus->objectName() == QStringLiteral("gradebook_score_editor") && table_->isAncestorOf(focus))
      return true;
  }
  // The columns are fitted on the next turn of the event loop, once the table has finished
  // handling the resize. The event itself passes on.
  if (watched == table_ && event->type() == QEvent::Resize) QTimer::singleShot(0, this, [this] { fit_columns(); });
  if (watched == table_ && event->type() == QEvent::KeyPress) {
    // The keyboard reaches what the cells' glyphs do.
    const auto* key = static_cast<QKeyEvent*>(event);
    const QModelIndex at = table_->currentIndex();
    if (at.isValid()) {
      // Delete removes a student only when the current cell is in column 0; in other columns the
      // key keeps its usual effect.
      if (at.column() == 0 && key->key() == Qt::Key_Delete) {
        remove_student(at.row());
        return true;
      }
      // Ctrl+H opens the entry behind a score. The model counts scores from its first score
      // column: if that were column 3, table column 5 would be score 2. An empty cell opens
      // nothing, but the key is still swallowed.
      if (model_->is_score_column(at.column()) && key->key() == Qt::Key_H && (key->modifiers() & Qt::ControlModifier)) {
        if (const auto& cell = model_->cell(at.row(), at.column() - model_->first_score_column()))
          open_entry(cell->entry_id);
        return true;
      }
      // Both Return and the keypad's Enter are listed because Qt reports them as different keys.
      if (at.column() == model_->work_column() &&
          (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space)) {
        open_work_folder(at.row());
        return true;
      }
    }
  }
  if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    // Objects without the property give a null pointer here, so a click on the table falls through
    // to the base class.
    if (auto* opener = qobject_cast<QPushButton*>(watched->property("opens_with").value<QObject*>())) {
      // Pressing the real button sends card clicks through the same signal as a click on the name
      // or a key press.
      opener->click();
      return true;
    }
  }
  return Page::eventFilter(watched, event);
}

// ------------------------------------------------------------- navigation ---

void ClassesPage::on_show() {
  // Orphan classes are filed under "General" by the same job that reads the levels.
  show_levels();
}

// The view changes at once while the cards of the last fill stay in place until the job answers.
void ClassesPage::show_levels() {
  close_class_settings();
  views_->setCurrentIndex(0);
  rebuild_level_cards();
}

// level_id_ is set first because rebuild_class_cards() reads it, and so do new_class() and
// upload_workbook() later.
void ClassesPage::open_level(const std::string& level_id) {
  level_id_ = level_id;
  std::string name;
  try {
    // A level that cannot be read leaves the title empty, and the view still opens; the class list
    // is requested regardless.
    name = load_grade_level(level_id).name();
  } catch (const StoreError&) {
  }
  class_list_title_->setText(qstr(name));
  views_->setCurrentIndex(1);
  rebuild_class_cards();
}

// Returns to the level opened last. Going through open_level() reads its name and classes again,
// so changes made in between show up.
void ClassesPage::show_class_list() {
  close_class_settings();
  open_level(level_id_);
}

void ClassesPage::rebuild_level_cards() {
  // Every level and class file is read: on the job runner, the newest request winning.
  const std::uint64_t serial = ++level_serial_;
  // The job captures nothing of the page; the widgets are touched only in the callback below.
  auto job = services().jobs().submit([](JobContext&) { return gb::grade_level_cards(); });
  poller_->watch<std::vector<gb::RecordCard>>(job, [this, serial](Outcome<std::vector<gb::RecordCard>> outcome) {
    // With requests 4 and 5 both under way, the answer to 4 finds level_serial_ at 5 and is
    // dropped, and so is an error it carries. Without this a slow old answer could overwrite a
    // newer list.
    if (serial != level_serial_) return;
    // On failure the function leaves before clearing, so the cards and counts of the last good
    // read remain.
    if (!outcome.ok()) {
      prompts_.error(QStringLiteral("Gradebook"), qstr(outcome.failure().message));
      return;
    }
    // Kept for delete_level(), which words its question from these names and counts without
    // reading files.
    level_counts_.clear();
    for (const gb::RecordCard& card : outcome.value()) level_counts_[card.id] = {card.name, card.n};
    fill_cards(level_cards_, outcome.value(), "level",
               QStringLiteral("No grade levels yet \u2014 click \"+ New Grade Level\" to add the first one (e.g. "
                              "\"Grade 9\")."));
  });
}

void ClassesPage::rebuild_class_cards() {
  const std::uint64_t serial = ++class_serial_;
  // Copied for the job, because level_id_ may change while it runs.
  const std::string level = level_id_;
  auto job = services().jobs().submit([level](JobContext&) { return gb::class_cards(level); });
  poller_->watch<std::vector<gb::RecordCard>>(job, [this, serial](Outcome<std::vector<gb::RecordCard>> outcome) {
    // Also covers a change of level: if another one is opened before the answer arrives, the first
    // level's classes do not appear under the second one's title.
    if (serial != class_serial_) return;
    if (!outcome.ok()) {
      prompts_.error(QStringLiteral("Gradebook"), qstr(outcome.failure().message));
      return;
    }
    fill_cards(class_cards_, outcome.value(), "class",
               QStringLiteral("No classes yet in this grade level \u2014 click \"+ New Class\" to add your first "
                              "one."));
  });
}

void ClassesPage::fill_cards(QVBoxLayout* column, const std::vector<gb::RecordCard>& cards, const char* kind,
                             const QString& empty_text) {
  clear_list(column);
  ThemeManager& t = theme();
  QWidget* holder = column->parentWidget();
  // Compares the characters, not the pointers. `kind` decides both the three actions of a card and
  // the object names.
  const bool levels = std::string_view(kind) == "level";
  for (const gb::RecordCard& card : cards) {
    // The callbacks keep their own copy of the id because they outlive `cards`, which belongs to
    // the job's result.
    const std::string id = card.id;
    std::function<void()> open, edit, remove;
    if (levels) {
      open = [this, id] { open_level(id); };
      edit = [this, id] { rename_level(id); };
      remove = [this, id] { delete_level(id); };
    } else {
      open = [this, id] { open_class(id); };
      edit = [this, id] { rename_class(id); };
      remove = [this, id] { delete_class(id); };
    }
    column->addWidget(record_card(holder, qstr(card.name), qstr(card.count), kind, id, open, edit, remove));
  }
  // An empty list shows a hint in place of cards, so the view does not look as if it were still
  // loading.
  if (cards.empty()) {
    QLabel* empty = make_label(t, holder, empty_text, MUTED);
    empty->setObjectName(levels ? QStringLiteral("gradebook_levels_empty") : QStringLiteral("gradebook_classes_empty"));
    empty->setWordWrap(true);
    column->addWidget(empty);
  }
  // The stretch goes last to keep a short list at the top instead of spreading it over the height.
  column->addStretch(1);
}

// --------------------------------------------------------------- prompts ---

QString ClassesPage::ask(const QString& title, const QString& text, bool* answered) {
  // A cancelled prompt and an empty answer both return an empty string, and `answered` tells them
  // apart. Spaces at the ends are cut, so "  Period 3 " becomes "Period 3" and spaces alone count
  // as empty.
  const std::optional<QString> answer = ask_text_(title, text);
  *answered = answer.has_value();
  return answer.value_or(QString()).trimmed();
}

bool ClassesPage::confirm(const QString& title, const QString& text) {
  // Whatever is not an explicit Yes counts as a refusal.
  return prompts_.ask(title, text, false) == QMessageBox::Yes;
}

// ---------------------------------------------------- levels and classes ---

void ClassesPage::new_level() {
  bool answered = false;
  const QString name =
      ask(QStringLiteral("New Grade Level"), QStringLiteral("Grade level name (e.g. \"Grade 9\"):"), &answered);
  if (!answered || name.isEmpty()) return;
  try {
    GradeLevel level = GradeLevel::named(to_std(name));
    // The id needed to open the level comes from saving it. If saving fails, the lines below are
    // skipped and the view stays where it was.
    const std::string id = save_grade_level(level);
    rebuild_level_cards();
    open_level(id);
  } catch (const Failure& e) {
    prompts_.error(QStringLiteral("New Grade Level"), qstr(e.what()));
  }
}

void ClassesPage::rename_level(const std::string& level_id) {
  try {
    GradeLevel level = load_grade_level(level_id);
    const QString current = qstr(level.name());
    bool answered = false;
    const QString name =
        ask(QStringLiteral("Rename Grade Level"), QStringLiteral("Rename \"%1\" to:").arg(current), &answered);
    // The stored name is trimmed for the comparison because the answer is: "Grade 9 " kept on file
    // and "Grade 9" typed count as the same, and nothing is written.
    if (!answered || name.isEmpty() || name == current.trimmed()) return;
    // Read again after the prompt, which can stay open for a while. Saving the first copy would
    // undo changes stored in the meantime.
    level = load_grade_level(level_id);
    level.set_name(to_std(name));
    save_grade_level(level);
    rebuild_level_cards();
    // The level opened last keeps its name in the class list title, which rebuilding the level
    // cards does not touch.
    if (level_id == level_id_) class_list_title_->setText(name);
  } catch (const Failure& e) {
    prompts_.error(QStringLiteral("Rename Grade Level"), qstr(e.what()));
  }
}

void ClassesPage::delete_level(const std::string& level_id) {
  // The name and class count the list shows ask the question; the classes' files go on the job runner.
  const auto known = level_counts_.find(level_id);
  // A level missing from the last list read is asked about by its id, with a count of 0.
  const std::string name = known == level_counts_.end() ? level_id : known->second.first;
  const std::size_t n = known == level_counts_.end() ? 0 : known->second.second;
  if (!confirm(QStringLiteral("Delete grade level"), qstr(gb::delete_level_question(name, n)))) return;
  auto job = services().jobs().submit([level_id](JobContext&) {
    delete_grade_level(level_id);
    // The value carries no information; success or failure is read from outcome.ok().
    return true;
  });
  poller_->watch<bool>(job, [this](Outcome<bool> outcome) {
    if (!outcome.ok()) prompts_.error(QStringLiteral("Delete grade level"), qstr(outcome.failure().message));
    // Runs after a failure too, so the list shows what is really left in storage.
    rebuild_level_cards();
  });
}

void ClassesPage::new_class() {
  bool answered = false;
  const QString name =
      ask(QStringLiteral("New Class"), QStringLiteral("Class name (e.g. \"Period 3\" or \"9.1A\"):"), &answered);
  if (!answered || name.isEmpty()) return;
  try {
    // The class is filed under the level opened last, so open_level() must have run before.
    ClassRecord record = ClassRecord::new_class(to_std(name), level_id_);
    const std::string id = save_class(record);
    rebuild_class_cards();
    open_class(id);
  } catch (const Failure& e) {
    prompts_.error(QStringLiteral("New Class"), qstr(e.what()));
  }
}

void ClassesPage::rename_class(const std::string& class_id) {
  try {
    ClassRecord record = load_class(class_id);
    const QString current = qstr(record.name());
    bool answered = false;
    const QString name =
        ask(QStringLiteral("Rename Class"), QStringLiteral("Rename \"%1\" to:").arg(current), &answered);
    if (!answered || name.isEmpty() || name == current.trimmed()) return;
    // Read again for the same reason as in rename_level(): a roster stored while the prompt was
    // open survives the rename.
    record = load_class(class_id);
    record.set_name(to_std(name));
    save_class(record);
    rebuild_class_cards();
  } catch (const StoreError&) {
    // A class that cannot be loaded cannot be renamed.
  } catch (const Failure& e) {
    prompts_.error(QStringLiteral("Rename Class"), qstr(e.what()));
  }
}

// Loads the class just to word the question with its name and number of students; one that cannot
// be loaded ends here without a prompt.
void ClassesPage::delete_class(const std::string& class_id) {
  std::optional<ClassRecord> record;
  try {
    record = load_class(class_id);
  } catch (const StoreError&) {
    return;
  }
  if (!confirm(QStringLiteral("Delete class"),
               qstr(gb::delete_class_question(record->name(), record->students().size()))))
    return;
  try {
    // Qualified because the member function of the same name hides the storage function inside
    // this class.
    penrova::delete_class(class_id);
  } catch (const Failure& e) {
    prompts_.error(QStringLiteral("Delete class"), qstr(e.what()));
  }
  // Reached after a failed deletion as well, so the cards match storage either way.
  rebuild_class_cards();
}

void ClassesPage::upload_workbook() {
  const QString path =
      choose_open_(QStringLiteral("Select a grade-level roster workbook"), QString::fromLatin1(EXCEL_FILTER));
  if (path.isEmpty()) return;
  const std::filesystem::path file = qstr_to_path(path);
  const std::string level = level_id_;
  // Carries the outcome of a job that ran to its end: either `report` or `error` is filled. A
  // workbook the parser rejects travels back as data, which lets the callback tell it from a job
  // that failed.
  struct Imported {
    std::string report;
    std::string error;  // a RosterImportError's message
  };
  // Shown only once a file is chosen, since cancelling returns earlier and would leave the box
  // open.
  wait_.begin(theme(), QStringLiteral("Reading the workbook\u2026"));
  auto job = services().jobs().submit([file, level](JobContext&) {
    Imported out;
    gb::WorkbookClasses parsed;
    try {
      // The whole workbook is parsed before the first class is stored, so one rejected here
      // changes nothing in the level.
      parsed = gb::parse_workbook_classes(file);
    } catch (const gb::RosterImportError& e) {
      out.error = e.what();
      return out;
    }
    out.report = gb::workbook_import_report(gb::import_workbook_classes(level, parsed));
    return out;
  });
  poller_->watch<Imported>(job, [this](Outcome<Imported> outcome) {
    // Closed before the branches below, so the box is gone on each path before a message appears.
    wait_.end();
    if (!outcome.ok()) {
      prompts_.error(QStringLiteral("Import failed"), qstr(outcome.failure().message));
      // The job may have failed after storing part of the classes, so the list is read again.
      rebuild_class_cards();
      return;
    }
    if (!outcome.value().error.empty()) {
      prompts_.error(QStringLiteral("Import failed"), qstr(outcome.value().error));
      // Parsing failed and nothing was stored, so the list on screen is still right.
      return;
    }
    rebuild_class_cards();
    prompts_.info(QStringLiteral("Workbook imported"), qstr(outcome.value().report));
  });
}

}  // namespace penrova::ui
