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

#include "penrova/gui/design/card.h"
#include "penrova/gui/design/decoration.h"
#include "penrova/gui/design/form_parts.h"
#include "penrova/gui/design/icons.h"
#include "penrova/gui/design/page_title.h"
#include "penrova/gui/design/qt_convert.h"
#include "penrova/gui/design/text_label.h"
#include "penrova/gui/design/theme.h"
#include "penrova/gui/design/tooltip.h"
#include "penrova/gui/grading/grade_panel.h"
#include "penrova/gui/grading/grading_form.h"
#include "penrova/gui/grading/queue_list.h"
#include "penrova/gui/uploads/upload_page.h"
#include "penrova/uploads/upload_texts.h"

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
// The numbers named in this text, 1 and 3, must stay among the rows that build_folder_rows puts
// into the menu, 1 to 6.
constexpr const char* SPEED_TOOLTIP =
    "How many papers Ostrel marks at the same time. Nearly all of a paper's time is spent waiting for the AI service "
    "to answer, so 3 at once is close to three times faster. Go too high and the service starts rate-limiting the "
    "account, which is slower than not asking — 3 is the sweet spot, 1 is the old strictly-one-at-a-time behaviour.";

/// The small "Change…" button: the look of the queue header's buttons.
ButtonRecipe small_button(int width) {
  ButtonRecipe r{SECONDARY, SECONDARY_HOVER, INK, 26, width};
  r.font = font_label();
  r.border_width = 1;
  return r;
}

// Font and colour are set inside the binding, not once here, so they can be worked out again from
// the current theme and scale. The glyph needs this because an icon font's size is not covered by
// a text style.
QLabel* glyph(ThemeManager& t, QWidget* parent, const char* icon) {
  auto* label = new TextLabel(QString::fromUtf8(icon), parent);
  mark_decoration(label);  // the words beside it say it all
  t.bind(label, [&t, label] {
    label->setFont(icons::font(15, t.scale()));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(t.hex(SLATE)));
  });
  return label;
}

}  // namespace

// The grid comes last because it takes both panels. build_right_panel stores its result in
// grade_panel_, which is why the return value is not used here.
void UploadPage::build() {
  QWidget* left = build_left_panel();
  build_right_panel();
  grid_ = GradePanel::page_grid(this, left, grade_panel_);
}

// Stacks the card from top to bottom: title and summary, intro, action buttons, job list, folder
// and speed rows, caption. Labels whose text depends on state are created empty and filled later
// by redraw_jobs, show_export_folder, refresh_speed and set_caption.
QWidget* UploadPage::build_left_panel() {
  ThemeManager& t = theme();
  auto* cell = new QWidget(this);
  auto* cell_layout = new QVBoxLayout(cell);
  auto* card = new Card(t, cell, "sm");
  card->setObjectName(QStringLiteral("file_queue_card"));
  // The cell's layout holds card->outer(), while the contents go into the card itself. Adding the
  // card directly would leave out its outer widget.
  cell_layout->addWidget(card->outer());
  auto* column = new QVBoxLayout(card);

  auto* header = new QHBoxLayout();
  header->addWidget(make_page_title(t, card, QStringLiteral("File queue")));
  header->addStretch(1);
  job_summary_ = new TextLabel(card);
  job_summary_->setObjectName(QStringLiteral("job_summary"));
  t.style_label(job_summary_, SLATE, font_label());
  header->addWidget(job_summary_);
  column->addLayout(header);

  auto* intro = new TextLabel(qstr(INTRO), card);
  intro->setObjectName(QStringLiteral("file_queue_intro"));
  intro->setWordWrap(true);
  t.style_label(intro, SLATE, font_body());
  t.bind(intro, [&t, intro] { intro->setMaximumWidth(t.px(520)); });
  column->addWidget(intro);

  build_action_row(card, column);

  auto* scroll = new QScrollArea(card);
  scroll->setObjectName(QStringLiteral("job_scroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // With no sideways scrolling, a row wider than the viewport would be cut off. The rows rely on
  // this pairing: their long texts wrap and put no width demand on the list.
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  job_body_ = new QWidget(scroll);
  job_body_->setObjectName(QStringLiteral("job_body"));
  scroll->setWidget(job_body_);
  // The viewport is named so that the style sheet below can address it.
  scroll->viewport()->setObjectName(QStringLiteral("job_viewport"));
  job_layout_ = new QVBoxLayout(job_body_);
  t.bind(scroll, [&t, scroll, this] {
    // Viewport and body are transparent so that the rounded background of the scroll area shows
    // through; an opaque child would paint square corners over it.
    scroll->setStyleSheet(QStringLiteral("QScrollArea#job_scroll { background: %1; border-radius: %2px; } "
                                         "QWidget#job_viewport, QWidget#job_body { background: transparent; }")
                              .arg(t.hex(SURFACE_2))
                              .arg(t.px(RADIUS_SM)));
    job_layout_->setContentsMargins(t.px(SPACE_3), t.px(SPACE_3), t.px(SPACE_3), t.px(SPACE_3));
    job_layout_->setSpacing(t.px(SPACE_3));
  });
  // The list is the only part of the column with a stretch, so it takes the spare height while the
  // rows around it keep their own.
  column->addWidget(scroll, 1);

  build_folder_rows(card, column);

  // One caption serves two writers: the uploads helper and the grade panel both reach it through
  // set_caption, and the latest text replaces the one before.
  caption_ = new TextLabel(card);
  caption_->setObjectName(QStringLiteral("status_caption"));
  caption_->setWordWrap(true);
  t.style_label(caption_, SLATE, font_body());
  t.bind(caption_, [&t, this] { caption_->setMaximumWidth(t.px(520)); });
  column->addWidget(caption_);

  t.bind(card, [&t, cell_layout, column] {
    cell_layout->setContentsMargins(t.px(12), t.px(10), t.px(2), t.px(10));
    column->setContentsMargins(t.px(SPACE_CARD), t.px(SPACE_CARD), t.px(SPACE_CARD), t.px(SPACE_CARD));
    column->setSpacing(t.px(SPACE_4));
  });
  return cell;
}

void UploadPage::build_action_row(QWidget* card, QVBoxLayout* column) {
  ThemeManager& t = theme();
  auto* row = new QHBoxLayout();
  // Builds one button and wires it to a page method. The action is a member pointer without
  // parameters, so Qt drops the checked flag that clicked() sends, and a click does exactly what a
  // direct call to the method does.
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
    // The minimum comes from the button's own hint, which depends on its font, so it is measured
    // after styling and again whenever the binding runs. Without it a narrow card could squeeze
    // the button below its text.
    t.bind(b, [b] { b->setMinimumWidth(b->minimumSizeHint().width()); });
    row->addWidget(b, 100);
    return b;
  };
  add_button_ = button(icons::ADD, "Add files", "add_files_button", sized(btn_secondary(), 140), ADD_TOOLTIP,
                       &UploadPage::add_files);
  start_button_ = button(icons::PLAY, "Start grading", "start_grading_button", sized(btn_primary(), 160), START_TOOLTIP,
                         &UploadPage::start_grading);
  stop_button_ =
      button(icons::STOP, "Stop", "stop_button", sized(btn_destructive(), 90), STOP_TOOLTIP, &UploadPage::stop);
  // Nothing has been read from the run yet. From the first redraw_jobs on, the run decides whether
  // Start and Stop are enabled.
  stop_button_->setEnabled(false);
  clear_button_ = button(icons::DELETE, "Clear list", "clear_list_button", sized(btn_secondary(), 120), CLEAR_TOOLTIP,
                         &UploadPage::clear_list);
  // The spacer's stretch of 1 stands against 100 for each of the four buttons, about 1 part in
  // 401. The buttons therefore grow first, and the spacer takes up what they can't use, keeping
  // them to the left.
  row->addStretch(1);
  t.bind(card, [&t, row] { row->setSpacing(t.px(SPACE_3)); });
  column->addLayout(row);
}

void UploadPage::build_folder_rows(QWidget* card, QVBoxLayout* column) {
  ThemeManager& t = theme();
  auto* folder_row = new QHBoxLayout();
  folder_row->addWidget(glyph(t, card, icons::FOLDER));
  folder_label_ = new TextLabel(card);
  folder_label_->setObjectName(QStringLiteral("export_folder_label"));
  // A long path must not widen the page: it wraps anywhere instead.
  folder_label_->setWordWrap(true);
  // Ignored makes the layout disregard the width the text would like. The stretch of 1 given below
  // then hands the label whatever the icon and the button leave over.
  folder_label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  t.style_label(folder_label_, SLATE, font_label());
  folder_row->addWidget(folder_label_, 1);
  auto* change = new QPushButton(QStringLiteral("Change…"), card);
  change->setObjectName(QStringLiteral("change_folder_button"));
  // The visible text is just "Change…", so the accessible name says what gets changed.
  change->setAccessibleName(QStringLiteral("Change the spreadsheet folder"));
  t.style_button(change, small_button(90));
  tooltip::attach(change, qstr(FOLDER_TOOLTIP));
  connect(change, &QPushButton::clicked, this, &UploadPage::change_folder);
  folder_row->addWidget(change);
  column->addLayout(folder_row);

  auto* speed_row = new QHBoxLayout();
  speed_row->addWidget(glyph(t, card, icons::SPEED));
  auto* speed_label = new TextLabel(QStringLiteral("Papers at a time"), card);
  t.style_label(speed_label, INK, font_label());
  speed_row->addWidget(speed_label);
  speed_menu_ = new QComboBox(card);
  speed_menu_->setObjectName(QStringLiteral("papers_at_a_time_menu"));
  speed_menu_->setAccessibleName(QStringLiteral("Papers at a time"));
  for (int n = 1; n <= 6; ++n) speed_menu_->addItem(QString::number(n));
  t.style_menu(speed_menu_);
  t.bind(speed_menu_, [&t, this] { speed_menu_->setFixedWidth(t.px(70)); });
  tooltip::attach(speed_menu_, qstr(SPEED_TOOLTIP));
  // activated is sent only when the user picks a row, so refresh_speed can set the menu without
  // storing the number again. The number is read from the row's text because rows count from 0:
  // row 2 holds "3", which sets 3 papers at a time.
  connect(speed_menu_, &QComboBox::activated, this,
          [this](int row) { set_papers_at_a_time(speed_menu_->itemText(row).toInt()); });
  speed_row->addWidget(speed_menu_);
  speed_hint_ = new TextLabel(card);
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

QWidget* UploadPage::build_right_panel() {
  GradePanel::Hooks hooks;
  hooks.prompts = &prompts_;
  hooks.set_caption = [this](const QString& text) { set_caption(text); };
  // This goes through uploads_, which the constructor creates only after build(), so the hook must
  // not be called while the panel is being built.
  hooks.export_queue = [this] { export_queue(); };
  hooks.uploads = UploadOrigin::upload_page;
  // The width left for the grade panel: the page, less the left cell's minimum, less the panel's
  // own chrome. A page 1400 wide with a left minimum of 600 and a chrome of 40 gives 760. The left
  // cell is expected at row 0, column 0 of the grid.
  hooks.room = [this]() -> int {
    QLayoutItem* left = grid_ ? grid_->itemAtPosition(0, 0) : nullptr;
    // Until build() has made the grid the answer is 0. That also protects grade_panel_, which is
    // still null if the panel asks for its room during its own construction.
    return left ? width() - left->minimumSize().width() - grade_panel_->chrome() : 0;
  };
  hooks.form_note = QString::fromUtf8(UPLOAD_FORM_NOTE);
  GradingForm::Options options;
  options.multi_page = false;
  options.name_return = false;
  options.name_hint = UPLOAD_NAME_HINT;
  grade_panel_ = new GradePanel(this, context(), options, std::move(hooks));
  // Form and queue list are parts of the panel; these pointers are shortcuts to them and are valid
  // only while it exists.
  form_ = grade_panel_->form();
  queue_list_ = grade_panel_->queue_list();
  // The queue is drawn again because this switch in the form affects what the list shows.
  connect(form_, &GradingForm::excel_only_toggled, this, [this] { redraw_queue(); });
  return grade_panel_;
}

void UploadPage::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  // fit() comes after the base class has handled the event, when width() already gives the new
  // size. No null check is needed, since the constructor has built the panel before a resize can
  // arrive.
  grade_panel_->fit();
}

}  // namespace penrova::ui
