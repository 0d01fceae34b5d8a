// The layout of the grading pages: the viewfinder card, the grading form and
// the queue header. Sizes follow the theme's scale through bind().
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "penrova/gui/capture/camera_page.h"
#include "penrova/gui/design/card.h"
#include "penrova/gui/design/icons.h"
#include "penrova/gui/design/page_title.h"
#include "penrova/gui/design/qt_convert.h"
#include "penrova/gui/design/text_label.h"
#include "penrova/gui/design/theme.h"
#include "penrova/gui/design/tooltip.h"
#include "penrova/gui/grading/grade_panel.h"
#include "penrova/gui/grading/grading_form.h"
#include "penrova/gui/grading/queue_list.h"
#include "penrova/gui/uploads/page_uploads.h"

namespace penrova::ui {

using namespace theme;

namespace {

// Takes the recipe by value, so the caller's recipe keeps its own width. The widths passed here,
// 130 for upload and 110 for undo, are repeated in fit_left_panel's one-row sum and must change
// together with it.
ButtonRecipe sized(ButtonRecipe r, int width) {
  r.width = width;
  return r;
}

/// A button or check box reads "&" as a shortcut mark; these texts mean the character.
QString literal(const QString& text) { return QString(text).replace('&', QStringLiteral("&&")); }

}  // namespace

// Runs before build_right_panel, so grade_panel_, form_ and grid_ are still null here. The
// connected slots and bound lambdas capture this and read those members only when they are called.
QWidget* CameraPage::build_left_panel() {
  ThemeManager& t = theme();
  auto* cell = new QWidget(this);
  auto* cell_layout = new QVBoxLayout(cell);
  auto* card = new Card(t, cell, "sm");
  card->setObjectName(QStringLiteral("capture_card"));
  cell_layout->addWidget(card->outer());

  capture_card_ = card;
  // The card's width decides between one and two rows of buttons, so its resizes are watched as
  // well as the slot's.
  card->installEventFilter(this);
  auto* column = new QVBoxLayout(card);
  capture_title_ = make_page_title(t, card, QStringLiteral("Capture"));
  column->addWidget(capture_title_);

  // The viewfinder sits in a slot that takes the spare height; the slot's
  // size never depends on the viewfinder's, so fitting cannot feed back.
  viewfinder_slot_ = new QWidget(card);
  viewfinder_slot_->setObjectName(QStringLiteral("viewfinder_slot"));
  viewfinder_slot_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // A minimum this small lets the layout shrink the slot freely in a low window; the viewfinder
  // follows in fit_left_panel.
  viewfinder_slot_->setMinimumSize(1, 1);
  viewfinder_slot_->installEventFilter(this);
  // A child of the slot but in no layout: its position and size come only from the setGeometry
  // call in fit_left_panel.
  viewfinder_ = new TextLabel(QStringLiteral("Starting camera…"), viewfinder_slot_);
  viewfinder_->setObjectName(QStringLiteral("viewfinder"));
  viewfinder_->setAlignment(Qt::AlignCenter);
  viewfinder_->setWordWrap(true);
  t.bind(viewfinder_, [&t, this] {
    viewfinder_->setStyleSheet(QStringLiteral("QLabel#viewfinder { background: %1; color: %2; border-radius: %3px; }")
                                   .arg(QString::fromLatin1(VIEWFINDER), t.hex(ON_DARK))
                                   .arg(t.px(RADIUS_MD)));
    viewfinder_->setFont(t.font(font_body()));
  });
  column->addWidget(viewfinder_slot_, 1);

  auto* controls = new QGridLayout();
  controls_ = controls;
  camera_menu_ = new QComboBox(card);
  camera_menu_->setObjectName(QStringLiteral("camera_menu"));
  // Stands in until on_camera_started fills the menu with the indices found. Entries must stay
  // plain numbers, because on_camera_chosen parses the text and ignores a row that is not an
  // integer.
  camera_menu_->addItem(QStringLiteral("0"));
  MenuRecipe menu = menu_style();
  t.style_menu(camera_menu_, menu);
  t.bind(camera_menu_, [&t, this] { camera_menu_->setFixedWidth(t.px(100)); });
  // activated fires only on a user's choice, and also when the same row is picked again, so
  // choosing the current camera restarts it.
  connect(camera_menu_, &QComboBox::activated, this, &CameraPage::on_camera_chosen);
  controls->addWidget(camera_menu_, 0, 0);

  capture_button_ = new QPushButton(icons::with_label(icons::CAMERA, qstr(CAPTURE_BUTTON_TEXT)), card);
  capture_button_->setObjectName(QStringLiteral("capture_button"));
  t.style_button(capture_button_, btn_primary(48));
  capture_button_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(capture_button_, &QPushButton::clicked, this, &CameraPage::capture);
  controls->addWidget(capture_button_, 0, 1);
  // Column 1 takes the spare width, so the capture button grows while the menu and the other two
  // buttons keep their fixed widths.
  controls->setColumnStretch(1, 1);

  upload_button_ = new QPushButton(icons::with_label(icons::DOCUMENT, QStringLiteral("Upload file")), card);
  upload_button_->setObjectName(QStringLiteral("upload_button"));
  t.style_button(upload_button_, sized(btn_secondary(48), 130));
  connect(upload_button_, &QPushButton::clicked, this, &CameraPage::upload_file);
  controls->addWidget(upload_button_, 0, 2);

  undo_button_ = new QPushButton(icons::with_label(icons::UNDO, QStringLiteral("Undo last")), card);
  undo_button_->setObjectName(QStringLiteral("undo_button"));
  t.style_button(undo_button_, sized(btn_secondary(48), 110));
  // Enabled by queued_paper once a paper has an id to cancel, and disabled again by undo_last,
  // which forgets that id: one step of undo, not a history.
  undo_button_->setEnabled(false);
  connect(undo_button_, &QPushButton::clicked, this, &CameraPage::undo_last);
  controls->addWidget(undo_button_, 0, 3);
  column->addLayout(controls);

  auto* last = new QHBoxLayout();
  thumbnail_ = new TextLabel(card);
  thumbnail_->setObjectName(QStringLiteral("thumbnail"));
  thumbnail_->setAlignment(Qt::AlignCenter);
  t.bind(thumbnail_, [&t, this] {
    thumbnail_->setStyleSheet(QStringLiteral("QLabel#thumbnail { background: %1; border-radius: %2px; }")
                                  .arg(t.hex(SURFACE_2))
                                  .arg(t.px(RADIUS_SM)));
    thumbnail_->setFixedSize(t.px(THUMB_W), t.px(THUMB_H));
  });
  last->addWidget(thumbnail_, 0, Qt::AlignTop);
  caption_ = new TextLabel(qstr(NO_PHOTOS_CAPTION), card);
  caption_->setObjectName(QStringLiteral("status_caption"));
  caption_->setWordWrap(true);
  caption_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  t.style_label(caption_, SLATE, font_body());
  // It wraps at 380 but may wrap narrower: in a small window the grading
  // form needs the width more than the status line does.
  t.bind(caption_, [&t, this] {
    caption_->setMaximumWidth(t.px(380));
    caption_->setMinimumWidth(t.px(120));
  });
  // The caption takes the row up to its wrap width; the row stays at the
  // card's left edge rather than floating to the middle.
  last->addWidget(caption_, 100);
  last->addStretch(1);
  column->addLayout(last);

  // The layouts are captured by value because these local pointers are gone when the theme runs
  // the lambda again; the layouts themselves live on, owned by the widgets they arrange.
  t.bind(card, [&t, cell_layout, column, controls, last] {
    cell_layout->setContentsMargins(t.px(12), t.px(10), t.px(2), t.px(10));
    column->setContentsMargins(t.px(SPACE_CARD), t.px(SPACE_CARD), t.px(SPACE_CARD), t.px(SPACE_CARD));
    column->setSpacing(t.px(SPACE_4));
    controls->setSpacing(t.px(SPACE_3));
    last->setSpacing(t.px(SPACE_4));
  });
  // The zero timer puts the fit off until control returns to the event loop, so it measures after
  // the other bindings have set their new sizes. With this as its context, the call is dropped if
  // the page is destroyed first.
  t.bind(viewfinder_, [this] { QTimer::singleShot(0, this, [this] { fit_left_panel(); }); });
  return cell;
}

// Fills the hooks first, since they are moved into the panel's constructor. build() ignores the
// return value and passes grade_panel_ to the grid itself.
QWidget* CameraPage::build_right_panel() {
  ThemeManager& t = theme();
  GradePanel::Hooks hooks;
  hooks.prompts = &prompts_;
  hooks.set_caption = [this](const QString& text) { set_caption(text); };
  // uploads_ is read when the hook is called, not now: the constructor calls build_uploads only
  // after build().
  hooks.export_queue = [this] { uploads_->export_queue(); };
  hooks.uploads = UploadOrigin::capture_page;
  // The capture card's buttons go to two rows when the form needs the room.
  hooks.wanted_changed = [this] { QTimer::singleShot(0, this, [this] { fit_left_panel(); }); };
  // The width the form may take: the page less the left cell's minimum, not its present width, so
  // the form can claim space the card could give up. With a page of 1200, a minimum of 500 and a
  // chrome of 40, that is 660. It answers 0 until the grid is there.
  hooks.room = [this]() -> int {
    QLayoutItem* left = grid_ ? grid_->itemAtPosition(0, 0) : nullptr;
    return left ? width() - left->minimumSize().width() - grade_panel_->chrome() : 0;
  };
  grade_panel_ = new GradePanel(this, context(), GradingForm::Options{}, std::move(hooks));
  form_ = grade_panel_->form();
  queue_list_ = grade_panel_->queue_list();
  // Connected straight to capture, because handle_capture_key returns early while a text field
  // such as the name box has the focus.
  connect(form_, &GradingForm::name_return_pressed, this, &CameraPage::capture);
  connect(form_, &GradingForm::multi_page_toggled, this, &CameraPage::on_multi_page_toggled);
  connect(form_, &GradingForm::excel_only_toggled, this, &CameraPage::redraw_queue);
  QWidget* content = grade_panel_->content();
  // Needs form_ to be set already: the box ends by calling update_stack_actions, which reads the
  // form's multi-page option.
  build_multi_page_box(content, grade_panel_->extras());

  auto* hint = new TextLabel(QStringLiteral("Tip: press Enter in the name box, or C anywhere on this page, to "
                                            "capture — keeps your hands on the keyboard."),
                             content);
  hint->setObjectName(QStringLiteral("keyboard_hint"));
  hint->setWordWrap(true);
  t.style_label(hint, MUTED, font_label());
  t.bind(hint, [&t, hint] { hint->setMaximumWidth(t.px(380)); });
  grade_panel_->extras()->addWidget(hint);
  return grade_panel_;
}

// Only watches: the event is still passed on to Page, so the card and the slot handle their own
// resize as usual.
bool CameraPage::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == capture_card_ || watched == viewfinder_slot_) && event->type() == QEvent::Resize) fit_left_panel();
  return Page::eventFilter(watched, event);
}

// Works in two steps: choose one or two rows of buttons and move them if that choice changed, then
// place the viewfinder in its slot. It is reached from the event filter, a theme change and the
// form's wanted_changed hook, so it must give the same result when repeated.
void CameraPage::fit_left_panel() {
  if (capture_card_ == nullptr || viewfinder_ == nullptr) return;
  ThemeManager& t = theme();
  const int pad = t.px(SPACE_CARD);
  // Judged by the width the card keeps once the form beside it has what it
  // asks for: by the card's own width alone, a card left wide by a squeezed
  // form would keep its one row, and its one row the form squeezed.
  int card_w = capture_card_->width();
  // Example: page 1100, form asking for 620, cell 560, card 540. The margins are 20, so the card
  // counts as 1100 - 620 - 20 = 460 although it is 540 wide now. Without a grid its own width is
  // used.
  if (QLayoutItem* left = grid_ && grade_panel_ ? grid_->itemAtPosition(0, 0) : nullptr; left && left->widget()) {
    const int around_card = std::max(0, left->widget()->width() - card_w);
    card_w = std::min(card_w, width() - grade_panel_->wanted_width() - around_card);
  }
  const int inner_w = card_w - 2 * pad - 2;
  const QFontMetrics fm(capture_button_->font());
  // The camera menu, upload and undo widths set in build_left_panel (340 together before scaling),
  // three gaps, and the capture button's text with some padding. The text is measured because the
  // caption changes with multi-page mode.
  const int one_row = t.px(100) + t.px(130) + t.px(110) + 3 * t.px(SPACE_3) +
                      fm.horizontalAdvance(capture_button_->text()) + t.px(SPACE_8);
  const bool narrow = inner_w < one_row;
  // Moves the buttons only when the answer changes, not on every resize. The flag starts false,
  // matching the single row build_left_panel makes.
  if (narrow != narrow_controls_) {
    narrow_controls_ = narrow;
    // In the two-row state the buttons belong to the nested row, and removing them from the grid
    // would not find them there. removeWidget leaves them alive as children of the card.
    if (QLayoutItem* second = controls_->itemAtPosition(1, 0); second && second->layout()) {
      second->layout()->removeWidget(upload_button_);
      second->layout()->removeWidget(undo_button_);
    }
    controls_->removeWidget(upload_button_);
    controls_->removeWidget(undo_button_);
    if (narrow) {
      // The second row is a row of its own, not grid cells: cells shared
      // with the first row's spans made the grid ask for far more width.
      controls_->removeWidget(capture_button_);
      // Spans columns 1 to 3, the space the upload and undo buttons left. The span belongs to the
      // layout item, so the button is taken out and added again to change it.
      controls_->addWidget(capture_button_, 0, 1, 1, 3);
      auto* second = new QHBoxLayout();
      second->setSpacing(controls_->horizontalSpacing());
      second->addWidget(upload_button_);
      second->addStretch(1);
      second->addWidget(undo_button_);
      controls_->addLayout(second, 1, 0, 1, 4);
    } else {
      if (QLayoutItem* second = controls_->itemAtPosition(1, 0)) {
        // removeItem does not delete the item but hands it to the caller, hence the delete that
        // follows.
        controls_->removeItem(second);
        delete second;  // the row only; the buttons go back into the grid below
      }
      controls_->removeWidget(capture_button_);
      controls_->addWidget(capture_button_, 0, 1);
      controls_->addWidget(upload_button_, 0, 2);
      controls_->addWidget(undo_button_, 0, 3);
    }
  }
  // Centred in its slot, 4:3, never larger than PREVIEW_W x PREVIEW_H.
  const QSize slot = viewfinder_slot_->size();
  // The tightest of three limits wins. A slot of 600 x 330 allows 330 * 4 / 3 = 440, so the
  // viewfinder is 440 x 330 with 80 free on each side. Multiplying before dividing matters: in
  // integers 4 / 3 alone is 1.
  int w = std::min({t.px(PREVIEW_W), slot.width(), slot.height() * 4 / 3});
  // A slot still at 1 x 1 would give a height of 1 * 3 / 4 = 0; a width of 4 gives 3, so
  // show_latest_frame never asks for a preview of zero size.
  w = std::max(w, 4);
  const int h = w * 3 / 4;
  viewfinder_->setGeometry((slot.width() - w) / 2, (slot.height() - h) / 2, w, h);
}

// Refits the form, whose room depends on the page's width. The left side follows through the event
// filter when its card or slot changes size.
void CameraPage::resizeEvent(QResizeEvent* event) {
  Page::resizeEvent(event);
  grade_panel_->fit();
}

void CameraPage::build_multi_page_box(QWidget* parent, QVBoxLayout* column) {
  ThemeManager& t = theme();
  multi_page_box_ = new QFrame(parent);
  multi_page_box_->setObjectName(QStringLiteral("multi_page_box"));
  t.style_frame(multi_page_box_, FrameRecipe{HARBOR_TINT, RADIUS_SM, 0, BORDER});
  auto* layout = new QVBoxLayout(multi_page_box_);
  multi_page_status_ = new TextLabel(qstr(multi_page_status(0)), multi_page_box_);
  multi_page_status_->setObjectName(QStringLiteral("multi_page_status"));
  t.style_label(multi_page_status_, INK, font_body_bold());
  layout->addWidget(multi_page_status_);
  auto* buttons = new QHBoxLayout();
  finish_button_ =
      new QPushButton(literal(icons::with_label(icons::CHECK, QStringLiteral("Finish & Grade"))), multi_page_box_);
  finish_button_->setObjectName(QStringLiteral("finish_button"));
  t.style_button(finish_button_, btn_primary(CONTROL_SM));
  connect(finish_button_, &QPushButton::clicked, this, &CameraPage::finish_and_grade);
  new_student_button_ =
      new QPushButton(icons::with_label(icons::STUDENT, QStringLiteral("New Student")), multi_page_box_);
  new_student_button_->setObjectName(QStringLiteral("new_student_button"));
  t.style_button(new_student_button_, btn_secondary(CONTROL_SM));
  connect(new_student_button_, &QPushButton::clicked, this, &CameraPage::new_student);
  buttons->addWidget(finish_button_, 1);
  buttons->addWidget(new_student_button_, 1);
  layout->addLayout(buttons);
  t.bind(multi_page_box_, [&t, layout, buttons] {
    layout->setContentsMargins(t.px(SPACE_4), t.px(SPACE_4), t.px(SPACE_4), t.px(SPACE_4));
    layout->setSpacing(t.px(SPACE_3));
    buttons->setSpacing(t.px(SPACE_3));
  });
  // Hidden until on_multi_page_toggled shows it, in step with the capture button's text.
  multi_page_box_->hide();
  column->addWidget(multi_page_box_);
  // Comes last, as it sets both buttons just made. With an empty stack Finish starts disabled,
  // while New Student depends only on no page being written or read.
  update_stack_actions();
}

}  // namespace penrova::ui
