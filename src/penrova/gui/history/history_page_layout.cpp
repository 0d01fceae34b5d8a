// The layout of the History page: the list panel, the detail panel and the
// detail of one entry, rebuilt from scratch each time an entry is shown.
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "penrova/gui/design/card.h"
#include "penrova/gui/design/eliding_label.h"
#include "penrova/gui/design/form_parts.h"
#include "penrova/gui/design/icons.h"
#include "penrova/gui/design/job_poller.h"
#include "penrova/gui/design/qt_convert.h"
#include "penrova/gui/design/text_label.h"
#include "penrova/gui/design/theme.h"
#include "penrova/gui/design/tooltip.h"
#include "penrova/gui/history/agreement_card.h"
#include "penrova/gui/history/history_list_model.h"
#include "penrova/gui/history/history_page.h"
#include "penrova/history/agreement.h"
#include "penrova/history/detail_view.h"
#include "penrova/history/history_texts.h"
#include "penrova/reports/report_export.h"
#include "penrova/shell/app_services.h"

namespace penrova::ui {

using namespace theme;
namespace hv = history_view;

namespace {

constexpr int BACK_WIDTH = 150;
constexpr int WRAP_WIDTH = 380;
constexpr int TRANSCRIPTION_HEIGHT = 150;
constexpr int TEACHER_SCORE_WIDTH = 90;

QString words(const char* text) { return QString::fromUtf8(text); }

// Plain text format is forced because entry data such as feedback and criterion names passes
// through here. With QLabel's default of guessing the format, text holding angle brackets could be
// drawn as rich text and lose characters.
QLabel* make_label(ThemeManager& t, QWidget* parent, const QString& text, const char* name, const ColorPair& color,
                   const FontSpec& font) {
  auto* label = new TextLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);
  t.style_label(label, color, font);
  return label;
}

/// A label wrapped at the page's wrap width (less where the panel is narrower).
QLabel* wrapped_label(ThemeManager& t, QWidget* parent, const QString& text, const char* name, const ColorPair& color,
                      const FontSpec& font) {
  QLabel* label = make_label(t, parent, text, name, color, font);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // The width limit is a maximum, not a fixed width, so the label can still shrink and wrap in a
  // narrower panel. It is worked out from t.px inside the bound callback, like the other scaled
  // sizes on this page.
  t.bind(label, [&t, label] { label->setMaximumWidth(t.px(WRAP_WIDTH)); });
  return label;
}

// Adds a framed box to the given column and returns the layout inside it. The caller must not add
// the box again: it only fills the returned layout, whose margins and spacing are already bound
// here. The box belongs to parent, so it goes away with the detail it was built for.
QVBoxLayout* inset_box(ThemeManager& t, QWidget* parent, const char* name, QVBoxLayout* column) {
  auto* box = new QFrame(parent);
  box->setObjectName(QString::fromLatin1(name));
  t.style_frame(box, level_1_inset());
  auto* inner = new QVBoxLayout(box);
  t.bind(box, [&t, inner] {
    inner->setContentsMargins(t.px(SPACE_4), t.px(SPACE_3), t.px(SPACE_4), t.px(SPACE_3));
    inner->setSpacing(t.px(SPACE_2));
  });
  column->addWidget(box);
  return inner;
}

}  // namespace

// Builds the fixed frame of the page. Both panels are made here, and later only the content inside
// the detail's scroll area is replaced by clear_detail and build_detail. The list panel has the
// stretch in the left column, so it takes the spare height and the agreement card keeps the height
// it asks for.
void HistoryPage::build() {
  ThemeManager& t = theme();
  auto* layout = new QHBoxLayout(this);
  // The list over the Agreement card, the detail beside them.
  auto* left = new QVBoxLayout();
  left->setContentsMargins(0, 0, 0, 0);
  left->addWidget(build_list_panel(), 1);
  // The card knows entries only by id. Its callback goes through the page's own selection, so an
  // entry picked there is handled by select_entry_by_id instead of by the card.
  agreement_ = new AgreementCard(t, this, [this](const std::string& id) { select_entry_by_id(id); });
  left->addWidget(agreement_);
  // Half for the list: in the default windows (at most 1180 wide) a third
  // left a row no room for a name with its score and date.
  layout->addLayout(left, 1);
  layout->addWidget(build_detail_panel(), 1);
  t.bind(this, [&t, layout, left] {
    layout->setContentsMargins(t.px(SPACE_5), t.px(SPACE_4), t.px(SPACE_5), t.px(SPACE_4));
    layout->setSpacing(t.px(SPACE_3));
    left->setSpacing(t.px(SPACE_3));
  });
}

// Builds the filters, the list and the export row in one card. The contents are children of the
// card, but what is returned for the page layout is card->outer(), the widget to be placed.
// build_detail_panel follows the same pattern.
QWidget* HistoryPage::build_list_panel() {
  ThemeManager& t = theme();
  auto* card = new Card(t, this, "sm");
  card->setObjectName(QStringLiteral("history_list_card"));
  auto* column = new QVBoxLayout(card);
  column->addWidget(make_label(t, card, words(hv::LIST_HEADER), "history_list_header", INK, font_section()));
  build_filter_rows(card, column);

  // The stack holds two pages, the empty-list text and the list, and shows one at a time, so
  // switching between them leaves the filters above and the export row below where they are.
  list_stack_ = new QStackedWidget(card);
  list_stack_->setObjectName(QStringLiteral("history_list_stack"));
  auto* empty = make_label(t, list_stack_, words(hv::EMPTY_LIST), "history_empty", MUTED, font_body());
  empty->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  list_stack_->addWidget(empty);

  model_ = new HistoryListModel(this);
  list_ = new QListView(list_stack_);
  list_->setObjectName(QStringLiteral("history_list"));
  list_->setAccessibleName(words(hv::LIST_HEADER));
  list_->setModel(model_);
  // A view does not take ownership of its delegate, so the list is given as the parent to have it
  // deleted along with the list.
  auto* rows = new HistoryRowDelegate(list_);
  list_->setItemDelegate(rows);
  // Equal rows let the view lay out 20,000 of them without asking each one.
  list_->setUniformItemSizes(true);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Cut a long row in the middle, so the score at its end stays in view.
  list_->setTextElideMode(Qt::ElideRight);  // the row delegate cuts the rubric first; the end goes last
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setMouseTracking(true);
  // Both signals lead to show_row. The first covers a mouse click; the second adds the Enter key
  // and whatever else the platform counts as activation, so show_row can be called again for a row
  // that is already shown.
  connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) { show_row(index.row()); });
  connect(list_, &QListView::activated, this, [this](const QModelIndex& index) { show_row(index.row()); });
  t.bind(list_, [&t, this, rows] {
    list_->setFont(t.font(font_body()));
    // The delegate is told the left and right padding together, so it must stay twice the %4 value
    // in the style sheet. If SPACE_4 came to 12 pixels, the sheet would pad 12 on each side and
    // the delegate would be given 24.
    rows->set_padding(2 * t.px(SPACE_4));  // the items' padding below
    // Each arg call fills the lowest numbered markers still left, so the chain must keep the order
    // %1 to %8. The two calls that take a pair of strings fill two markers at once, and %2 is
    // replaced in both places where it stands.
    list_->setStyleSheet(QStringLiteral("QListView#history_list { background: transparent; border: none; outline: 0; }"
                                        "QListView#history_list::item { background: %1; color: %2; border-radius: %3px;"
                                        " padding: 0px %4px; margin-bottom: %5px; height: %6px; }"
                                        "QListView#history_list::item:hover { background: %7; }"
                                        "QListView#history_list::item:selected { background: %8; color: %2; }")
                             .arg(t.hex(SURFACE_2), t.hex(INK))
                             .arg(t.px(RADIUS_MD))
                             .arg(t.px(SPACE_4))
                             .arg(t.px(SPACE_2))
                             .arg(t.px(CONTROL_MD))
                             .arg(t.hex(TERTIARY_HOVER), t.hex(PRIMARY_TINT)));
  });
  list_stack_->addWidget(list_);
  // "No graded submissions yet." waits for a read of the folder to say so.
  list_stack_->setCurrentWidget(list_);
  column->addWidget(list_stack_, 1);
  build_export_row(card, column);

  t.bind(card, [&t, column] {
    column->setContentsMargins(t.px(SPACE_CARD), t.px(SPACE_CARD), t.px(SPACE_CARD), t.px(SPACE_CARD));
    column->setSpacing(t.px(SPACE_3));
  });
  return card->outer();
}

// Builds the header, the scroll area and the three action buttons. The header and the buttons stay
// for the life of the page; only what is inside the scroll area changes from entry to entry.
QWidget* HistoryPage::build_detail_panel() {
  ThemeManager& t = theme();
  auto* card = new Card(t, this, "sm");
  card->setObjectName(QStringLiteral("history_detail_card"));
  auto* column = new QVBoxLayout(card);

  auto* header_row = new QHBoxLayout();
  header_row->setContentsMargins(0, 0, 0, 0);
  ButtonRecipe back_recipe = btn_secondary(CONTROL_SM);
  back_recipe.width = BACK_WIDTH;
  auto* back =
      make_button(t, card, icons::with_label(icons::BACK, words(hv::BACK_LABEL)), "history_back_button", back_recipe);
  connect(back, &QPushButton::clicked, this, &HistoryPage::go_back);
  header_row->addWidget(back);
  // A long name is cut with "…", never widens the page.
  header_ = new ElidingLabel(words(hv::NO_SELECTION), card);
  header_->setObjectName(QStringLiteral("history_detail_header"));
  t.style_label(header_, INK, font_section());
  header_row->addWidget(header_, 1);
  column->addLayout(header_row);

  // With no horizontal scroll bar, content wider than the panel could not be reached. That is why
  // long texts in the detail use wrapped labels and the thumbnails are broken into rows by the
  // viewport's width.
  detail_scroll_ = transparent_scroll(card, QStringLiteral("history_detail"), Qt::ScrollBarAlwaysOff);
  detail_scroll_->setAccessibleName(QStringLiteral("Entry details"));
  column->addWidget(detail_scroll_, 1);
  // This first call needs header_ and detail_scroll_, which exist by now. The action buttons are
  // created further down, which is why clear_detail tests regrade_button_ before it touches them
  // and why they are disabled separately at the end.
  clear_detail();

  regrade_button_ = make_button(t, card, icons::with_label(icons::REFRESH, words(hv::REGRADE_LABEL)),
                                "history_regrade_button", btn_primary());
  tooltip::attach(regrade_button_, words(hv::REGRADE_TOOLTIP));
  connect(regrade_button_, &QPushButton::clicked, this, &HistoryPage::grade_again);
  column->addWidget(regrade_button_);
  export_button_ = make_button(t, card, icons::with_label(icons::DOWNLOAD, words(hv::EXPORT_LABEL)),
                               "history_export_button", btn_secondary());
  connect(export_button_, &QPushButton::clicked, this, &HistoryPage::export_report);
  column->addWidget(export_button_);
  delete_button_ = make_button(t, card, icons::with_label(icons::DELETE, words(hv::DELETE_LABEL)),
                               "history_delete_button", btn_destructive());
  connect(delete_button_, &QPushButton::clicked, this, &HistoryPage::delete_entry);
  column->addWidget(delete_button_);
  set_actions_enabled(false);

  t.bind(card, [&t, column, header_row] {
    column->setContentsMargins(t.px(SPACE_CARD), t.px(SPACE_CARD), t.px(SPACE_CARD), t.px(SPACE_CARD));
    column->setSpacing(t.px(SPACE_3));
    header_row->setSpacing(t.px(SPACE_4));
  });
  return card->outer();
}

// Uses all three buttons without a null check, so it may be called only once build_detail_panel
// has created the last of them. clear_detail tests regrade_button_ alone as the sign of that.
void HistoryPage::set_actions_enabled(bool on) {
  regrade_button_->setEnabled(on);
  export_button_->setEnabled(on);
  delete_button_->setEnabled(on);
}

// Puts an empty content widget in the scroll area and returns the panel to its state without a
// selection. It leaves selected_ alone, so show_entry can set the entry first and build from it
// afterwards.
void HistoryPage::clear_detail() {
  // The new number makes a thumbnail job started for the previous detail stale: its callback
  // compares the number it captured with this one and drops the result when they differ.
  ++detail_serial_;
  // These three point at widgets inside the old content, which setWidget deletes below. They are
  // reset first so that none is left pointing at a deleted widget.
  transcription_ = nullptr;
  regrade_text_button_ = nullptr;
  teacher_score_ = nullptr;
  detail_content_ = new QWidget(detail_scroll_);
  detail_content_->setObjectName(QStringLiteral("history_detail_content"));
  detail_scroll_->setWidget(detail_content_);  // deletes the previous detail
  if (header_) header_->set_full_text(words(hv::NO_SELECTION));
  if (regrade_button_) set_actions_enabled(false);
}

// Replaces the shown detail with one for the given entry. A null entry changes nothing, so the
// earlier selection and its detail stay on screen. The order matters: clear_detail disables the
// buttons and resets the header, then build_detail fills both content and header, and the buttons
// come back last.
void HistoryPage::show_entry(HistorySnapshot::EntryPtr entry) {
  if (!entry) return;
  selected_ = std::move(entry);
  clear_detail();
  build_detail();
  set_actions_enabled(true);
  // The button outlives the detail, so its plain label is put back for the new entry, whatever it
  // said for the one before.
  regrade_button_->setText(icons::with_label(icons::REFRESH, words(hv::REGRADE_LABEL)));
}

// Fills the empty content widget from top to bottom with the parts of the selected entry. It
// expects selected_ to be set and clear_detail to have just run, since it adds a new layout to
// detail_content_. Parts with no text, such as flags, earlier grades or overall feedback, are left
// out along with their headings.
void HistoryPage::build_detail() {
  ThemeManager& t = theme();
  const GradeScale scale = services().config().read([](const AppConfig& c) { return c.grade_scale(); });
  const hv::HistoryDetail detail = hv::history_detail(*selected_, scale);
  header_->set_full_text(qstr(detail.header));

  QWidget* content = detail_content_;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  t.bind(content, [&t, column] { column->setSpacing(t.px(SPACE_4)); });

  // The page thumbnails arrive from a background load; their place is kept.
  auto* pages = new QWidget(content);
  pages->setObjectName(QStringLiteral("history_pages"));
  auto* pages_column = new QVBoxLayout(pages);
  pages_column->setContentsMargins(0, 0, 0, 0);
  t.bind(pages, [&t, pages_column] { pages_column->setSpacing(t.px(SPACE_3)); });
  // A hidden widget takes no room in a box layout, so an entry whose page files are all gone shows
  // no gap here. fill_thumbnails shows the holder once it has something to put in it.
  pages->hide();
  column->addWidget(pages);
  load_thumbnails_for_detail(pages, pages_column, 0);

  column->addWidget(make_label(t, content, qstr(detail.score_line), "history_score", INK, font_section()));

  // The teacher's own total, beside the model's score (which it never replaces).
  auto* mine = new QHBoxLayout();
  mine->setContentsMargins(0, 0, 0, 0);
  mine->addWidget(make_label(t, content, words(hv::MY_SCORE_LABEL), "history_my_score_label", INK, font_body_bold()));
  teacher_score_ = new QLineEdit(qstr(hv::teacher_score_text(*selected_)), content);
  teacher_score_->setObjectName(QStringLiteral("history_teacher_score"));
  teacher_score_->setAccessibleName(words(hv::MY_SCORE_LABEL));
  teacher_score_->setPlaceholderText(words(hv::MY_SCORE_PLACEHOLDER));
  t.style_entry(teacher_score_);
  t.bind(teacher_score_, [&t, this] { teacher_score_->setFixedWidth(t.px(TEACHER_SCORE_WIDTH)); });
  tooltip::attach(teacher_score_, words(hv::MY_SCORE_TOOLTIP));
  // Enter in the field and the Save button run the same slot, so both ways of saving behave alike.
  connect(teacher_score_, &QLineEdit::returnPressed, this, &HistoryPage::save_teacher_score);
  mine->addWidget(teacher_score_);
  const std::string out_of = hv::teacher_score_out_of(*selected_);
  // The maximum is shown only when there is one to show; with an empty text the Save button
  // follows the field directly.
  if (!out_of.empty()) mine->addWidget(make_label(t, content, qstr(out_of), "history_my_score_of", MUTED, font_body()));
  QPushButton* save_mine =
      make_button(t, content, words(hv::MY_SCORE_SAVE), "history_save_teacher_score", btn_secondary(CONTROL_SM));
  connect(save_mine, &QPushButton::clicked, this, &HistoryPage::save_teacher_score);
  mine->addWidget(save_mine);
  mine->addStretch(1);
  // The row is a bare layout with no widget of its own, so its spacing is bound to the content
  // widget that owns it.
  t.bind(content, [&t, mine] { mine->setSpacing(t.px(SPACE_3)); });
  column->addLayout(mine);

  // What to check before trusting the score comes right under it.
  if (!detail.flags.empty()) {
    column->addWidget(make_label(t, content, icons::with_label(icons::FLAG, words(hv::FLAGS_HEADING)),
                                 "history_flags_heading", WARNING, font_subsection()));
    column->addWidget(wrapped_label(t, content, qstr(detail.flags), "history_flags", INK, font_body()));
  }

  if (!detail.earlier_heading.empty()) {
    QVBoxLayout* box = inset_box(t, content, "history_earlier", column);
    box->addWidget(
        make_label(t, content, qstr(detail.earlier_heading), "history_earlier_heading", INK, font_subsection()));
    for (const std::string& line : detail.earlier_lines)
      box->addWidget(make_label(t, content, qstr(line), "history_earlier_line", MUTED, font_mono()));
  }

  // What the grade was read from, open to correction before grading again.
  column->addWidget(make_label(t, content, words(hv::TRANSCRIPTION_HEADING), "history_transcription_heading", INK,
                               font_subsection()));
  if (detail.transcription_edited) {
    column->addWidget(make_label(t, content, icons::with_label(icons::EDIT, words(TRANSCRIPTION_CORRECTED_NOTE)),
                                 "history_transcription_edited", PRIMARY_TEXT, font_caption()));
  }
  transcription_ = new QPlainTextEdit(qstr(detail.transcription), content);
  // The text is read back from the box instead of copied from the detail because the editor
  // normalises what it is given: a line break stored as carriage return and line feed comes back
  // as a line feed alone. Comparing later text with this copy then shows only real edits.
  shown_transcription_ = to_std(transcription_->toPlainText());
  transcription_->setObjectName(QStringLiteral("history_transcription"));
  transcription_->setAccessibleName(words(hv::TRANSCRIPTION_HEADING));
  t.style_textbox(transcription_);
  // With a fixed height, a long transcription scrolls inside its own box and does not push the
  // criteria far down the page.
  t.bind(transcription_, [&t, this] { transcription_->setFixedHeight(t.px(TRANSCRIPTION_HEIGHT)); });
  column->addWidget(transcription_);
  regrade_text_button_ = make_button(t, content, icons::with_label(icons::REFRESH, words(hv::REGRADE_FROM_TEXT_LABEL)),
                                     "history_regrade_text_button", btn_secondary(CONTROL_SM));
  connect(regrade_text_button_, &QPushButton::clicked, this, &HistoryPage::regrade_from_text);
  column->addWidget(regrade_text_button_, 0, Qt::AlignLeft);

  for (const hv::CriterionLine& criterion : detail.criteria) {
    QVBoxLayout* box = inset_box(t, content, "history_criterion", column);
    // The row has no parent yet, so its labels are created as children of content. Qt moves them
    // into the inset box when addLayout attaches the row to it.
    auto* top = new QHBoxLayout();
    top->setContentsMargins(0, 0, 0, 0);
    QLabel* name = make_label(t, content, qstr(criterion.name), "history_criterion_name", INK, font_body_bold());
    name->setWordWrap(true);
    top->addWidget(name, 1);
    // The name takes the stretch and may wrap; aligning the points to the top keeps them level
    // with its first line.
    top->addWidget(make_label(t, content, qstr(criterion.points), "history_criterion_points", SLATE, font_mono()), 0,
                   Qt::AlignRight | Qt::AlignTop);
    box->addLayout(top);
    if (!criterion.feedback.empty())
      box->addWidget(
          wrapped_label(t, content, qstr(criterion.feedback), "history_criterion_feedback", SLATE, font_body()));
  }

  if (!detail.overall_feedback.empty()) {
    column->addWidget(
        make_label(t, content, words(hv::OVERALL_FEEDBACK), "history_overall_heading", INK, font_subsection()));
    column->addWidget(
        wrapped_label(t, content, qstr(detail.overall_feedback), "history_overall_feedback", INK, font_body()));
  }
  // Takes up any height left over, so the parts of a short entry stay together at the top.
  column->addStretch(1);
}

// Starts a background job that finds which pages exist, picks the box size and decodes what the
// cache lacks, then hands the result to fill_thumbnails. An entry with no page paths starts no
// job, and its holder stays hidden.
void HistoryPage::load_thumbnails_for_detail(QWidget* holder, QVBoxLayout* column, int insert_at) {
  const std::vector<std::string> pages = selected_->pages();
  if (pages.empty()) return;
  // Thumbnails are decoded at their size on screen. The box depends on how
  // many pages exist, which only the look on disk tells, so the job is told
  // which pages each size already has.
  const int small = theme().px(hv::MULTI_PAGE_BOX);
  const int large = theme().px(hv::SINGLE_PAGE_BOX);
  std::vector<std::string> known_small, known_large;
  for (const std::string& page : pages) {
    // A kept null image counts as found too, so a file that could not be decoded once at this size
    // is not tried again each time the entry is shown.
    if (thumbnails_.find(page, small)) known_small.push_back(page);
    if (thumbnails_.find(page, large)) known_large.push_back(page);
  }
  const std::uint64_t serial = detail_serial_;
  auto job = services().jobs().submit([pages, known_small, known_large, small, large](JobContext&) {
    // Passing every page as already known makes this first look check existence only. Nothing is
    // decoded, so the box of 0 is never used.
    const std::vector<PageThumbnail> looked = load_thumbnails(pages, pages, 0);
    std::size_t existing = 0;
    for (const PageThumbnail& page : looked) existing += page.exists ? 1 : 0;
    // thumbnail_box is compared with the unscaled constant, and the scaled size is chosen only
    // afterwards. The count is of files found: of four paths with one file gone, three are
    // counted.
    const bool several = hv::thumbnail_box(existing) == hv::MULTI_PAGE_BOX;
    const int box = several ? small : large;
    return std::make_pair(box, load_thumbnails(pages, several ? known_small : known_large, box));
  });
  QPointer<QWidget> guard(holder);
  poller_->watch<std::pair<int, std::vector<PageThumbnail>>>(
      job, [this, guard, column, insert_at, serial](Outcome<std::pair<int, std::vector<PageThumbnail>>> outcome) {
        // A result is dropped if the job failed, the holder has been deleted or another detail has
        // been built since. The guard also covers column, a plain pointer to a layout owned by the
        // holder, which may be used only while the holder lives.
        if (!outcome.ok() || !guard || serial != detail_serial_) return;
        fill_thumbnails(guard, column, insert_at, outcome.value().second, outcome.value().first);
      });
}

// Runs on the job's result: first brings the cache up to date, then builds the optional line about
// the pages, the grid and the caption, in that order from insert_at on. If no file exists it
// returns early and the holder stays hidden.
void HistoryPage::fill_thumbnails(QWidget* holder, QVBoxLayout* column, int insert_at,
                                  const std::vector<PageThumbnail>& pages, int box) {
  ThemeManager& t = theme();
  QStringList existing;
  for (const PageThumbnail& page : pages) {
    if (!page.exists) continue;
    existing << qstr(page.path);
    // A page decoded just now is kept; one decoded before is taken from the cache.
    if (!thumbnails_.find(page.path, box)) {
      thumbnails_.insert(page.path, box, page.image);
      ++decoded_;
    }
  }
  if (existing.isEmpty()) return;

  const std::string line = hv::pages_line(static_cast<std::size_t>(existing.size()));
  if (!line.empty())
    column->insertWidget(insert_at++, make_label(t, holder, qstr(line), "history_pages_line", SLATE, font_body()));
  auto* row = new QWidget(holder);
  row->setObjectName(QStringLiteral("history_thumbnails"));
  auto* grid = new QGridLayout(row);
  grid->setContentsMargins(0, 0, 0, 0);
  const int gap = t.px(SPACE_3);
  grid->setSpacing(gap);
  // One gap is added to the width because the last column needs none after it. A viewport of 500
  // with a gap of 12 and a box of 150 gives 512 / 162, so 3 columns; a viewport narrower than one
  // box still gets 1.
  const int columns = std::max(1, (detail_scroll_->viewport()->width() + gap) / (box + gap));
  int shown = 0;
  for (int i = 0; i < existing.size(); ++i) {
    const QImage image = *thumbnails_.find(to_std(existing[i]), box);
    if (image.isNull()) continue;  // can't be decoded: left out of the row
    auto* thumb = new TextLabel(row);
    thumb->setObjectName(QStringLiteral("history_thumbnail"));
    thumb->setAccessibleName(QStringLiteral("Page %1").arg(i + 1));
    thumb->setPixmap(QPixmap::fromImage(image));
    // The page's own shape, never squeezed by the row, with an edge so a
    // white page shows on the white card.
    thumb->setStyleSheet(
        QStringLiteral("QLabel { border: 1px solid %1; background: transparent; }").arg(t.hex(BORDER_STRONG)));
    // The two extra pixels each way make room for the 1-pixel border on both sides: an image of
    // 150 by 112 gets a label of 152 by 114.
    thumb->setFixedSize(image.size() + QSize(2, 2));
    thumb->setCursor(Qt::PointingHandCursor);
    // The index counts existing files, not thumbnails shown, so it matches the path list stored
    // beside it. If the second of three files can't be decoded, the two thumbnails carry 0 and 2
    // and are named Page 1 and Page 3, but sit in cells 0 and 1.
    thumb->setProperty("history_thumbnail_index", i);
    thumb->setProperty("history_thumbnail_pages", existing);
    grid->addWidget(thumb, shown / columns, shown % columns, Qt::AlignLeft | Qt::AlignTop);
    ++shown;
  }
  // Thumbnails use columns 0 to columns - 1. The stretch goes to the empty column after them,
  // which takes the spare width and keeps them together on the left.
  grid->setColumnStretch(columns, 1);
  column->insertWidget(insert_at++, row);
  column->insertWidget(insert_at, make_label(t, holder, words(hv::THUMBNAIL_CAPTION), "history_thumbnail_caption",
                                             MUTED, font_caption()));
  holder->show();
}

}  // namespace penrova::ui
