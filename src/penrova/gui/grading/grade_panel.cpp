/*
 * Builds the card that holds the grading form and the queue, and keeps its scroll area at least as
 * wide as its contents need. The constructor stacks everything in one column and installs the
 * panel as event filter on the column's widget, the form and the queue list. A layout request from
 * one of them runs fit(), which measures with scroll_width(), tells the page when the result
 * changed, then caps it by the room the page reports. wanted_width() gives the page the same
 * measure uncapped, with chrome() added for the edges around the scroll area.
 */
#include "penrova/gui/grading/grade_panel.h"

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

#include "penrova/gui/design/card.h"
#include "penrova/gui/design/form_parts.h"
#include "penrova/gui/design/icons.h"
#include "penrova/gui/design/page_title.h"
#include "penrova/gui/design/qt_convert.h"
#include "penrova/gui/design/text_label.h"
#include "penrova/gui/design/theme.h"
#include "penrova/gui/grading/queue_list.h"
#include "penrova/shell/app_services.h"

namespace penrova::ui {

using namespace theme;

namespace {

ButtonRecipe queue_header_button(int width, const ColorPair& hover) {
  ButtonRecipe r{SECONDARY, hover, INK, 26, width};
  r.font = font_label();
  r.border_width = 1;
  return r;
}

}  // namespace

// The body reads hooks_, since the parameter has already been moved from. The order of the calls
// below is the order on screen, top to bottom.
GradePanel::GradePanel(QWidget* page, PageContext& context, GradingForm::Options options, Hooks hooks)
    : QWidget(page), context_(context), hooks_(std::move(hooks)) {
  ThemeManager& t = context_.theme;
  auto* cell_layout = new QVBoxLayout(this);
  card_ = new Card(t, this, "sm");
  card_->setObjectName(QStringLiteral("grade_card"));
  cell_layout->addWidget(card_->outer());
  auto* card_layout = new QVBoxLayout(card_);
  card_layout->setContentsMargins(0, 0, 0, 0);

  // The form fits its width; it never scrolls sideways.
  scroll_ = transparent_scroll(card_, QStringLiteral("grade"), Qt::ScrollBarAlwaysOff);
  QWidget* content = scroll_->widget();
  card_layout->addWidget(scroll_);

  auto* column = new QVBoxLayout(content);
  build_key_notice(content, column);
  column->addWidget(make_page_title(t, content, QStringLiteral("Grade")));
  if (!hooks_.form_note.isEmpty()) {
    QLabel* note = make_label(t, content, hooks_.form_note, SLATE, font_label());
    note->setObjectName(QStringLiteral("grade_form_note"));
    note->setWordWrap(true);
    column->addWidget(note);
  }
  form_ = new GradingForm(content, context_, hooks_.prompts, options);
  form_->installEventFilter(this);
  column->addWidget(form_);
  extras_ = new QVBoxLayout();
  extras_->setContentsMargins(0, 0, 0, 0);
  column->addLayout(extras_);
  build_queue_header(content, column);
  queue_list_ = new QueueList(content, context_, hooks_.prompts, hooks_.set_caption, hooks_.uploads);
  queue_list_->installEventFilter(this);
  column->addWidget(queue_list_);
  column->addStretch(1);

  t.bind(card_, [&t, cell_layout, column, this] {
    // chrome() counts the same 2 and 12 for the left and right margins, so change them in both
    // places.
    cell_layout->setContentsMargins(t.px(2), t.px(10), t.px(12), t.px(10));
    // scroll_width() adds this side padding to the queue header by hand; the two must agree.
    column->setContentsMargins(t.px(SPACE_CARD), t.px(SPACE_CARD), t.px(SPACE_CARD), t.px(SPACE_CARD));
    column->setSpacing(t.px(SPACE_3));
    extras_->setSpacing(t.px(SPACE_3));
  });
  content->installEventFilter(this);
  // The fit waits for the next turn of the event loop, when the new sizes can be measured. Passing
  // the panel as context drops the call if the panel is destroyed first.
  t.bind(scroll_, [this] { QTimer::singleShot(0, this, [this] { fit(); }); });
}

// Stretch shares out the width but yields to minimum widths, so the minimum set by fit() can take
// the right column past its two fifths: of 1000 it gets 400, or 500 if it needs 500.
QGridLayout* GradePanel::page_grid(QWidget* page, QWidget* left, GradePanel* right) {
  auto* grid = new QGridLayout(page);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  grid->setColumnStretch(0, 3);
  grid->setColumnStretch(1, 2);
  grid->setRowStretch(0, 1);
  grid->addWidget(left, 0, 0);
  grid->addWidget(right, 0, 1);
  return grid;
}

QWidget* GradePanel::content() const { return scroll_->widget(); }

// The text stays empty and the box hidden until show_key_notice() finds something to say.
void GradePanel::build_key_notice(QWidget* parent, QVBoxLayout* column) {
  ThemeManager& t = context_.theme;
  auto* box = new QFrame(parent);
  box->setObjectName(QStringLiteral("api_key_notice"));
  t.style_frame(box, FrameRecipe{WARNING_TINT, RADIUS_SM, 1, WARNING_BORDER});
  auto* inner = new QVBoxLayout(box);
  key_notice_text_ = make_label(t, box, QString(), WARNING, font_body());
  key_notice_text_->setObjectName(QStringLiteral("api_key_notice_text"));
  key_notice_text_->setWordWrap(true);
  inner->addWidget(key_notice_text_);
  QPushButton* open =
      make_button(t, box, QString::fromUtf8(OPEN_SETTINGS_TEXT), "open_settings_button", btn_secondary(CONTROL_SM));
  open->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  connect(open, &QPushButton::clicked, this, [this] { context_.navigation.show("settings"); });
  inner->addWidget(open, 0, Qt::AlignLeft);
  t.bind(box, [&t, inner] {
    inner->setContentsMargins(t.px(SPACE_4), t.px(SPACE_3), t.px(SPACE_4), t.px(SPACE_3));
    inner->setSpacing(t.px(SPACE_2));
  });
  box->hide();
  key_notice_ = box;
  column->addWidget(box);
}

// Asks the configuration afresh on each call. With no notice the old text stays in the label,
// unseen because the box is hidden.
void GradePanel::show_key_notice() {
  const std::optional<std::string> notice =
      context_.services.config().read([](const AppConfig& c) { return missing_key_notice(c); });
  if (notice) key_notice_text_->setText(qstr(*notice));
  key_notice_->setVisible(notice.has_value());
}

// Keeps the row and its buttons for scroll_width() to measure. The queue buttons reach queue_list_
// through the panel when clicked, so it may be created after this call.
void GradePanel::build_queue_header(QWidget* parent, QVBoxLayout* column) {
  ThemeManager& t = context_.theme;
  auto* row = new QHBoxLayout();
  queue_header_ = row;
  auto* title = new TextLabel(QStringLiteral("Queue"), parent);
  t.style_label(title, INK, font_section());
  row->addWidget(title);
  row->addStretch(1);
  const auto button = [&](const QString& text, const char* name, int width, const ColorPair& hover,
                          std::function<void()> action) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    t.style_button(b, queue_header_button(width, hover));
    // At their full widths when there is room; in a narrow panel they give up
    // width down to their text before the form has to scroll sideways.
    b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    t.bind(b, [b] { b->setMinimumWidth(b->minimumSizeHint().width()); });
    connect(b, &QPushButton::clicked, this, std::move(action));
    // The three buttons claim 300 parts of the spare width against 1 for the gap after the title.
    row->addWidget(b, 100);
    header_buttons_.emplace_back(b, width);
  };
  button(icons::with_label(icons::DOWNLOAD, QStringLiteral("Export to Excel")), "export_button", 150, SECONDARY_HOVER,
         [this] {
           if (hooks_.export_queue) hooks_.export_queue();
         });
  button(QStringLiteral("Cancel queue"), "cancel_queue_button", 120, DANGER, [this] { queue_list_->cancel_queue(); });
  button(QStringLiteral("Clear completed"), "clear_completed_button", 130, SECONDARY_HOVER,
         [this] { queue_list_->clear_completed(); });
  t.bind(title, [&t, row] { row->setSpacing(t.px(SPACE_2)); });
  column->addLayout(row);
}

bool GradePanel::eventFilter(QObject* watched, QEvent* event) {
  // The form asks for more or less width (another grading mode, new rows).
  // A nested form takes its own layout request first, so look again once
  // the whole column has settled.
  if (event->type() == QEvent::LayoutRequest &&
      (watched == scroll_->widget() || watched == form_ || watched == queue_list_)) {
    // Only watches: the event still goes on to the widget it was meant for.
    fit();
    QTimer::singleShot(0, this, [this] { fit(); });
  }
  return QWidget::eventFilter(watched, event);
}

int GradePanel::chrome() const {
  const ThemeManager& t = context_.theme;
  // With px(n) equal to n, a card margin of 6 and a frame width of 0, this is 2 + 12 + 12 + 2 =
  // 28; the frame counts as at least 1 on each side.
  return t.px(2) + t.px(12) + 2 * t.px(card_->margin()) + 2 * std::max(1, card_->frameWidth());
}

// The scroll area's width for the form and the queue header at their least.
int GradePanel::scroll_width() const {
  const ThemeManager& t = context_.theme;
  // The bar as drawn (its style sheet may widen it), shown or not: the form
  // must fit beside it either way.
  const QScrollBar* vbar = scroll_->verticalScrollBar();
  const int bar = std::max({vbar->sizeHint().width(), vbar->minimumWidth(),
                            scroll_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, vbar)}) +
                  2 * scroll_->frameWidth();
  // Room for the queue header's buttons at their full widths.
  int header_slack = 0;
  // A button of full width 150 with a minimum of 110 adds 40; one whose text already needs more
  // than its full width adds nothing.
  for (const auto& [button, width] : header_buttons_) header_slack += std::max(0, t.px(width) - button->minimumWidth());
  const int header_full = queue_header_->minimumSize().width() + header_slack + 2 * t.px(SPACE_CARD);
  // The content's own hint already includes the column's padding. A hint of 420 against a header
  // of 300 + 60 + 40 = 400, with a bar of 14, gives 434.
  return std::max(scroll_->widget()->minimumSizeHint().width(), header_full) + bar;
}

int GradePanel::wanted_width() const { return scroll_->widget() ? scroll_width() + chrome() : chrome(); }

void GradePanel::fit() {
  if (scroll_->widget() == nullptr) return;
  const ThemeManager& t = context_.theme;
  int wanted = scroll_width();
  if (wanted != last_wanted_) {
    // Stored before the hook runs, so a page that calls fit() from it doesn't set off the same
    // report again. The initial -1 makes the first fit report.
    last_wanted_ = wanted;
    if (hooks_.wanted_changed) hooks_.wanted_changed();
  }
  // In a window too small for both panels the form gives up width rather
  // than pushing the page past the window's edge.
  if (hooks_.room) {
    const int room = hooks_.room();
    // With px(200) equal to 200 and 520 wanted, a room of 460 gives 460 and a room of 120 gives
    // 200. The room is asked for after the hook, which may have changed it.
    if (room > 0) wanted = std::min(wanted, std::max(room, t.px(200)));
  }
  scroll_->setMinimumWidth(wanted);
}

}  // namespace penrova::ui
