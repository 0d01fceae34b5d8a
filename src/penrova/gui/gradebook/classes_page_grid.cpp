// The class gradebook view of the Gradebook page: its frame, the sub-view
// switch and the assignments grid with its actions.
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "penrova/foundation/text.h"
#include "penrova/gradebook/actions.h"
#include "penrova/gradebook/page_texts.h"
#include "penrova/gui/design/form_parts.h"
#include "penrova/gui/design/icons.h"
#include "penrova/gui/design/job_poller.h"
#include "penrova/gui/design/page_title.h"
#include "penrova/gui/design/qt_convert.h"
#include "penrova/gui/design/theme.h"
#include "penrova/gui/gradebook/class_settings_overlay.h"
#include "penrova/gui/gradebook/classes_page.h"
#include "penrova/gui/gradebook/grade_header_strip.h"
#include "penrova/gui/gradebook/gradebook_dialogs.h"
#include "penrova/gui/gradebook/gradebook_model.h"
#include "penrova/reports/report_export.h"
#include "penrova/reports/student_work.h"
#include "penrova/shell/app_services.h"
#include "penrova/storage/stores.h"

namespace penrova::ui {

using namespace theme;
namespace gb = gradebook;

namespace {

// How long commit_score waits before it writes a typed score. While it waits, pending_score_saves_
// counts the score as still to be saved.
constexpr int SCORE_SAVE_DELAY_MS = 10;
// Widths before scaling; they pass through t.px where they are used. fit_columns may narrow the
// score columns, while the overall and work columns keep these sizes at any window width.
constexpr int OVERALL_COLUMN = 100, SCORE_COLUMN = 120, WORK_COLUMN = 56;
// On a narrow window the score columns give way down to this, and the
// student column to its own floor, before a sideways scroll bar appears.
constexpr int NARROW_SCORE_COLUMN = 80, NARROW_STUDENT_COLUMN = 170;

using SnapshotPtr = std::shared_ptr<const HistorySnapshot>;

}  // namespace

// Builds the frame once and leaves the filling to load_detail and draw_gradebook. Two orders
// matter here: the pages go into sub_views_ in the order of GRADEBOOK_VIEWS, because
// draw_gradebook uses the position of the key as the page index, and the view buttons are pushed
// in that same order for style_view_buttons.
QWidget* ClassesPage::build_gradebook_view() {
  ThemeManager& t = theme();
  auto* view = new QWidget(this);
  gradebook_view_widget_ = view;
  view->setObjectName(QStringLiteral("gradebook_class_view"));
  auto* column = new QVBoxLayout(view);
  column->setContentsMargins(0, 0, 0, 0);
  t.bind(view, [&t, column] { column->setSpacing(t.px(SPACE_3)); });

  QPushButton* back =
      make_button(t, view, QStringLiteral("\u2190  Classes"), "gradebook_back_to_classes", sized(btn_tertiary(), 100));
  connect(back, &QPushButton::clicked, this, &ClassesPage::show_class_list);
  QPushButton* manage = make_button(t, view, QString::fromUtf8(icons::SETTINGS) + QStringLiteral("  Manage class"),
                                    "gradebook_manage_class", sized(btn_secondary(), 140));
  connect(manage, &QPushButton::clicked, this, &ClassesPage::open_class_settings);
  gradebook_title_ = make_page_title(t, view, QString());
  gradebook_title_->setObjectName(QStringLiteral("gradebook_class_title"));
  column->addWidget(
      header_row(view, {back}, gradebook_title_, {manage, quick_launch(view, "gradebook_class_quick_launch")}));

  auto* switches = new QWidget(view);
  auto* switch_row = row_layout(t, switches);
  switches->setLayout(switch_row);
  for (int i = 0; i < 3; ++i) {
    auto* button = new QPushButton(QString::fromLatin1(GRADEBOOK_VIEW_LABELS[i]), switches);
    button->setObjectName(QStringLiteral("gradebook_view_%1").arg(QString::fromLatin1(GRADEBOOK_VIEWS[i])));
    button->setAccessibleName(QString::fromLatin1(GRADEBOOK_VIEW_LABELS[i]));
    button->setCheckable(true);
    // Each button's handler holds its own copy of the key, so the click does not depend on the
    // loop variable once the loop has ended.
    const std::string key = GRADEBOOK_VIEWS[i];
    connect(button, &QPushButton::clicked, this, [this, key] { switch_gradebook_view(key); });
    switch_row->addWidget(button);
    view_buttons_.push_back(button);
  }
  switch_row->addStretch(1);
  column->addWidget(switches);
  // Runs after the loop because it walks view_buttons_; it marks the button of gradebook_view_ as
  // the current one from the start.
  style_view_buttons();

  summary_line_ = make_label(t, view, QString(), SLATE, font_caption());
  summary_line_->setObjectName(QStringLiteral("gradebook_summary_line"));
  summary_line_->setWordWrap(true);
  column->addWidget(summary_line_);

  sub_views_ = new QStackedWidget(view);
  sub_views_->setObjectName(QStringLiteral("gradebook_sub_views"));

  // Assignments.
  auto* assignments = new QWidget(sub_views_);
  assignments->setObjectName(QStringLiteral("gradebook_assignments_view"));
  auto* a_column = new QVBoxLayout(assignments);
  a_column->setContentsMargins(0, 0, 0, 0);
  t.bind(assignments, [&t, a_column] { a_column->setSpacing(t.px(SPACE_3)); });
  auto* tools = new QWidget(assignments);
  auto* tools_row = row_layout(t, tools);
  tools->setLayout(tools_row);
  QPushButton* add =
      make_button(t, tools, QStringLiteral("+ Add Assignment"), "gradebook_add_assignment", sized(btn_primary(), 160));
  connect(add, &QPushButton::clicked, this, [this] { open_assignment_form(std::nullopt); });
  QLabel* help = make_label(
      t, tools,
      QStringLiteral("Click a score cell to type a grade in directly \u2014 no photo needed. %1 opens a submission's "
                     "full record in History. %2 edits or deletes a column; %3 adds points across the whole class (a "
                     "curve, e.g. if everyone did poorly); %4 exports everyone's corrected work on that assignment as "
                     "one combined .docx for printing.")
          .arg(QString::fromUtf8(icons::HISTORY), QString::fromUtf8(icons::EDIT), QString::fromUtf8(icons::ADD),
               QString::fromUtf8(icons::PRINT)),
      SLATE, font_caption());
  help->setObjectName(QStringLiteral("gradebook_grid_help"));
  help->setWordWrap(true);
  help->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  t.bind(help, [&t, help] {
    help->setMaximumWidth(t.px(520));
    // The glyphs are icon-font characters inside body text.
    QFont f = t.font(font_caption());
    f.setFamilies({f.family(), icons::family()});
    help->setFont(f);
  });
  tools_row->addWidget(add, 0, Qt::AlignTop);
  tools_row->addWidget(help, 0);
  tools_row->addStretch(1);
  a_column->addWidget(tools);

  grid_stack_ = new QStackedWidget(assignments);
  QLabel* no_students = make_label(t, grid_stack_,
                                   QStringLiteral("No students yet \u2014 click \"%1  Manage class\" to add or import "
                                                  "a roster.")
                                       .arg(QString::fromUtf8(icons::SETTINGS)),
                                   MUTED);
  no_students->setObjectName(QStringLiteral("gradebook_no_students"));
  no_students->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  no_students->setWordWrap(true);
  t.bind(no_students, [&t, no_students] {
    QFont f = t.font(font_body());
    // The body font stays first, so ordinary letters use it and only the glyphs it lacks, such as
    // the settings icon, fall through to the icon font.
    f.setFamilies({f.family(), icons::family()});
    no_students->setFont(f);
  });
  // Page 0 of grid_stack_ is this line and page 1 is the table box added below; draw_assignments
  // switches between them by those numbers.
  grid_stack_->addWidget(no_students);

  auto* grid_box = new QWidget(grid_stack_);
  auto* grid_column = new QVBoxLayout(grid_box);
  grid_column->setContentsMargins(0, 0, 0, 0);
  grid_column->setSpacing(0);
  table_ = new QTableView(grid_box);
  table_->setObjectName(QStringLiteral("gradebook_grid"));
  table_->setAccessibleName(QStringLiteral("Assignments grid"));
  // The table is the model's parent and so deletes it; setModel alone would not hand over
  // ownership.
  model_ = new GradebookModel(table_);
  table_->setModel(model_);
  table_->verticalHeader()->hide();
  // Hidden but still at work: fit_columns sets the column widths and resize modes through this
  // header, while header_strip_ takes its place above the table with the edit, curve and export
  // actions.
  table_->horizontalHeader()->hide();
  table_->setShowGrid(false);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setSelectionBehavior(QAbstractItemView::SelectItems);
  // CurrentChanged opens the editor as soon as a cell becomes current, by click or by arrow key.
  // An editor is therefore often open when background work finishes, which is why refresh_and_draw
  // avoids needless redraws.
  table_->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked |
                          QAbstractItemView::DoubleClicked | QAbstractItemView::AnyKeyPressed);
  table_->setMouseTracking(true);
  table_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  table_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  table_->setFrameShape(QFrame::NoFrame);
  table_->installEventFilter(this);
  // In a Qt scroll area the mouse events go to the viewport and the key events to the table that
  // holds the focus, so the page has to watch both objects.
  table_->viewport()->installEventFilter(this);
  auto* delegate = new GradebookDelegate(t, model_,
                                         GradebookDelegate::Actions{[this](int row) { remove_student(row); },
                                                                    [this](const std::string& id) { open_entry(id); },
                                                                    [this](int row) { open_work_folder(row); }},
                                         table_);
  table_->setItemDelegate(delegate);
  // A finished edit does not change the history here: the model passes it to commit_score, and the
  // grid shows the stored result after the next refresh.
  model_->set_commit_handler([this](int row, int shown, const QString& text) { commit_score(row, shown, text); });
  header_strip_ = new GradeHeaderStrip(t, table_,
                                       GradeHeaderStrip::Actions{[this](int shown) { open_assignment_form(shown); },
                                                                 [this](int shown) { open_curve(shown); },
                                                                 [this](int shown) { export_corrections(shown); }},
                                       grid_box);
  grid_column->addWidget(header_strip_);
  grid_column->addWidget(table_, 1);
  grid_stack_->addWidget(grid_box);
  t.bind(table_, [&t, this] {
    table_->setStyleSheet(
        QStringLiteral("QTableView { background: %1; border: 1px solid %2; }").arg(t.hex(SURFACE), t.hex(BORDER)));
    table_->verticalHeader()->setDefaultSectionSize(t.px(CONTROL_MD + SPACE_2));
    // A header section cannot be made narrower than this minimum, so it is set to the work column,
    // the narrowest of the grid's widths. A larger minimum would override the width fit_columns
    // asks for.
    table_->horizontalHeader()->setMinimumSectionSize(t.px(WORK_COLUMN));
    // Column widths are set in pixels, so a filled grid has to be drawn again when this styling
    // runs. The check leaves out the time before a class is loaded, when the model has no columns.
    if (model_->columnCount() > 0) draw_gradebook();
  });
  a_column->addWidget(grid_stack_, 1);
  sub_views_->addWidget(assignments);

  sub_views_->addWidget(build_categories_view());
  sub_views_->addWidget(build_summary_view());
  column->addWidget(sub_views_, 1);

  // The class-settings overlay: centred over the view, above everything.
  settings_overlay_ = new ClassSettingsOverlay(t, view);
  // Closing from inside the overlay also reloads the class, so the title and the grid pick up what
  // was saved there. close_class_settings by itself only hides the card.
  connect(settings_overlay_, &ClassSettingsOverlay::close_requested, this, [this] {
    close_class_settings();
    load_detail();
  });
  connect(settings_overlay_, &ClassSettingsOverlay::save_requested, this, &ClassesPage::save_class_settings);
  connect(settings_overlay_, &ClassSettingsOverlay::copy_requested, this, &ClassesPage::copy_setup);
  connect(settings_overlay_, &ClassSettingsOverlay::import_requested, this, &ClassesPage::import_roster);
  connect(settings_overlay_, &ClassSettingsOverlay::duplicate_requested, this, &ClassesPage::duplicate_current_class);
  connect(settings_overlay_, &ClassSettingsOverlay::delete_requested, this, &ClassesPage::delete_current_class);
  settings_overlay_->hide();
  return view;
}

// Brings the look and the checked state of the view buttons in line with gradebook_view_. It has
// to run after each change of that key, as switch_gradebook_view does.
void ClassesPage::style_view_buttons() {
  ThemeManager& t = theme();
  for (std::size_t i = 0; i < view_buttons_.size(); ++i) {
    const bool current = gradebook_view_ == GRADEBOOK_VIEWS[i];
    ButtonRecipe recipe{current ? PRIMARY_TINT : SURFACE_2,
                        current ? PRIMARY_TINT : TERTIARY_HOVER,
                        current ? PRIMARY_TEXT : SLATE,
                        CONTROL_SM,
                        160,
                        RADIUS_SM,
                        font_body()};
    t.style_button(view_buttons_[i], recipe);
    // A checkable button flips its own state on a click, so clicking the view already shown would
    // leave it unchecked; setting the state from the key puts that right.
    view_buttons_[i]->setChecked(current);
  }
}

// The overlay sits in no layout, so nothing else moves it when the page changes size. While it is
// hidden no work is needed, because place_class_settings runs again when it is shown.
void ClassesPage::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  if (settings_overlay_ && settings_overlay_->isVisible()) place_class_settings();
}

// With the overlay hidden this only starts a load, and the card appears from the callback. With
// the overlay already open it just places and raises the card again, without a reload, so what has
// been typed into the form is not replaced.
void ClassesPage::open_class_settings() {
  if (!settings_overlay_->isVisible()) {
    // The class and the grade levels are read afresh on the job runner; the
    // form shows once they are in.
    const std::uint64_t serial = ++settings_serial_;
    // The job gets a copy of the id and touches no page member, since class_id_ may change on the
    // page while the job runs.
    const std::string id = class_id_;
    struct Loaded {
      ClassRecord record;
      std::vector<RecordSummary> levels;
    };
    auto job = services().jobs().submit([id](JobContext&) { return Loaded{load_class(id), list_grade_levels()}; });
    poller_->watch<Loaded>(job, [this, serial](Outcome<Loaded> outcome) {
      // Only the latest request may open the form. For example, opening takes serial 1 and closing
      // before the load ends moves settings_serial_ to 2, so the result carrying 1 is dropped
      // without a prompt, even if it failed.
      if (serial != settings_serial_) return;
      if (!outcome.ok()) {
        prompts_.error(QStringLiteral("Manage class"), qstr(outcome.failure().message));
        return;
      }
      // The form is filled before it is placed, because place_class_settings also shows it; the
      // other order would briefly show the old contents.
      settings_overlay_->load(outcome.value().record, outcome.value().levels);
      place_class_settings();
    });
    return;
  }
  place_class_settings();
}

// Gives the card 82% of the view's width and 85% of its height, centred, and brings it to the
// front. A view of 1000 by 800 gives a card of 820 by 680 at (90, 60).
void ClassesPage::place_class_settings() {
  const QRect area = gradebook_view_widget_->rect();
  const QSize size(area.width() * 82 / 100, area.height() * 85 / 100);
  settings_overlay_->setGeometry(
      QRect(QPoint((area.width() - size.width()) / 2, (area.height() - size.height()) / 2), size));
  settings_overlay_->show();
  settings_overlay_->raise();
}

void ClassesPage::close_class_settings() {
  // Also cancels an opening that is still loading: its serial no longer matches, so the card
  // cannot appear after it was closed.
  ++settings_serial_;
  if (settings_overlay_) settings_overlay_->hide();
}

// ------------------------------------------------------------ the class ---

void ClassesPage::open_class(const std::string& class_id) {
  // The id has to be set before load_detail, which reads the class through it. The chosen summary
  // student is cleared because that name belongs to the class shown before.
  class_id_ = class_id;
  summary_student_.clear();
  // Page 2 is the gradebook. The callback in refresh_and_draw draws only while this page is up, so
  // it is raised before the load starts.
  views_->setCurrentIndex(2);
  load_detail();
}

// Reads the class once just for its grade level, then opens it in the usual way, which reads it
// again. open_class leaves level_id_ alone, so the level has to be set here for the way back to
// the class list.
void ClassesPage::open_class_from_elsewhere(const std::string& class_id) {
  try {
    level_id_ = load_class(class_id).grade_level_id();
  } catch (const StoreError&) {
    // A class that cannot be read shows as missing; the level stays as it was.
  }
  open_class(class_id);
}

// Reads the stored class on every call instead of reusing class_, so callers get what was last
// saved. A StoreError becomes nullopt; other exceptions pass through to the caller.
std::optional<ClassRecord> ClassesPage::load_current_class() {
  try {
    return load_class(class_id_);
  } catch (const StoreError&) {
    return std::nullopt;
  }
}

// Shows the class in two steps: draw_gradebook draws at once from the snapshot the index already
// holds, then refresh_and_draw brings the index up to date and draws again only if the history
// differs.
void ClassesPage::load_detail() {
  class_ = load_current_class();
  if (!class_) {
    gradebook_title_->clear();
    // With no readable class the earlier title and rows are emptied, so that they are not taken
    // for the class just opened. class_ is nullopt from here on, and the grid actions return early
    // on that.
    model_->set_grid({}, {}, {});
    return;
  }
  QString title = qstr(class_->name());
  if (!class_->term_name().empty()) title += QStringLiteral("  \u00b7  ") + qstr(class_->term_name());
  gradebook_title_->setText(title);
  draw_gradebook();
  refresh_and_draw();
}

// The key is kept even while the levels or the class list are showing, so the next class opens in
// that sub-view. With the gradebook up, the class is read again but the history index is not
// refreshed.
void ClassesPage::switch_gradebook_view(const std::string& key) {
  gradebook_view_ = key;
  style_view_buttons();
  if (views_->currentIndex() == 2) {
    class_ = load_current_class();
    draw_gradebook();
  }
}

// Copies the scale out of the configuration inside the read callback, so the caller, or a
// background job, can hold it without reaching into the shared configuration.
GradeScale ClassesPage::grade_scale() const {
  return services().config().read([](const AppConfig& c) { return c.grade_scale(); });
}

// Raises the page for the current key and draws that page only; the other two are drawn when they
// are switched to. A key other than the first two is drawn as the summary.
void ClassesPage::draw_gradebook() {
  for (int i = 0; i < 3; ++i)
    if (gradebook_view_ == GRADEBOOK_VIEWS[i]) sub_views_->setCurrentIndex(i);
  if (gradebook_view_ == "assignments") {
    draw_assignments();
  } else if (gradebook_view_ == "categories") {
    draw_categories();
  } else {
    draw_summary();
  }
}

void ClassesPage::draw_assignments() {
  if (!class_) return;
  // Kept so that refresh_and_draw can tell by pointer whether the history has changed since this
  // drawing. The grid is built from this same snapshot, so the two always belong together.
  drawn_snapshot_ = index_.snapshot();
  gb::Grid grid = gb::build_gradebook(*class_, gb::entries_of(*drawn_snapshot_));
  const std::size_t n = grid.assignments.size();
  std::vector<std::size_t> shown;
  // Shows only the last assignments when there are more than the limit: with two over the limit,
  // columns 0 and 1 are left out and the list starts at index 2. Comparing first matters because
  // the sizes are unsigned, and subtracting with too few assignments would wrap around to a huge
  // start index.
  for (std::size_t i = n > gb::MAX_VISIBLE_ASSIGNMENTS ? n - gb::MAX_VISIBLE_ASSIGNMENTS : 0; i < n; ++i)
    shown.push_back(i);
  std::vector<QString> overall;
  const GradeScale scale = grade_scale();
  for (const gb::StudentRow& row : grid.rows)
    overall.push_back(row.overall_pct ? qstr(gb::format_calculated_grade(row.overall_pct, *class_, scale))
                                      : QStringLiteral("\u2014"));
  // Counts all assignments of the class, including those that are too many to be shown as columns.
  summary_line_->setText(qstr(gb::grid_summary_line(grid.rows.size(), n)));
  std::vector<AssignmentDef> columns;
  // The header strip's definitions and the empty-roster flag are taken out now, because set_grid
  // below moves the grid away and it must not be read afterwards.
  for (std::size_t i : shown) columns.push_back(grid.assignments[i]);
  const bool empty_roster = grid.rows.empty();
  model_->set_grid(std::move(grid), std::move(shown), std::move(overall));
  grid_stack_->setCurrentIndex(empty_roster ? 0 : 1);

  fit_columns();
  header_strip_->set_columns(columns);
  // Places the strip once more when control is back in the event loop, after pending layout
  // changes have had a chance to settle the table's geometry. With the strip as context, the call
  // is dropped if the strip is gone by then.
  QTimer::singleShot(0, header_strip_, &GradeHeaderStrip::place);
}

// Shares out the viewport width. At a scale of 1, a width of 900 with 4 score columns leaves 900 -
// 326 = 574, or 143 each, capped at 120; the fixed part is 156 + 480 = 636, and the student column
// stretches over the other 264. With 10 score columns the share of 57 is raised to 80, the fixed
// part is 956, and the student column stays at 170 while the table scrolls.
void ClassesPage::fit_columns() {
  ThemeManager& t = theme();
  QHeaderView* header = table_->horizontalHeader();
  const int scores = model_->score_column_count();
  if (model_->columnCount() == 0) return;
  const int available = table_->viewport()->width();
  int score = t.px(SCORE_COLUMN);
  // Guards the division: a class without assignments has no score columns, only the student,
  // overall and work columns.
  if (scores > 0) {
    const int spare = available - t.px(OVERALL_COLUMN + WORK_COLUMN + NARROW_STUDENT_COLUMN);
    score = std::clamp(spare / scores, t.px(NARROW_SCORE_COLUMN), t.px(SCORE_COLUMN));
  }
  // The student column takes the spare width; with none left it keeps its
  // floor and the table scrolls sideways instead of hiding the names.
  const int fixed = t.px(OVERALL_COLUMN + WORK_COLUMN) + score * scores;
  if (available - fixed >= t.px(NARROW_STUDENT_COLUMN)) {
    header->setSectionResizeMode(0, QHeaderView::Stretch);
  } else {
    header->setSectionResizeMode(0, QHeaderView::Fixed);
    table_->setColumnWidth(0, t.px(NARROW_STUDENT_COLUMN));
  }
  // Column 0 was settled above. The model says which columns are the overall and the work column;
  // the rest are score columns and share one width.
  for (int c = 1; c < model_->columnCount(); ++c) {
    header->setSectionResizeMode(c, QHeaderView::Fixed);
    const int width = c == model_->overall_column() ? t.px(OVERALL_COLUMN)
                      : c == model_->work_column()  ? t.px(WORK_COLUMN)
                                                    : score;
    table_->setColumnWidth(c, width);
  }
  // The strip follows the table's columns, so it is placed after the last width is set.
  header_strip_->place();
}

// Runs one refresh at a time. Calls that arrive during a refresh only set a flag, so three of them
// lead to one further run, not three. That run is needed because the refresh under way may have
// read the files before the latest change.
void ClassesPage::refresh_and_draw() {
  if (refreshing_) {
    refresh_again_ = true;
    return;
  }
  refreshing_ = true;
  auto job = services().refresh_history();
  poller_->watch<SnapshotPtr>(job, [this](Outcome<SnapshotPtr> outcome) {
    refreshing_ = false;
    // The older result is skipped, failed or not, since the run started here brings a newer one.
    if (refresh_again_) {
      refresh_again_ = false;
      refresh_and_draw();
      return;
    }
    // A failed refresh leaves the last drawing in place without a prompt, and nothing is drawn if
    // the user has left the gradebook in the meantime.
    if (!outcome.ok() || views_->currentIndex() != 2) return;
    // Only a different history redraws: a redraw closes the cell being typed in.
    if (outcome.value() != drawn_snapshot_) draw_gradebook();
  });
}

// The change runs as a job, so it should capture values and not page members. Its string goes to
// done, which may be empty, on success only; errors are shown in a prompt.
void ClassesPage::run_change(std::function<std::string()> change, std::function<void(const std::string&)> done) {
  auto job = services().jobs().submit([change = std::move(change)](JobContext&) { return change(); });
  poller_->watch<std::string>(job, [this, done = std::move(done)](Outcome<std::string> outcome) {
    if (!outcome.ok()) {
      prompts_.error(QStringLiteral("Gradebook"), qstr(outcome.failure().message));
    } else if (done) {
      done(outcome.value());
    }
    // Reloads after a failure as well, because a change of many files may have written some of
    // them before it stopped.
    class_ = load_current_class();
    draw_gradebook();
    refresh_and_draw();
  });
}

// ---------------------------------------------------------- grid actions ---

void ClassesPage::commit_score(int row, int shown, const QString& text) {
  // The indexes come from the editor and are checked against the model as it is now, since the
  // grid may have been filled with fewer rows or columns.
  if (!class_ || row < 0 || row >= model_->rowCount() || shown < 0 || shown >= model_->score_column_count()) return;
  // What the cell shows is taken now: a redraw may come before the save.
  const AssignmentDef column = model_->shown_column(shown);
  const std::string student = model_->student(row);
  const auto& cell = model_->cell(row, shown);
  const std::optional<std::string> entry_id = cell ? std::optional<std::string>(cell->entry_id) : std::nullopt;
  // A copy, because class_ may be reloaded or replaced by another class before the timer fires;
  // the score then still goes to the class it was typed in.
  const ClassRecord record = *class_;
  // Saved a moment later, once the editor has closed, so Enter followed by a
  // click elsewhere saves once.
  ++pending_score_saves_;
  // With the page as context, the timer does not fire once the page is destroyed. The count goes
  // down first, so it is right even if save_score fails and shows a prompt.
  QTimer::singleShot(SCORE_SAVE_DELAY_MS, this, [this, record, column, student, entry_id, text] {
    --pending_score_saves_;
    save_score(record, column, student, entry_id, text);
  });
}

void ClassesPage::save_score(const ClassRecord& record, const AssignmentDef& column, const std::string& student,
                             const std::optional<std::string>& entry_id, const QString& text) {
  // Writes one typed score and decides how the grid catches up. After an error or text that is not
  // a number, a plain redraw puts the stored value back into the cell. After a save or deletion
  // the index must be refreshed first, because the grid draws from its snapshot and would
  // otherwise show the old score. An unchanged score needs neither.
  gb::ScoreOutcome outcome = gb::ScoreOutcome::unchanged;
  try {
    outcome = gb::save_manual_score(record, column, student, to_std(text), entry_id);
  } catch (const Failure& e) {
    prompts_.error(QStringLiteral("Couldn't save the score"), qstr(e.what()));
    draw_gradebook();
    return;
  }
  switch (outcome) {
    case gb::ScoreOutcome::not_a_number:
      prompts_.warning(QStringLiteral("Not a number"), QStringLiteral("\"%1\" isn't a valid score.").arg(text));
      draw_gradebook();
      break;
    case gb::ScoreOutcome::saved:
    case gb::ScoreOutcome::deleted: refresh_and_draw(); break;
    case gb::ScoreOutcome::unchanged: break;
  }
}

void ClassesPage::remove_student(int row) {
  if (!class_ || row < 0 || row >= model_->rowCount()) return;
  const std::string student = model_->student(row);
  // The number in the question comes from the last snapshot, with no refresh beforehand, so the
  // question can appear at once.
  const int graded = gb::count_student_entries(class_->id(), student, gb::entries_of(*index_.snapshot()));
  if (!confirm(QStringLiteral("Remove student"), qstr(gb::remove_student_question(student, class_->name(), graded))))
    return;
  try {
    gb::remove_student(*class_, student);
  } catch (const Failure& e) {
    prompts_.error(QStringLiteral("Remove student"), qstr(e.what()));
  }
  // Read again whether or not the removal succeeded, so the rows match what is stored.
  class_ = load_current_class();
  draw_gradebook();
}

void ClassesPage::open_entry(const std::string& entry_id) {
  // An empty id means there is no submission to show; the navigation callback is optional and is
  // tested before the call.
  if (entry_id.empty()) return;
  if (context().navigation.open_history_entry) context().navigation.open_history_entry(entry_id);
}

void ClassesPage::open_work_folder(int row) {
  if (!class_ || row < 0 || row >= model_->rowCount()) return;
  // Covers both finding the folder and opening it. Catching std::exception also brings file system
  // errors to the prompt, besides the false that open_folder_ returns on refusal.
  try {
    const std::filesystem::path folder = get_student_folder(class_->id(), class_->name(), model_->student(row));
    if (!open_folder_(folder))
      prompts_.error(QStringLiteral("Couldn't open folder"),
                     QStringLiteral("The file manager did not open %1").arg(path_to_qstr(folder)));
  } catch (const std::exception& e) {
    prompts_.error(QStringLiteral("Couldn't open folder"), qstr(e.what()));
  }
}

void ClassesPage::open_assignment_form(std::optional<int> shown) {
  if (!class_) return;
  std::optional<AssignmentDef> column;
  // An index outside the shown columns leaves the definition empty, so the form opens as for a new
  // assignment instead of reading past the columns.
  if (shown && *shown >= 0 && *shown < model_->score_column_count()) column = model_->shown_column(*shown);
  AssignmentDialog dialog(theme(), window(), class_->weight_categories(), column,
                          [this](const QString& title, const QString& text) { prompts_.warning(title, text); });
  // Has to come before exec, which does not return until the form is closed.
  if (dialog_hook_) dialog_hook_(&dialog);
  dialog.exec();
  if (dialog.choice() == AssignmentDialog::Choice::save) {
    try {
      // The input is applied to a freshly read record, not to class_, which may have become
      // outdated while the form was open. The class is written only if apply_assignment_input
      // returns true.
      ClassRecord stored = load_class(class_id_);
      if (stored.apply_assignment_input(dialog.input())) save_class(stored);
    } catch (const Failure& e) {
      prompts_.error(QStringLiteral("Couldn't save the assignment"), qstr(e.what()));
    }
    class_ = load_current_class();
    draw_gradebook();
  } else if (dialog.choice() == AssignmentDialog::Choice::remove && column) {
    delete_column_asking(*column);
  }
}

// Works in three steps: one job counts the scores, the user confirms, and a second job deletes.
// Nothing is changed if the count fails or the question is declined.
void ClassesPage::delete_column_asking(const AssignmentDef& column) {
  // The question names how many scores go, counted from the history as it is now.
  HistoryIndex* index = &index_;
  const std::string class_id = class_id_;
  auto count = services().jobs().submit([index, class_id, column](JobContext&) {
    index->refresh();
    return gb::column_entry_ids(class_id, column.name, gb::entries_of(*index->snapshot())).size();
  });
  poller_->watch<std::size_t>(count, [this, index, class_id, column](Outcome<std::size_t> n) {
    if (!n.ok()) {
      prompts_.error(QStringLiteral("Delete assignment"), qstr(n.failure().message));
      return;
    }
    if (!confirm(QStringLiteral("Delete assignment"), qstr(gb::delete_column_question(column.name, n.value())))) return;
    run_change(
        [index, class_id, column] {
          // The entries are looked up again rather than kept from the count, because scores may
          // have been added or removed while the question was open.
          index->refresh();
          const auto ids = gb::column_entry_ids(class_id, column.name, gb::entries_of(*index->snapshot()));
          gb::delete_column(class_id, column, ids);
          return std::string();
        },
        {});
  });
}

void ClassesPage::open_curve(int shown) {
  if (!class_ || shown < 0 || shown >= model_->score_column_count()) return;
  // Copied before the form runs: events are still handled during exec, and a redraw could change
  // which assignment this index stands for.
  const AssignmentDef column = model_->shown_column(shown);
  CurveDialog dialog(theme(), window(), qstr(column.name),
                     [this](const QString& title, const QString& text) { prompts_.warning(title, text); });
  if (dialog_hook_) dialog_hook_(&dialog);
  // Cancelling, giving no amount and giving exactly 0 all end here, since none of them would
  // change a score.
  if (dialog.exec() != QDialog::Accepted || !dialog.amount() || *dialog.amount() == 0.0) return;
  const double amount = *dialog.amount();
  const bool cap = dialog.cap();
  HistoryIndex* index = &index_;
  const std::string class_id = class_id_;
  run_change(
      [index, class_id, column, amount, cap] {
        index->refresh();
        const auto ids = gb::column_entry_ids(class_id, column.name, gb::entries_of(*index->snapshot()));
        // The empty string is the signal for "no one graded yet": run_change passes it to the
        // callback below, which then shows the other message.
        if (ids.empty()) return std::string();
        return gb::curve_applied_text(amount, gb::apply_curve(ids, amount, cap, column.max_points), column.name);
      },
      [this](const std::string& message) {
        if (message.empty()) {
          prompts_.info(QStringLiteral("No scores yet"),
                        QStringLiteral("No one has been graded on this assignment yet."));
        } else {
          prompts_.info(QStringLiteral("Applied"), qstr(message));
        }
      });
}

void ClassesPage::export_corrections(int shown) {
  if (!class_ || shown < 0 || shown >= model_->score_column_count()) return;
  const AssignmentDef column = model_->shown_column(shown);
  // The file is chosen first, so cancelling costs nothing and no job is started.
  const QString path =
      choose_save_(QStringLiteral("Export corrections"), qstr(gb::corrections_file_name(class_->name(), column.name)),
                   QStringLiteral("Word document (*.docx)"));
  if (path.isEmpty()) return;
  HistoryIndex* index = &index_;
  // The job works on copies of the class and the scale, so switching classes or changing settings
  // during the export does not affect the document.
  const ClassRecord record = *class_;
  const GradeScale scale = grade_scale();
  const std::filesystem::path out = qstr_to_path(path);
  auto job = services().jobs().submit([index, record, column, scale, out](JobContext&) {
    index->refresh();
    std::vector<HistoryEntry> entries;
    // The snapshot is held in a variable so that its entries stay alive through the loop; each is
    // copied because the export takes a list of entries, not of pointers.
    const auto snapshot = index->snapshot();
    entries.reserve(snapshot->size());
    for (const auto& e : snapshot->entries()) entries.push_back(*e);
    return export_assignment_corrections_docx(record, entries, column.name, scale, out);
  });
  const QString name = qstr(column.name);
  poller_->watch<int>(job, [this, name, path](Outcome<int> outcome) {
    if (!outcome.ok()) {
      prompts_.error(QStringLiteral("Export failed"), qstr(outcome.failure().message));
      return;
    }
    const int n = outcome.value();
    // Zero is not an error: the export ran but found no graded work for this assignment, so the
    // message says so instead of naming a saved file.
    if (n == 0) {
      prompts_.info(QStringLiteral("Nothing to export"),
                    QStringLiteral("No one has been graded on \"%1\" yet.").arg(name));
    } else {
      prompts_.info(QStringLiteral("Exported"), QStringLiteral("Saved %1 student%2' work on \"%3\" to %4")
                                                    .arg(n)
                                                    .arg(n == 1 ? QString() : QStringLiteral("s"), name, path));
    }
  });
}

}  // namespace penrova::ui
