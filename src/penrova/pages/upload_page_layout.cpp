// The layout of Upload & Grade: the file-queue card on the left, the grading
// form and the live queue on the right. Sizes follow the theme's scale.
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>
#include <vector>

#include "penrova/pages/upload_page.h"
#include "penrova/ui/card.h"
#include "penrova/ui/icons.h"
#include "penrova/ui/page_title.h"
#include "penrova/ui/qt_convert.h"
#include "penrova/ui/theme.h"
#include "penrova/ui/tooltip.h"
#include "penrova/ui/widgets/grading_form.h"
#include "penrova/ui/widgets/queue_list.h"

namespace penrova::ui {

using namespace theme;

namespace {

constexpr const char* INTRO =
    "One file per class. Ostrel grades them one after another and saves each class's spreadsheet as it finishes — "
    "start it in the evening and read the results in the morning.";
constexpr const char* ADD_TOOLTIP =
    "Choose the PDFs (or Word files, or images) to grade. Each one is set up separately — its own class, rubric and "
    "page count — so a whole grade's worth of classes can go in at once.";
constexpr const char* START_TOOLTIP =
    "Works through every waiting file in order. You can close nothing and walk away — each file's spreadsheet is "
    "written the moment that file finishes, so a run that's interrupted still leaves you the classes it got through.";
constexpr const char* STOP_TOOLTIP =
    "Stops after the paper being graded right now. Files already finished keep their spreadsheets; the rest go back "
    "to waiting.";
constexpr const char* CLEAR_TOOLTIP =
    "Empties this list of files. Nothing already graded is affected — that's in History, the gradebook and the "
    "spreadsheets.";
constexpr const char* FOLDER_TOOLTIP = "The folder each class's finished spreadsheet is saved into.";
constexpr const char* SPEED_TOOLTIP =
    "How many papers Ostrel marks at the same time. Nearly all of a paper's time is spent waiting for DeepSeek to "
    "answer, so 3 at once is close to three times faster. Go too high and DeepSeek starts rate-limiting the account, "
    "which is slower than not asking — 3 is the sweet spot, 1 is the old strictly-one-at-a-time behaviour.";

// The recipe comes in by value, so the width lands on a copy: the same secondary recipe serves
// "Add files" at 140 and "Clear list" at 120.
ButtonRecipe sized(ButtonRecipe r, int width) {
  r.width = width;
  return r;
}

// Shared by the queue header's buttons and the folder row's "Change…" button, which differ in
// width and hover colour alone. The width is in unscaled units.
ButtonRecipe queue_header_button(int width, const ColorPair& hover) {
  ButtonRecipe r{SECONDARY, hover, INK, 26, width};
  r.font = font_label();
  r.border_width = 1;
  return r;
}

// Font and colour are read from the theme inside the binding, so every run of it picks up the
// current scale and palette. The text is an icon-font character, hence the plain accessible name.
QLabel* glyph(ThemeManager& t, QWidget* parent, const char* icon) {
  auto* label = new QLabel(QString::fromUtf8(icon), parent);
  label->setAccessibleName(QStringLiteral("icon"));
  t.bind(label, [&t, label] {
    label->setFont(icons::font(15, t.scale()));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(t.hex(SLATE)));
  });
  return label;
}

}  // namespace

// The grid has no margins of its own because each panel's cell brings them. Stretches of 3 and 2
// split a page 1000 px wide into about 600 and 400, until the minimum width set by fit_right_panel
// claims more for the right side.
void UploadPage::build() {
  grid_ = new QGridLayout(this);
  grid_->setContentsMargins(0, 0, 0, 0);
  grid_->setSpacing(0);
  grid_->setColumnStretch(0, 3);
  grid_->setColumnStretch(1, 2);
  grid_->setRowStretch(0, 1);
  grid_->addWidget(build_left_panel(), 0, 0);
  grid_->addWidget(build_right_panel(), 0, 1);
}

// Stacks the card from top to bottom in the order of the calls: title and summary, intro, buttons,
// file list, folder and speed rows, caption. The returned cell carries the outer margins, and
// build() places it in the grid.
QWidget* UploadPage::build_left_panel() {
  ThemeManager& t = theme();
  auto* cell = new QWidget(this);
  auto* cell_layout = new QVBoxLayout(cell);
  auto* card = new Card(t, cell, "sm");
  card->setObjectName(QStringLiteral("file_queue_card"));
  // The layout takes the card's outer widget, not the card itself, while the contents go into the
  // card's own layout.
  cell_layout->addWidget(card->outer());
  auto* column = new QVBoxLayout(card);

  auto* header = new QHBoxLayout();
  header->addWidget(make_page_title(t, card, QStringLiteral("File queue")));
  header->addStretch(1);
  job_summary_ = new QLabel(card);
  job_summary_->setObjectName(QStringLiteral("job_summary"));
  t.style_label(job_summary_, SLATE, font_label());
  header->addWidget(job_summary_);
  column->addLayout(header);

  auto* intro = new QLabel(qstr(INTRO), card);
  intro->setObjectName(QStringLiteral("file_queue_intro"));
  intro->setWordWrap(true);
  t.style_label(intro, SLATE, font_body());
  t.bind(intro, [&t, intro] { intro->setMaximumWidth(t.px(520)); });
  column->addWidget(intro);

  build_action_row(card, column);

  auto* scroll = new QScrollArea(card);
  scroll->setObjectName(QStringLiteral("job_scroll"));
  // The body is resized to the viewport's width. With the horizontal bar off, anything wider than
  // the viewport could not be scrolled to, so rows have to wrap or shrink.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  job_body_ = new QWidget(scroll);
  job_body_->setObjectName(QStringLiteral("job_body"));
  scroll->setWidget(job_body_);
  // The style sheet below finds the viewport by this name. QScrollArea::setWidget turns on
  // background filling for the body, so both need the transparent rule for the rounded SURFACE_2
  // fill to show.
  scroll->viewport()->setObjectName(QStringLiteral("job_viewport"));
  job_layout_ = new QVBoxLayout(job_body_);
  // The binding also sets the margins of job_layout_, so that layout has to exist before this
  // call.
  t.bind(scroll, [&t, scroll, this] {
    scroll->setStyleSheet(QStringLiteral("QScrollArea#job_scroll { background: %1; border-radius: %2px; } "
                                         "QWidget#job_viewport, QWidget#job_body { background: transparent; }")
                              .arg(t.hex(SURFACE_2))
                              .arg(t.px(RADIUS_SM)));
    job_layout_->setContentsMargins(t.px(SPACE_3), t.px(SPACE_3), t.px(SPACE_3), t.px(SPACE_3));
    job_layout_->setSpacing(t.px(SPACE_3));
  });
  // The one entry in this column with a stretch, so spare height goes to the file list while the
  // rows around it keep theirs.
  column->addWidget(scroll, 1);

  build_folder_rows(card, column);

  caption_ = new QLabel(card);
  caption_->setObjectName(QStringLiteral("status_caption"));
  caption_->setWordWrap(true);
  t.style_label(caption_, SLATE, font_body());
  t.bind(caption_, [&t, this] { caption_->setMaximumWidth(t.px(520)); });
  column->addWidget(caption_);

  t.bind(card, [&t, cell_layout, column] {
    // Mirrors the right cell, which has 2 on its left and 12 on its right: the two cells leave 2 +
    // 2 = 4 scaled units between them and 12 at the page's edges. fit_right_panel counts the right
    // cell's margins by the same numbers.
    cell_layout->setContentsMargins(t.px(12), t.px(10), t.px(2), t.px(10));
    column->setContentsMargins(t.px(SPACE_CARD), t.px(SPACE_CARD), t.px(SPACE_CARD), t.px(SPACE_CARD));
    column->setSpacing(t.px(SPACE_4));
  });
  return cell;
}

void UploadPage::build_action_row(QWidget* card, QVBoxLayout* column) {
  ThemeManager& t = theme();
  auto* row = new QHBoxLayout();
  // Builds, styles and connects one button of the row. The action is a slot without parameters, so
  // Qt drops the checked flag that clicked carries.
  const auto button = [&](const char* icon, const char* text, const char* name, ButtonRecipe recipe, const char* tip,
                          void (UploadPage::*action)()) {
    auto* b = new QPushButton(icons::with_label(icon, qstr(text)), card);
    b->setObjectName(qstr(name));
    b->setAccessibleName(qstr(text));
    t.style_button(b, recipe);
    tooltip::attach(b, qstr(tip));
    connect(b, &QPushButton::clicked, this, action);
    // Full width when there is room; down to the text in a narrow card.
    b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The hint is the least width that shows the whole label, and it depends on the font, so it is
    // read after styling and again whenever the binding runs.
    t.bind(b, [b] { b->setMinimumWidth(b->minimumSizeHint().width()); });
    // Four buttons at 100 against the closing stretch of 1 are offered 400 of 401 parts of the
    // spare width, so the empty end gets next to nothing until the buttons reach their maximum.
    row->addWidget(b, 100);
    return b;
  };
  add_button_ = button(icons::ADD, "Add files", "add_files_button", sized(btn_secondary(), 140), ADD_TOOLTIP,
                       &UploadPage::add_files);
  start_button_ = button(icons::PLAY, "Start grading", "start_grading_button", sized(btn_primary(), 160), START_TOOLTIP,
                         &UploadPage::start_grading);
  stop_button_ =
      button(icons::STOP, "Stop", "stop_button", sized(btn_destructive(), 90), STOP_TOOLTIP, &UploadPage::stop);
  // Starts disabled, unlike the other three buttons of the row.
  stop_button_->setEnabled(false);
  clear_button_ = button(icons::DELETE, "Clear list", "clear_list_button", sized(btn_secondary(), 120), CLEAR_TOOLTIP,
                         &UploadPage::clear_list);
  row->addStretch(1);
  t.bind(card, [&t, row] { row->setSpacing(t.px(SPACE_3)); });
  column->addLayout(row);
}

void UploadPage::build_folder_rows(QWidget* card, QVBoxLayout* column) {
  ThemeManager& t = theme();
  auto* folder_row = new QHBoxLayout();
  folder_row->addWidget(glyph(t, card, icons::FOLDER));
  folder_label_ = new QLabel(card);
  folder_label_->setObjectName(QStringLiteral("export_folder_label"));
  // A long path must not widen the page: it wraps anywhere instead.
  folder_label_->setWordWrap(true);
  // Ignored takes the label's size hint out of the row's width. The stretch of 1 then gives it
  // whatever the icon and the button leave over.
  folder_label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  t.style_label(folder_label_, SLATE, font_label());
  folder_row->addWidget(folder_label_, 1);
  auto* change = new QPushButton(QStringLiteral("Change…"), card);
  change->setObjectName(QStringLiteral("change_folder_button"));
  change->setAccessibleName(QStringLiteral("Change the spreadsheet folder"));
  t.style_button(change, queue_header_button(90, SECONDARY_HOVER));
  tooltip::attach(change, qstr(FOLDER_TOOLTIP));
  connect(change, &QPushButton::clicked, this, &UploadPage::change_folder);
  folder_row->addWidget(change);
  column->addLayout(folder_row);

  auto* speed_row = new QHBoxLayout();
  speed_row->addWidget(glyph(t, card, icons::SPEED));
  auto* speed_label = new QLabel(QStringLiteral("Papers at a time"), card);
  t.style_label(speed_label, INK, font_label());
  speed_row->addWidget(speed_label);
  speed_menu_ = new QComboBox(card);
  speed_menu_->setObjectName(QStringLiteral("papers_at_a_time_menu"));
  speed_menu_->setAccessibleName(QStringLiteral("Papers at a time"));
  // The item text is the value itself: choosing row 2 reads "3" and passes 3 on. Entries that are
  // not plain numbers would reach set_papers_at_a_time as 0.
  for (int n = 1; n <= 6; ++n) speed_menu_->addItem(QString::number(n));
  t.style_menu(speed_menu_);
  t.bind(speed_menu_, [&t, this] { speed_menu_->setFixedWidth(t.px(70)); });
  tooltip::attach(speed_menu_, qstr(SPEED_TOOLTIP));
  // activated fires when the user picks an entry, not when code changes the current index, so
  // showing a stored value in the menu does not call the setter again.
  connect(speed_menu_, &QComboBox::activated, this,
          [this](int row) { set_papers_at_a_time(speed_menu_->itemText(row).toInt()); });
  speed_row->addWidget(speed_menu_);
  speed_hint_ = new QLabel(card);
  speed_hint_->setObjectName(QStringLiteral("speed_hint"));
  speed_hint_->setWordWrap(true);
  speed_hint_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  t.style_label(speed_hint_, MUTED, font_label());
  speed_row->addWidget(speed_hint_, 1);
  column->addLayout(speed_row);
  t.bind(card, [&t, folder_row, speed_row] {
    folder_row->setSpacing(t.px(SPACE_3));
    speed_row->setSpacing(t.px(SPACE_3));
  });
}

// Puts the form, the queue header and the queue list into one scroll area, so they scroll
// together. It also stores the scroll area, card and header that fit_right_panel measures later;
// the panel's width is settled there, not here.
QWidget* UploadPage::build_right_panel() {
  ThemeManager& t = theme();
  auto* cell = new QWidget(this);
  auto* cell_layout = new QVBoxLayout(cell);
  auto* card = new Card(t, cell, "sm");
  card->setObjectName(QStringLiteral("grade_card"));
  grade_card_ = card;
  cell_layout->addWidget(card->outer());
  auto* card_layout = new QVBoxLayout(card);
  // No padding here, so the scroll bar runs along the card's edge. The padding sits inside the
  // scrolled column instead.
  card_layout->setContentsMargins(0, 0, 0, 0);

  auto* scroll = new QScrollArea(card);
  scroll->setObjectName(QStringLiteral("grade_scroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grade_scroll_ = scroll;
  auto* content = new QWidget(scroll);
  content->setObjectName(QStringLiteral("grade_content"));
  scroll->setWidget(content);
  scroll->viewport()->setObjectName(QStringLiteral("grade_viewport"));
  scroll->setStyleSheet(
      QStringLiteral("QScrollArea#grade_scroll, QWidget#grade_viewport, QWidget#grade_content "
                     "{ background: transparent; }"));
  card_layout->addWidget(scroll);

  auto* column = new QVBoxLayout(content);
  column->addWidget(make_page_title(t, content, QStringLiteral("Grade")));
  GradingForm::Options options;
  options.multi_page = false;
  options.name_return = false;
  form_ = new GradingForm(content, context(), &prompts_, options);
  connect(form_, &GradingForm::excel_only_toggled, this, [this] { redraw_queue(); });
  // The form, the queue list and the content widget are watched for layout requests; eventFilter
  // compares against these same three, so a further widget has to be added in both places.
  form_->installEventFilter(this);
  column->addWidget(form_);
  // The header is built before the queue list exists. Its buttons reach the list through the
  // member at click time, so this order works as long as they do not copy the pointer.
  build_queue_header(content, column);
  queue_list_ = new QueueList(content, context(), &prompts_, [this](const QString& text) { set_caption(text); });
  queue_list_->installEventFilter(this);
  column->addWidget(queue_list_);
  // Takes up the spare height when the column is shorter than the viewport, which keeps the form
  // and the queue packed at the top.
  column->addStretch(1);

  t.bind(card, [&t, cell_layout, column] {
    cell_layout->setContentsMargins(t.px(2), t.px(10), t.px(12), t.px(10));
    column->setContentsMargins(t.px(SPACE_CARD), t.px(SPACE_CARD), t.px(SPACE_CARD), t.px(SPACE_CARD));
    column->setSpacing(t.px(SPACE_3));
  });
  content->installEventFilter(this);
  // The zero timer lets the current call chain finish first, so the fit measures fonts and minimum
  // widths after they have been set. With the page as context, the call is dropped if the page is
  // destroyed before it runs.
  t.bind(scroll, [this] { QTimer::singleShot(0, this, [this] { fit_right_panel(); }); });
  return cell;
}

void UploadPage::build_queue_header(QWidget* parent, QVBoxLayout* column) {
  ThemeManager& t = theme();
  auto* row = new QHBoxLayout();
  // Kept because fit_right_panel needs the row's minimum width.
  queue_header_ = row;
  auto* title = new QLabel(QStringLiteral("Queue"), parent);
  t.style_label(title, INK, font_section());
  row->addWidget(title);
  row->addStretch(1);
  const auto button = [&](QString text, const char* name, int width, const ColorPair& hover,
                          std::function<void()> action) {
    auto* b = new QPushButton(std::move(text), parent);
    b->setObjectName(qstr(name));
    t.style_button(b, queue_header_button(width, hover));
    // Full width when there is room; down to the text in a narrow panel.
    b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    t.bind(b, [b] { b->setMinimumWidth(b->minimumSizeHint().width()); });
    connect(b, &QPushButton::clicked, this, std::move(action));
    row->addWidget(b, 100);
    // Stores the unscaled width; fit_right_panel converts it with t.px at each fit, so it follows
    // the scale. The list is never emptied here, so building the header twice would count its
    // buttons twice.
    header_buttons_.emplace_back(b, width);
  };
  button(icons::with_label(icons::DOWNLOAD, QStringLiteral("Export to Excel")), "export_button", 150, SECONDARY_HOVER,
         [this] { export_queue(); });
  // Reads queue_list_ when clicked, since the member is not yet set while this header is being
  // built.
  button(QStringLiteral("Cancel queue"), "cancel_queue_button", 120, DANGER, [this] { queue_list_->cancel_queue(); });
  button(QStringLiteral("Clear completed"), "clear_completed_button", 130, SECONDARY_HOVER,
         [this] { queue_list_->clear_completed(); });
  t.bind(title, [&t, row] { row->setSpacing(t.px(SPACE_2)); });
  column->addLayout(row);
}

// Watches layout requests without consuming them: the base class decides the result, so the
// watched widgets still get the event and lay themselves out. The null check covers events that
// arrive before the right panel is built.
bool UploadPage::eventFilter(QObject* watched, QEvent* event) {
  // The form asks for more or less width (another grading mode, new rows);
  // look again once the whole column has settled.
  if (event->type() == QEvent::LayoutRequest && grade_scroll_ != nullptr &&
      (watched == grade_scroll_->widget() || watched == form_ || watched == queue_list_)) {
    fit_right_panel();
    QTimer::singleShot(0, this, [this] { fit_right_panel(); });
  }
  return Page::eventFilter(watched, event);
}

// Sets the least width at which the right panel shows its content without cutting it off, then
// lowers it when the page is too narrow. It runs after theme bindings, layout requests and
// resizes, so it works everything out afresh from current sizes.
void UploadPage::fit_right_panel() {
  if (grade_scroll_ == nullptr || grade_scroll_->widget() == nullptr) return;
  ThemeManager& t = theme();
  // The form fits beside the bar whether it shows or not; the queue header's
  // buttons get their full widths when there is room.
  const QScrollBar* vbar = grade_scroll_->verticalScrollBar();
  // Takes the larger of the bar's own hint and the style's metric, so the reserve is enough
  // whichever of the two is bigger.
  const int bar = std::max(vbar->sizeHint().width(),
                           grade_scroll_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, vbar));
  int header_slack = 0;
  // Adds what each button lacks to its full width: 150 wanted with a minimum of 118 adds 32. A
  // label that already needs 160 adds 0 rather than a negative amount.
  for (const auto& [button, width] : header_buttons_) header_slack += std::max(0, t.px(width) - button->minimumWidth());
  // The row's minimum already holds the buttons at their smallest, so the slack brings them to
  // full width. A row of 330 with 70 of slack and 20 of padding a side needs 330 + 70 + 40 = 440.
  const int header_full = queue_header_->minimumSize().width() + header_slack + 2 * t.px(SPACE_CARD);
  int wanted = std::max(grade_scroll_->widget()->minimumSizeHint().width(), header_full) + bar;
  // In a window too small for both panels the form gives up width rather
  // than pushing the page past the window's edge.
  if (QLayoutItem* left = grid_->itemAtPosition(0, 0)) {
    // The width between the grid column's edges and the scroll area: the cell margins of 2 and 12
    // from build_right_panel, then the card's margin and frame on both sides. A change to those
    // margins has to be made here too.
    const int chrome =
        t.px(2) + t.px(12) + 2 * t.px(grade_card_->margin()) + 2 * std::max(1, grade_card_->frameWidth());
    const int room = width() - left->minimumSize().width() - chrome;
    // With 494 wanted, a room of 450 gives 450, while a room of 150 gives the floor of 200 scaled
    // units. With no room at all, as before the page has a real size, the wish stands uncapped.
    if (room > 0) wanted = std::min(wanted, std::max(room, t.px(200)));
  }
  // A minimum, not a fixed width, so the grid's 3 to 2 split can still make the panel wider.
  grade_scroll_->setMinimumWidth(wanted);
}

// The room left for the form depends on the page's width, so the cap is worked out again on every
// resize.
void UploadPage::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  fit_right_panel();
}

}  // namespace penrova::ui
