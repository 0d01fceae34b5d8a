// The category breakdown and student summary sub-views of a class's
// gradebook, and the report-card exports they offer.
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "penrova/gradebook/report_cards.h"
#include "penrova/gradebook/student_summary.h"
#include "penrova/gui/design/form_parts.h"
#include "penrova/gui/design/icons.h"
#include "penrova/gui/design/job_poller.h"
#include "penrova/gui/design/qt_convert.h"
#include "penrova/gui/design/theme.h"
#include "penrova/gui/gradebook/classes_page.h"
#include "penrova/gui/gradebook/wrap_row.h"
#include "penrova/reports/format_date.h"
#include "penrova/shell/app_services.h"
#include "penrova/storage/stores.h"

namespace penrova::ui {

using namespace theme;
namespace gb = gradebook;

namespace {

constexpr const char* WORD_FILTER = "Word document (*.docx)";

// Used by both sub-views. The text contains the settings glyph, so the label showing it needs the
// icon font that muted_line() adds.
QString no_students_text() {
  return QStringLiteral("No students yet \u2014 click \"%1  Manage class\" to add or import a roster.")
      .arg(QString::fromUtf8(icons::SETTINGS));
}

/// A muted body line that may carry the settings glyph.
QLabel* muted_line(ThemeManager& t, QWidget* parent, const QString& text, const char* name, int wrap = 0) {
  QLabel* label = make_label(t, parent, text, MUTED);
  label->setObjectName(QString::fromLatin1(name));
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  t.bind(label, [&t, label, wrap] {
    QFont f = t.font(font_body());
    // The icon family comes second, so ordinary letters use the body font and only a glyph it
    // lacks falls through to the icon font.
    f.setFamilies({f.family(), icons::family()});
    label->setFont(f);
    // Zero means no width limit. The breakdown's message asks for 600, while the summary's empty
    // text leaves it out.
    if (wrap > 0) label->setMaximumWidth(t.px(wrap));
  });
  return label;
}

// Refreshes before taking the snapshot, so an export works from the history as it is when the job
// runs. The on-screen views take index_.snapshot() without a refresh, so a report can include
// entries that the view hasn't drawn yet.
std::shared_ptr<const HistorySnapshot> fresh_snapshot(HistoryIndex* index) {
  index->refresh();
  return index->snapshot();
}

}  // namespace

// ---------------------------------------------------- category breakdown ---

QWidget* ClassesPage::build_categories_view() {
  ThemeManager& t = theme();
  // Page 0 is the message and page 1 the table. draw_categories() switches by these numbers, so
  // the two addWidget() calls must keep their order.
  categories_stack_ = new QStackedWidget(sub_views_);
  categories_stack_->setObjectName(QStringLiteral("gradebook_categories_view"));
  auto* message_box = new QWidget(categories_stack_);
  auto* message_column = new QVBoxLayout(message_box);
  message_column->setContentsMargins(0, 0, 0, 0);
  categories_message_ = muted_line(t, message_box, QString(), "gradebook_categories_message", 600);
  message_column->addWidget(categories_message_);
  message_column->addStretch(1);
  categories_stack_->addWidget(message_box);

  breakdown_ = new QTableWidget(categories_stack_);
  breakdown_->setObjectName(QStringLiteral("gradebook_breakdown"));
  breakdown_->setAccessibleName(QStringLiteral("Category breakdown"));
  breakdown_->verticalHeader()->hide();
  breakdown_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  breakdown_->setSelectionMode(QAbstractItemView::NoSelection);
  // Selection is off, but the table still takes focus by Tab or click, so it can be scrolled from
  // the keyboard.
  breakdown_->setFocusPolicy(Qt::StrongFocus);
  breakdown_->setShowGrid(false);
  breakdown_->setAlternatingRowColors(true);
  breakdown_->setFrameShape(QFrame::NoFrame);
  // The wrap flag travels inside the alignment value; with it, a long category name breaks over
  // several lines instead of being cut off at its fixed column width.
  breakdown_->horizontalHeader()->setDefaultAlignment(Qt::Alignment(Qt::AlignCenter | Qt::TextWordWrap));
  t.bind(breakdown_, [&t, this] {
    breakdown_->setStyleSheet(QStringLiteral("QTableWidget { background: %1; alternate-background-color: %2; color: %3;"
                                             " border: 1px solid %4; }"
                                             "QHeaderView::section { background: %2; color: %3; border: none;"
                                             " border-bottom: 1px solid %4; padding: %5px; }")
                                  .arg(t.hex(SURFACE), t.hex(SURFACE_2), t.hex(INK), t.hex(BORDER))
                                  .arg(t.px(SPACE_2)));
    breakdown_->horizontalHeader()->setFont(t.font(font_body_bold()));
    breakdown_->verticalHeader()->setDefaultSectionSize(t.px(CONTROL_MD + SPACE_2));
    breakdown_->setFont(t.font(font_body()));
    // Drawing computes column widths and the bold figures' font from the theme, so a theme update
    // has to redraw the cells too. The test skips this while another sub-view is showing or no
    // class is loaded.
    if (gradebook_view_ == "categories" && class_) draw_categories();
  });
  categories_stack_->addWidget(breakdown_);
  return categories_stack_;
}

// Rebuilds the whole table from class_ and the index's current snapshot. A class without students
// is dealt with before one without categories, so a class lacking both is told to add a roster
// first.
void ClassesPage::draw_categories() {
  if (!class_) return;
  ThemeManager& t = theme();
  // Kept in a member, so the snapshot this view was drawn from is still at hand after the call
  // returns.
  drawn_snapshot_ = index_.snapshot();
  const gb::Breakdown b = gb::build_breakdown(*class_, gb::entries_of(*drawn_snapshot_));
  summary_line_->setText(qstr(gb::breakdown_summary_line(b.rows.size())));
  if (b.rows.empty()) {
    categories_message_->setText(no_students_text());
    categories_stack_->setCurrentIndex(0);
    return;
  }
  if (b.categories.empty()) {
    categories_message_->setText(
        QStringLiteral("No weight categories configured \u2014 this view needs at least one (set them up in \"%1  "
                       "Manage class\"). The Assignments view still works with a simple average.")
            .arg(QString::fromUtf8(icons::SETTINGS)));
    categories_stack_->setCurrentIndex(0);
    return;
  }
  categories_stack_->setCurrentIndex(1);
  // The two extra columns are Student and Overall. Three categories give five columns: the student
  // at 0, the categories at 1 to 3 and the overall grade at 4.
  const int columns = static_cast<int>(b.categories.size()) + 2;
  // clear() drops the header items as well as the cells but keeps the old dimensions, so the
  // counts and then the labels have to be set again after it.
  breakdown_->clear();
  breakdown_->setColumnCount(columns);
  breakdown_->setRowCount(static_cast<int>(b.rows.size()));
  QStringList headers{QStringLiteral("Student")};
  for (const std::string& c : b.categories) headers << qstr(c);
  headers << QStringLiteral("Overall");
  breakdown_->setHorizontalHeaderLabels(headers);
  // This header item exists only because the labels were set on the line before; without them the
  // call would return null.
  breakdown_->horizontalHeaderItem(0)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  const GradeScale scale = grade_scale();
  QFont mono_bold = t.font(font_mono_bold());
  for (int r = 0; r < static_cast<int>(b.rows.size()); ++r) {
    const gb::BreakdownRow& row = b.rows[static_cast<std::size_t>(r)];
    breakdown_->setItem(r, 0, new QTableWidgetItem(qstr(row.student)));
    // Cells follow the order of the categories and sit one column to the right, past the name:
    // cells[0] goes into column 1.
    for (std::size_t c = 0; c < row.cells.size(); ++c) {
      auto* item = new QTableWidgetItem(qstr(row.cells[c]));
      item->setTextAlignment(Qt::AlignCenter);
      breakdown_->setItem(r, static_cast<int>(c) + 1, item);
    }
    auto* overall =
        new QTableWidgetItem(row.overall_pct ? qstr(gb::format_calculated_grade(row.overall_pct, *class_, scale))
                                             : QString::fromUtf8(gb::NO_FIGURE));
    overall->setTextAlignment(Qt::AlignCenter);
    // The bold monospaced font sets the overall figure apart from the category figures, which use
    // the table's own font.
    overall->setFont(mono_bold);
    breakdown_->setItem(r, columns - 1, overall);
  }
  QHeaderView* header = breakdown_->horizontalHeader();
  header->setMinimumSectionSize(t.px(60));
  // The columns keep their widths on a wide window rather than spreading the
  // figures far from the names; the student column fits the longest name.
  header->setStretchLastSection(false);
  // The student column can still be dragged wider or narrower, while the loop below fixes all the
  // others.
  header->setSectionResizeMode(0, QHeaderView::Interactive);
  breakdown_->resizeColumnToContents(0);
  // The measured width gets some padding and is then held to a minimum of 230 scaled units, so a
  // class of short names doesn't end up with a cramped first column.
  breakdown_->setColumnWidth(0, std::max(t.px(230), breakdown_->columnWidth(0) + t.px(SPACE_4)));
  for (int c = 1; c < columns; ++c) {
    header->setSectionResizeMode(c, QHeaderView::Fixed);
    breakdown_->setColumnWidth(c, t.px(c == columns - 1 ? 110 : 120));
  }
  // The table is as wide as its columns, its edge drawn round them.
  int total = 2 * breakdown_->frameWidth() + breakdown_->verticalScrollBar()->sizeHint().width() + 2;
  // Needs the final widths set above. At a scale of one, two categories and a 230-wide student
  // column add 230 + 120 + 120 + 110 = 580 to the frame, the scroll bar's room and the two spare
  // pixels.
  for (int c = 0; c < columns; ++c) total += breakdown_->columnWidth(c);
  // A maximum rather than a fixed width: in a window narrower than this the table can still shrink
  // and scroll sideways.
  breakdown_->setMaximumWidth(total);
  // The category names wrap at their column's width.
  header->setMinimumHeight(t.px(CONTROL_MD + SPACE_4));
}

// -------------------------------------------------------- student summary ---

QWidget* ClassesPage::build_summary_view() {
  ThemeManager& t = theme();
  // Page 0 is the no-students text and page 1 the picker with the summary. draw_summary() chooses
  // between them by number, so the pages must be added in this order.
  summary_stack_ = new QStackedWidget(sub_views_);
  summary_stack_->setObjectName(QStringLiteral("gradebook_summary_view"));
  auto* empty_box = new QWidget(summary_stack_);
  auto* empty_column = new QVBoxLayout(empty_box);
  empty_column->setContentsMargins(0, 0, 0, 0);
  empty_column->addWidget(muted_line(t, empty_box, no_students_text(), "gradebook_summary_no_students"));
  empty_column->addStretch(1);
  summary_stack_->addWidget(empty_box);

  auto* view = new QWidget(summary_stack_);
  auto* column = new QVBoxLayout(view);
  column->setContentsMargins(0, 0, 0, 0);
  t.bind(view, [&t, column] { column->setSpacing(t.px(SPACE_3)); });
  auto* picker = new WrapRow(view);
  t.bind(picker, [&t, picker] { picker->set_spacing(t.px(SPACE_3)); });
  auto* chooser = new QWidget(picker);
  auto* chooser_row = row_layout(t, chooser);
  chooser->setLayout(chooser_row);
  chooser_row->addWidget(make_label(t, chooser, QStringLiteral("Student:"), SLATE, font_label()));
  summary_picker_ = new QComboBox(chooser);
  summary_picker_->setObjectName(QStringLiteral("gradebook_summary_student"));
  summary_picker_->setAccessibleName(QStringLiteral("Student"));
  t.style_menu(summary_picker_);
  t.bind(summary_picker_, [&t, this] { summary_picker_->setFixedWidth(t.px(220)); });
  // activated fires only when the user picks an entry, not when code changes the box.
  // draw_summary() clears and refills this picker, and a signal that also fired then would send
  // each redraw back into pick_summary_student().
  connect(summary_picker_, &QComboBox::activated, this,
          [this](int index) { pick_summary_student(summary_picker_->itemText(index)); });
  chooser_row->addWidget(summary_picker_);
  picker->add(chooser);
  export_student_ =
      make_button(t, picker, QString::fromUtf8(icons::DOWNLOAD) + QStringLiteral("  Export this student (.docx)"),
                  "gradebook_export_student", sized(btn_primary(), 210));
  connect(export_student_, &QPushButton::clicked, this, &ClassesPage::export_student_summary);
  export_class_ =
      make_button(t, picker, QString::fromUtf8(icons::DOWNLOAD) + QStringLiteral("  Export whole class (.docx)"),
                  "gradebook_export_class", sized(btn_secondary(), 210));
  connect(export_class_, &QPushButton::clicked, this, &ClassesPage::export_class_summaries);
  export_cancel_ =
      make_button(t, picker, QStringLiteral("Cancel"), "gradebook_export_cancel", sized(btn_tertiary(), 80));
  connect(export_cancel_, &QPushButton::clicked, this, &ClassesPage::cancel_export);
  // Shown only while a whole-class export runs: export_class_summaries() reveals it and
  // end_export() hides it again.
  export_cancel_->hide();
  picker->add(export_student_);
  picker->add(export_class_);
  picker->add(export_cancel_);
  column->addWidget(picker);

  summary_scroll_ = transparent_scroll(view, QStringLiteral("gradebook_summary"), Qt::ScrollBarAlwaysOff);
  // The layout belongs to the scroll area's content widget and stays for the life of the view;
  // draw_summary() empties and refills it.
  summary_column_ = new QVBoxLayout(summary_scroll_->widget());
  t.bind(summary_scroll_, [&t, this] {
    summary_column_->setContentsMargins(0, 0, t.px(SPACE_3), 0);
    summary_column_->setSpacing(t.px(SPACE_3));
    // The cards are built with sizes taken from the theme at drawing time, so they're drawn again
    // here, but only when this sub-view is showing and a class is loaded.
    if (gradebook_view_ == "summary" && class_) draw_summary();
  });
  // The stretch gives the scroll area all the height left under the picker row.
  column->addWidget(summary_scroll_, 1);
  summary_stack_->addWidget(view);
  return summary_stack_;
}

// Stores the choice first, then loads the class again so the redraw uses its current roster. If
// the chosen student has left that roster meanwhile, draw_summary() falls back to the first one on
// it.
void ClassesPage::pick_summary_student(const QString& student) {
  summary_student_ = to_std(student);
  class_ = load_current_class();
  draw_gradebook();
}

namespace {

/// One block's assignment table in an inset card.
void assignment_table(ThemeManager& t, QWidget* parent, QVBoxLayout* into, const std::vector<gb::SummaryRow>& rows,
                      const std::function<void(const std::string&)>& open_entry) {
  QVBoxLayout* card = inset_card(t, parent, "gradebook_summary_table", into);
  // The labels and links are made children of the card itself, so they're destroyed along with it.
  QWidget* holder = card->parentWidget();
  auto* grid = new QGridLayout();
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(t.px(SPACE_4));
  grid->setVerticalSpacing(t.px(SPACE_2));
  // The assignment column is as wide as its longest name (wrapped at 200), so
  // the table stays compact on a wide window and still fits a narrow card.
  const int widths[4] = {90, 0, 90, 70};
  const char* heads[4] = {"Date", "Assignment", "Weight", "Result"};
  for (int c = 0; c < 4; ++c) {
    QLabel* head = make_label(t, holder, QString::fromLatin1(heads[c]), SLATE, font_eyebrow());
    // A zero width marks the assignment column, which has no heading minimum; it gets its floor of
    // 120 below and wraps at 200 in each row.
    if (widths[c] > 0) head->setMinimumWidth(t.px(widths[c]));
    grid->addWidget(head, 0, c);
  }
  // Row 0 holds the headings.
  int r = 1;
  for (const gb::SummaryRow& row : rows) {
    grid->addWidget(make_label(t, holder, qstr(format_date(row.date)), SLATE, font_caption()), r, 0);
    QLabel* name = make_label(t, holder, qstr(row.name), INK, font_body());
    name->setWordWrap(true);
    name->setMaximumWidth(t.px(200));
    grid->addWidget(name, r, 1);
    grid->addWidget(make_label(t, holder, qstr(gb::weight_text(row, "pts")), SLATE, font_caption()), r, 2);
    // Only a result that has a history entry becomes a link; without an entry there's nothing to
    // open, so the result is plain text.
    if (row.entry_id) {
      // An empty result shows as a dash, so the link still has something to click.
      auto* link = new QPushButton(qstr(row.awarded.empty() ? std::string("\u2014") : row.awarded), holder);
      link->setObjectName(QStringLiteral("gradebook_summary_result_link"));
      link->setAccessibleName(QStringLiteral("%1: %2, open in History").arg(qstr(row.name), link->text()));
      link->setToolTip(link->accessibleName());
      link->setCursor(Qt::PointingHandCursor);
      ButtonRecipe recipe{TRANSPARENT, TERTIARY_HOVER, PRIMARY_TEXT, 20, 0, RADIUS_SM, font_mono()};
      t.style_button(link, recipe);
      // The id is copied because row is a reference into the summary, which is gone by the time
      // anyone clicks.
      const std::string id = *row.entry_id;
      // The handler keeps its own copies of the callback and the id. Using holder as the context
      // ends the connection when the card is destroyed.
      QObject::connect(link, &QPushButton::clicked, holder, [open_entry, id] { open_entry(id); });
      grid->addWidget(link, r, 3, Qt::AlignLeft);
    } else {
      grid->addWidget(make_label(t, holder, qstr(row.awarded), INK, font_mono()), r, 3);
    }
    ++r;
  }
  grid->setColumnMinimumWidth(1, t.px(120));
  // Column 4 is left empty and takes all the spare width, which keeps the four real columns
  // together on the left.
  grid->setColumnStretch(4, 1);
  card->addLayout(grid);
}

}  // namespace

// Settles which student to show, brings the picker into line with that, then rebuilds every card
// from the current snapshot. With no students it stops at the message page and leaves the picker
// and the old cards alone.
void ClassesPage::draw_summary() {
  if (!class_) return;
  ThemeManager& t = theme();
  summary_line_->setText(
      QStringLiteral("One student's full breakdown \u2014 matches the printed \"Student Summary\" report format."));
  const std::vector<std::string> roster = class_->students();
  if (roster.empty()) {
    summary_stack_->setCurrentIndex(0);
    return;
  }
  summary_stack_->setCurrentIndex(1);
  // The chosen student survives a redraw as long as the roster still has them. With a roster of A,
  // B and C, a stored B is kept, while D or an empty name becomes A. The roster isn't empty here,
  // so front() is valid.
  if (std::find(roster.begin(), roster.end(), summary_student_) == roster.end()) summary_student_ = roster.front();
  summary_picker_->clear();
  for (const std::string& s : roster) summary_picker_->addItem(qstr(s));
  // Done after the fallback above, so the picker names the same student as the cards below it.
  summary_picker_->setCurrentText(qstr(summary_student_));

  drawn_snapshot_ = index_.snapshot();
  const gb::StudentSummary summary =
      gb::build_student_summary(*class_, gb::entries_of(*drawn_snapshot_), summary_student_);
  // The previous student's cards go before the new ones are added to the same column.
  clear_list(summary_column_);
  QWidget* holder = summary_scroll_->widget();
  QVBoxLayout* grade_card = inset_card(t, holder, "gradebook_summary_grade", summary_column_);
  auto* grade_row = new QHBoxLayout();
  grade_row->setContentsMargins(0, 0, 0, 0);
  grade_row->addWidget(
      make_label(t, grade_card->parentWidget(), QStringLiteral("Calculated Grade:"), SLATE, font_body_bold()));
  QLabel* grade =
      make_label(t, grade_card->parentWidget(),
                 qstr(gb::format_calculated_grade(summary.overall_pct, *class_, grade_scale())), INK, font_mono_bold());
  grade->setObjectName(QStringLiteral("gradebook_summary_grade_value"));
  grade_row->addWidget(grade);
  grade_row->addStretch(1);
  grade_card->addLayout(grade_row);

  // Wraps the member function so that assignment_table() can hand it to each link without knowing
  // about the page.
  const auto open = [this](const std::string& id) { open_entry(id); };
  // Each category gets its heading and table, even one with no assignments. Headings count from 1,
  // so the category at index 0 is passed as number 1.
  for (std::size_t i = 0; i < summary.categories.size(); ++i) {
    QLabel* heading =
        make_label(t, holder, qstr(gb::category_heading(i + 1, summary.categories[i])), INK, font_subsection());
    heading->setObjectName(QStringLiteral("gradebook_summary_heading"));
    summary_column_->addWidget(heading);
    assignment_table(t, holder, summary_column_, summary.categories[i].assignments, open);
  }
  // Unlike the categories, this block appears only when it has something to list.
  if (!summary.uncategorized.empty()) {
    QLabel* heading = make_label(t, holder, QStringLiteral("Uncategorized"), INK, font_subsection());
    heading->setObjectName(QStringLiteral("gradebook_summary_heading"));
    summary_column_->addWidget(heading);
    assignment_table(t, holder, summary_column_, summary.uncategorized, open);
  }
  const std::string comment = gb::build_overall_comment(summary);
  // With no comment text, both the heading and its card are left out.
  if (!comment.empty()) {
    QLabel* heading = make_label(t, holder, QStringLiteral("Comment"), INK, font_subsection());
    heading->setObjectName(QStringLiteral("gradebook_summary_heading"));
    summary_column_->addWidget(heading);
    QVBoxLayout* card = inset_card(t, holder, "gradebook_summary_comment", summary_column_);
    QLabel* text = make_label(t, card->parentWidget(), qstr(comment), INK, font_body());
    text->setObjectName(QStringLiteral("gradebook_summary_comment_text"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->setMaximumWidth(t.px(760));
    card->addWidget(text);
  }
  // Takes up the leftover height so that the cards stay packed at the top.
  summary_column_->addStretch(1);
}

// ---------------------------------------------------------------- exports ---

void ClassesPage::export_student_summary() {
  // draw_summary() fills in the student's name, so until it has run for a class with a roster
  // there is nothing to export.
  if (!class_ || summary_student_.empty()) return;
  const QString path =
      choose_save_(QStringLiteral("Export student summary"), qstr(gb::student_summary_file_name(summary_student_)),
                   QString::fromLatin1(WORD_FILTER));
  if (path.isEmpty()) return;
  // The job works on copies of the record, student, scale and header. Picking another student or
  // loading the class again while the file is being written doesn't change the report.
  const ClassRecord record = *class_;
  const std::string student = summary_student_;
  const GradeScale scale = grade_scale();
  const gb::ReportHeader header =
      services().config().read([&](const AppConfig& c) { return gb::report_header(c, record); });
  // The one thing the job shares with the page rather than copies. [=] captures this pointer, so
  // index_ has to outlive the job.
  HistoryIndex* index = &index_;
  const std::filesystem::path out = qstr_to_path(path);
  export_student_->setEnabled(false);
  auto job = services().jobs().submit([=](JobContext&) {
    const auto snapshot = fresh_snapshot(index);
    gb::export_student_summary_docx(header, record, gb::entries_of(*snapshot), student, scale, out);
    // The value carries no information; it gives the job a result type, and the callback tells
    // success from failure by ok() alone.
    return true;
  });
  poller_->watch<bool>(job, [this, path](Outcome<bool> outcome) {
    export_student_->setEnabled(true);
    if (!outcome.ok()) {
      prompts_.error(QStringLiteral("Export failed"), qstr(outcome.failure().message));
      return;
    }
    prompts_.info(QStringLiteral("Exported"), QStringLiteral("Saved to %1").arg(path));
  });
}

void ClassesPage::export_class_summaries() {
  // A set cancel_export_ means a whole-class export is still running, so a second one isn't
  // started. An empty roster would give a report with no students in it.
  if (!class_ || class_->students().empty() || cancel_export_) return;
  const QString path =
      choose_save_(QStringLiteral("Export whole class"), qstr(gb::class_summaries_file_name(class_->name())),
                   QString::fromLatin1(WORD_FILTER));
  if (path.isEmpty()) return;
  const ClassRecord record = *class_;
  const GradeScale scale = grade_scale();
  const gb::ReportHeader header =
      services().config().read([&](const AppConfig& c) { return gb::report_header(c, record); });
  HistoryIndex* index = &index_;
  const std::filesystem::path out = qstr_to_path(path);
  auto job = services().jobs().submit([=](JobContext& context) {
    const auto snapshot = fresh_snapshot(index);
    return gb::export_class_summaries_docx(header, record, gb::entries_of(*snapshot), scale, out,
                                           [&context](std::size_t done, std::size_t total) {
                                             // A cancel request is noticed here, each time the
                                             // exporter reports progress, and before that progress
                                             // is passed on.
                                             context.check_cancelled();
                                             context.report(done, total, gb::report_progress_text(done, total));
                                           });
  });
  // Holds a copy of the job handle for cancel_export() to use, and marks the export as running
  // until end_export() clears it. The lambda is mutable so that it can call cancel() on its own
  // copy.
  cancel_export_ = [job]() mutable { job.cancel(); };
  export_class_->setEnabled(false);
  // The button doubles as the progress display. It starts at zero out of the roster's size, and
  // the progress callback below replaces the text as the job reports.
  export_class_->setText(qstr(gb::report_progress_text(0, record.students().size())));
  export_cancel_->show();
  poller_->watch<std::size_t>(
      job,
      [this, path](Outcome<std::size_t> outcome) {
        // Runs first whatever the outcome, so the buttons are back to normal before any message
        // box appears.
        end_export();
        if (!outcome.ok()) {
          // A cancelled export was the user's own choice, so it ends without an error message.
          if (outcome.failure().kind != FailureKind::cancelled)
            prompts_.error(QStringLiteral("Export failed"), qstr(outcome.failure().message));
          return;
        }
        prompts_.info(QStringLiteral("Exported"),
                      QStringLiteral("Saved %1 student summaries to %2").arg(outcome.value()).arg(path));
      },
      [this](const JobProgress& progress) { export_class_->setText(qstr(progress.text)); });
}

// Only asks the job to stop. The buttons change back when the outcome arrives and end_export()
// runs. The test matters because calling an empty function would throw.
void ClassesPage::cancel_export() {
  if (cancel_export_) cancel_export_();
}

// Undoes what export_class_summaries() did to the buttons. Clearing cancel_export_ is what lets
// the next whole-class export start.
void ClassesPage::end_export() {
  cancel_export_ = nullptr;
  export_class_->setEnabled(true);
  // Restores the caption given in build_summary_view(), which progress text had replaced; a change
  // to one needs the same change in the other.
  export_class_->setText(QString::fromUtf8(icons::DOWNLOAD) + QStringLiteral("  Export whole class (.docx)"));
  export_cancel_->hide();
}

}  // namespace penrova::ui
