#include "penrova/pages/camera_page.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include "penrova/camera/camera_start.h"
#include "penrova/pages/queue_list.h"
#include "penrova/queue_manager/queue_manager.h"
#include "penrova/storage/config.h"
#include "penrova/storage/stores.h"
#include "penrova/text.h"
#include "penrova/ui/app_window.h"
#include "penrova/ui/card.h"
#include "penrova/ui/icons.h"
#include "penrova/ui/page_title.h"
#include "penrova/ui/qt_convert.h"
#include "penrova/ui/theme.h"
#include "penrova/ui/tooltip.h"

namespace penrova::ui {

using namespace theme;

namespace {

CaptureDeviceFactory& device_factory_override() {
  static CaptureDeviceFactory factory;
  return factory;
}

constexpr const char* DETECT_TOOLTIP =
    "Reads the student's name and class off the page itself and matches them to your rosters, so "
    "you don't type a name for every capture. Works best with the name box above left blank.";
constexpr const char* HANDWRITING_TOOLTIP =
    "Ignores the pre-printed worksheet text — instructions, questions, headers — and reads only "
    "what the student wrote. Untick it if the printed questions matter to the grade.";
constexpr const char* MULTI_PAGE_TOOLTIP =
    "Capture ADDS a page to a stack instead of grading it on its own. Click \"Finish & Grade\" "
    "once you have all of that student's pages.";
constexpr const char* EXCEL_TOOLTIP =
    "Grades as normal but keeps the result out of the gradebook and the student folders — for a "
    "levelling test, a practice paper, or a class you don't teach. Export the results to a "
    "spreadsheet from the queue below.";

ButtonRecipe sized(ButtonRecipe r, int width) {
  r.width = width;
  return r;
}

ButtonRecipe queue_header_button(int width, const ColorPair& hover) {
  ButtonRecipe r{SECONDARY, hover, INK, 26, width};
  r.font = font_label();
  r.border_width = 1;
  return r;
}

void set_menu_values(QComboBox* menu, const std::vector<std::string>& values, const std::string& choice) {
  const QSignalBlocker block(menu);
  menu->clear();
  for (const std::string& v : values) menu->addItem(qstr(v));
  const int row = menu->findText(qstr(choice));
  menu->setCurrentIndex(row >= 0 ? row : 0);
}

QLabel* form_label(ThemeManager& t, QWidget* parent, const QString& text) {
  auto* label = new QLabel(text, parent);
  t.style_label(label, SLATE, font_label());
  return label;
}

}  // namespace

PagePrompts PagePrompts::message_boxes(QWidget* parent) {
  PagePrompts p;
  p.warning = [parent](const QString& title, const QString& text) { QMessageBox::warning(parent, title, text); };
  p.info = [parent](const QString& title, const QString& text) { QMessageBox::information(parent, title, text); };
  p.error = [parent](const QString& title, const QString& text) { QMessageBox::critical(parent, title, text); };
  p.ask = [parent](const QString& title, const QString& text, bool with_cancel) {
    const auto buttons = with_cancel ? QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel
                                     : QMessageBox::Yes | QMessageBox::No;
    return QMessageBox::question(parent, title, text, buttons);
  };
  return p;
}

void CameraPage::set_capture_device_factory_for_tests(CaptureDeviceFactory factory) {
  device_factory_override() = std::move(factory);
}

CameraPage::CameraPage(QWidget* parent, PenrovaApp* app) : CameraPage(parent, app, "camera", true) {}

CameraPage::CameraPage(QWidget* parent, PenrovaApp* app, std::string page_key, bool camera_enabled)
    : Page(parent, app), page_key_(std::move(page_key)), camera_enabled_(camera_enabled) {
  setObjectName(qstr(page_key_ + "_page"));
  prompts_ = PagePrompts::message_boxes(this);
  build();
  app->queue_manager().add_listener([this] { redraw_queue(); });

  name_read_timer_ = new QTimer(this);
  name_read_timer_->setInterval(NAME_READ_POLL_MS);
  connect(name_read_timer_, &QTimer::timeout, this, &CameraPage::poll_name_reads);

  if (camera_enabled_) {
    // "c" anywhere in the window captures; a text field with the focus keeps
    // its own keys (handle_capture_key checks that too).
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_C), QKeySequence(Qt::SHIFT | Qt::Key_C)}) {
      auto* shortcut = new QShortcut(keys, app);
      shortcut->setContext(Qt::ApplicationShortcut);
      connect(shortcut, &QShortcut::activated, this, &CameraPage::handle_capture_key);
    }
  }
}

CameraPage::~CameraPage() { shutdown(); }

ThemeManager& CameraPage::theme() const { return app()->theme(); }

// ------------------------------------------------------------------ layout ---

void CameraPage::build() {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  grid->setColumnStretch(0, 3);
  grid->setColumnStretch(1, 2);
  grid->setRowStretch(0, 1);
  if (QWidget* left = build_left_panel()) grid->addWidget(left, 0, 0);
  grid->addWidget(build_right_panel(), 0, 1);
}

QWidget* CameraPage::build_left_panel() {
  ThemeManager& t = theme();
  auto* cell = new QWidget(this);
  auto* cell_layout = new QVBoxLayout(cell);
  auto* card = new Card(t, cell, "sm");
  card->setObjectName(QStringLiteral("capture_card"));
  cell_layout->addWidget(card->outer());

  auto* column = new QVBoxLayout(card);
  column->addWidget(make_page_title(t, card, QStringLiteral("Capture")));

  viewfinder_ = new QLabel(QStringLiteral("Starting camera…"), card);
  viewfinder_->setObjectName(QStringLiteral("viewfinder"));
  viewfinder_->setAlignment(Qt::AlignCenter);
  viewfinder_->setWordWrap(true);
  t.bind(viewfinder_, [&t, this] {
    viewfinder_->setStyleSheet(QStringLiteral("QLabel#viewfinder { background: %1; color: %2; border-radius: %3px; "
                                              "padding: %4px; }")
                                   .arg(QString::fromLatin1(VIEWFINDER), t.hex(ON_DARK))
                                   .arg(t.px(RADIUS_MD))
                                   .arg(t.px(SPACE_5)));
    viewfinder_->setFont(t.font(font_body()));
    viewfinder_->setFixedSize(t.px(PREVIEW_W), t.px(PREVIEW_H));
  });
  column->addWidget(viewfinder_, 1, Qt::AlignHCenter | Qt::AlignVCenter);

  auto* controls = new QHBoxLayout();
  camera_menu_ = new QComboBox(card);
  camera_menu_->setObjectName(QStringLiteral("camera_menu"));
  camera_menu_->addItem(QStringLiteral("0"));
  MenuRecipe menu = menu_style();
  t.style_menu(camera_menu_, menu);
  t.bind(camera_menu_, [&t, this] { camera_menu_->setFixedWidth(t.px(100)); });
  connect(camera_menu_, &QComboBox::activated, this, &CameraPage::on_camera_chosen);
  controls->addWidget(camera_menu_);

  capture_button_ = new QPushButton(icons::with_label(icons::CAMERA, qstr(CAPTURE_BUTTON_TEXT)), card);
  capture_button_->setObjectName(QStringLiteral("capture_button"));
  t.style_button(capture_button_, btn_primary(48));
  capture_button_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(capture_button_, &QPushButton::clicked, this, &CameraPage::capture);
  controls->addWidget(capture_button_, 1);

  upload_button_ = new QPushButton(icons::with_label(icons::DOCUMENT, QStringLiteral("Upload file")), card);
  upload_button_->setObjectName(QStringLiteral("upload_button"));
  t.style_button(upload_button_, sized(btn_secondary(48), 130));
  // Uploaded documents (papers, batches, spreadsheets) arrive with their own feature.
  upload_button_->setEnabled(false);
  controls->addWidget(upload_button_);

  undo_button_ = new QPushButton(icons::with_label(icons::UNDO, QStringLiteral("Undo last")), card);
  undo_button_->setObjectName(QStringLiteral("undo_button"));
  t.style_button(undo_button_, sized(btn_secondary(48), 110));
  undo_button_->setEnabled(false);
  connect(undo_button_, &QPushButton::clicked, this, &CameraPage::undo_last);
  controls->addWidget(undo_button_);
  column->addLayout(controls);

  auto* last = new QHBoxLayout();
  thumbnail_ = new QLabel(card);
  thumbnail_->setObjectName(QStringLiteral("thumbnail"));
  thumbnail_->setAlignment(Qt::AlignCenter);
  t.bind(thumbnail_, [&t, this] {
    thumbnail_->setStyleSheet(QStringLiteral("QLabel#thumbnail { background: %1; border-radius: %2px; }")
                                  .arg(t.hex(SURFACE_2))
                                  .arg(t.px(RADIUS_SM)));
    thumbnail_->setFixedSize(t.px(THUMB_W), t.px(THUMB_H));
  });
  last->addWidget(thumbnail_, 0, Qt::AlignTop);
  caption_ = new QLabel(qstr(NO_PHOTOS_CAPTION), card);
  caption_->setObjectName(QStringLiteral("status_caption"));
  caption_->setWordWrap(true);
  caption_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  t.style_label(caption_, SLATE, font_body());
  t.bind(caption_, [&t, this] { caption_->setMaximumWidth(t.px(380)); });
  last->addWidget(caption_, 1, Qt::AlignTop);
  column->addLayout(last);

  t.bind(card, [&t, cell_layout, column, controls, last] {
    cell_layout->setContentsMargins(t.px(12), t.px(10), t.px(2), t.px(10));
    column->setContentsMargins(t.px(SPACE_CARD), t.px(SPACE_CARD), t.px(SPACE_CARD), t.px(SPACE_CARD));
    column->setSpacing(t.px(SPACE_4));
    controls->setSpacing(t.px(SPACE_3));
    last->setSpacing(t.px(SPACE_4));
  });
  return cell;
}

QWidget* CameraPage::build_right_panel() {
  ThemeManager& t = theme();
  auto* cell = new QWidget(this);
  auto* cell_layout = new QVBoxLayout(cell);
  auto* card = new Card(t, cell, "sm");
  card->setObjectName(QStringLiteral("grade_card"));
  cell_layout->addWidget(card->outer());
  auto* card_layout = new QVBoxLayout(card);
  card_layout->setContentsMargins(0, 0, 0, 0);

  auto* scroll = new QScrollArea(card);
  scroll->setObjectName(QStringLiteral("grade_scroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  auto* content = new QWidget(scroll);
  content->setObjectName(QStringLiteral("grade_content"));
  content->setAttribute(Qt::WA_TranslucentBackground);
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setWidget(content);
  card_layout->addWidget(scroll);

  auto* column = new QVBoxLayout(content);
  column->addWidget(make_page_title(t, content, QStringLiteral("Grade")));
  build_form(content, column);

  if (camera_enabled_) {
    auto* hint = new QLabel(QStringLiteral("Tip: press Enter in the name box, or C anywhere on this page, to "
                                           "capture — keeps your hands on the keyboard."),
                            content);
    hint->setObjectName(QStringLiteral("keyboard_hint"));
    hint->setWordWrap(true);
    t.style_label(hint, MUTED, font_label());
    t.bind(hint, [&t, hint] { hint->setMaximumWidth(t.px(380)); });
    column->addWidget(hint);
  }

  build_queue_header(content, column);
  queue_list_ = new QueueList(content, app(), &prompts_, [this](const QString& text) { set_caption(text); });
  column->addWidget(queue_list_);
  column->addStretch(1);

  t.bind(card, [&t, cell_layout, column] {
    cell_layout->setContentsMargins(t.px(2), t.px(10), t.px(12), t.px(10));
    column->setContentsMargins(t.px(SPACE_CARD), t.px(SPACE_CARD), t.px(SPACE_CARD), t.px(SPACE_CARD));
    column->setSpacing(t.px(SPACE_3));
  });
  return cell;
}

void CameraPage::build_form(QWidget* parent, QVBoxLayout* column) {
  ThemeManager& t = theme();
  column->addWidget(form_label(t, parent, QStringLiteral("Class (optional)")));
  class_menu_ = new QComboBox(parent);
  class_menu_->setObjectName(QStringLiteral("class_menu"));
  class_menu_->addItem(qstr(NO_CLASS_LABEL));
  t.style_menu(class_menu_);
  connect(class_menu_, &QComboBox::currentIndexChanged, this, [this] {
    refresh_student_names();
    refresh_weight_menu();
  });
  column->addWidget(class_menu_);

  column->addWidget(form_label(t, parent, QStringLiteral("Assignment name (optional)")));
  assignment_entry_ = new QLineEdit(parent);
  assignment_entry_->setObjectName(QStringLiteral("assignment_entry"));
  assignment_entry_->setPlaceholderText(QStringLiteral("e.g. Essay 1"));
  t.style_entry(assignment_entry_);
  column->addWidget(assignment_entry_);

  column->addWidget(form_label(t, parent, QStringLiteral("Weight category")));
  weight_menu_ = new QComboBox(parent);
  weight_menu_->setObjectName(QStringLiteral("weight_menu"));
  weight_menu_->addItem(qstr(NO_CATEGORIES_LABEL));
  t.style_menu(weight_menu_);
  column->addWidget(weight_menu_);

  // Grading mode: rubric or answer key.
  auto* mode_box = new QFrame(parent);
  mode_box->setObjectName(QStringLiteral("mode_box"));
  t.style_frame(mode_box, FrameRecipe{SURFACE_2, RADIUS_SM, 0, BORDER});
  auto* mode_column = new QVBoxLayout(mode_box);
  auto* mode_title = new QLabel(QStringLiteral("Grading mode"), mode_box);
  t.style_label(mode_title, INK, font_body_bold());
  mode_column->addWidget(mode_title);
  auto* segments = new QFrame(mode_box);
  segments->setObjectName(QStringLiteral("mode_segments"));
  const SegmentedRecipe seg = segmented_style();
  t.style_frame(segments, FrameRecipe{BORDER, seg.radius, 0, BORDER});
  auto* seg_row = new QHBoxLayout(segments);
  seg_row->setContentsMargins(seg.border_width, seg.border_width, seg.border_width, seg.border_width);
  seg_row->setSpacing(seg.border_width);
  mode_rubric_ = new QPushButton(QStringLiteral("Rubric"), segments);
  mode_rubric_->setObjectName(QStringLiteral("mode_rubric"));
  mode_answer_key_ = new QPushButton(QStringLiteral("Answer Key"), segments);
  mode_answer_key_->setObjectName(QStringLiteral("mode_answer_key"));
  auto* group = new QButtonGroup(segments);
  group->setExclusive(true);
  for (QPushButton* b : {mode_rubric_, mode_answer_key_}) {
    t.style_segment(b, seg);
    group->addButton(b);
    seg_row->addWidget(b, 1);
  }
  mode_rubric_->setChecked(true);
  connect(mode_answer_key_, &QPushButton::toggled, this, [this](bool on) { set_mode_answer_key(on); });
  mode_column->addWidget(segments);

  rubric_row_ = new QWidget(mode_box);
  auto* rubric_layout = new QHBoxLayout(rubric_row_);
  rubric_layout->setContentsMargins(0, 0, 0, 0);
  rubric_menu_ = new QComboBox(rubric_row_);
  rubric_menu_->setObjectName(QStringLiteral("rubric_menu"));
  rubric_menu_->addItem(QStringLiteral("(no rubrics yet)"));
  t.style_menu(rubric_menu_);
  rubric_layout->addWidget(rubric_menu_, 1);
  auto* rubrics_button = new QPushButton(icons::with_label(icons::RUBRIC, QStringLiteral("Rubrics")), rubric_row_);
  rubrics_button->setObjectName(QStringLiteral("rubrics_button"));
  t.style_button(rubrics_button, sized(btn_secondary(CONTROL_SM), 100));
  connect(rubrics_button, &QPushButton::clicked, this, [this] { app()->show_page("rubrics"); });
  rubric_layout->addWidget(rubrics_button);
  mode_column->addWidget(rubric_row_);

  answer_key_row_ = new QWidget(mode_box);
  auto* key_layout = new QHBoxLayout(answer_key_row_);
  key_layout->setContentsMargins(0, 0, 0, 0);
  answer_key_menu_ = new QComboBox(answer_key_row_);
  answer_key_menu_->setObjectName(QStringLiteral("answer_key_menu"));
  answer_key_menu_->addItem(QStringLiteral("(no answer keys yet)"));
  t.style_menu(answer_key_menu_);
  key_layout->addWidget(answer_key_menu_, 1);
  auto* keys_button =
      new QPushButton(icons::with_label(icons::ANSWER_KEY, QStringLiteral("Answer Keys")), answer_key_row_);
  keys_button->setObjectName(QStringLiteral("answer_keys_button"));
  t.style_button(keys_button, sized(btn_secondary(CONTROL_SM), 120));
  connect(keys_button, &QPushButton::clicked, this, [this] { app()->show_page("answer_keys"); });
  key_layout->addWidget(keys_button);
  mode_column->addWidget(answer_key_row_);
  answer_key_row_->hide();
  t.bind(mode_box, [&t, mode_column, rubric_layout, key_layout] {
    mode_column->setContentsMargins(t.px(SPACE_4), t.px(SPACE_4), t.px(SPACE_4), t.px(SPACE_4));
    mode_column->setSpacing(t.px(SPACE_3));
    rubric_layout->setSpacing(t.px(SPACE_3));
    key_layout->setSpacing(t.px(SPACE_3));
  });
  column->addWidget(mode_box);

  column->addWidget(form_label(t, parent, QStringLiteral("Student name")));
  student_name_ = new QComboBox(parent);
  student_name_->setObjectName(QStringLiteral("student_name"));
  student_name_->setEditable(true);
  student_name_->setInsertPolicy(QComboBox::NoInsert);
  student_name_->addItem(qstr(NAME_PLACEHOLDER));
  student_name_->setCurrentIndex(-1);
  student_name_->setEditText(QString());
  t.style_menu(student_name_, combo_style());
  if (camera_enabled_) {
    connect(student_name_->lineEdit(), &QLineEdit::returnPressed, this, &CameraPage::capture);
  }
  column->addWidget(student_name_);
  auto* name_hint = new QLabel(QStringLiteral("Leave blank to auto-detect, or clears itself after each capture."), parent);
  name_hint->setWordWrap(true);
  t.style_label(name_hint, MUTED, font_label());
  column->addWidget(name_hint);

  build_options(parent, column);
  if (camera_enabled_) build_multi_page_box(parent, column);
}

void CameraPage::build_options(QWidget* parent, QVBoxLayout* column) {
  ThemeManager& t = theme();
  auto* box = new QFrame(parent);
  box->setObjectName(QStringLiteral("options_box"));
  t.style_frame(box, FrameRecipe{SURFACE_2, RADIUS_SM, 0, BORDER});
  auto* rows = new QVBoxLayout(box);
  t.bind(box, [&t, rows] {
    rows->setContentsMargins(t.px(SPACE_4), t.px(SPACE_3), t.px(SPACE_4), t.px(SPACE_3));
    rows->setSpacing(t.px(SPACE_2));
  });

  auto add = [&](const char* glyph, const QString& text, bool on, const char* tip, const char* name) {
    auto* row = new QWidget(box);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel(QString::fromUtf8(glyph), row);
    icon->setAlignment(Qt::AlignCenter);
    t.bind(icon, [&t, icon] {
      icon->setFont(icons::font(15, t.scale()));
      icon->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(t.hex(INK)));
      icon->setFixedWidth(t.px(26));
    });
    auto* check = new QCheckBox(text, row);
    check->setObjectName(QString::fromLatin1(name));
    t.style_checkbox(check);
    check->setChecked(on);
    layout->addWidget(icon);
    layout->addWidget(check, 1);
    for (QWidget* w : std::initializer_list<QWidget*>{icon, check, row}) tooltip::attach(w, QString::fromUtf8(tip));
    rows->addWidget(row);
    return std::make_pair(row, check);
  };
  option_detect_ = add(icons::DETECT, QStringLiteral("Auto-detect student & class"), true, DETECT_TOOLTIP,
                       "option_detect")
                       .second;
  option_handwriting_ =
      add(icons::HANDWRITING, QStringLiteral("Handwriting only"), true, HANDWRITING_TOOLTIP, "option_handwriting")
          .second;
  auto [multi_row, multi] =
      add(icons::PAGES, qstr(MULTI_PAGE_ESSAY_TEXT), false, MULTI_PAGE_TOOLTIP, "option_multi_page");
  option_multi_page_ = multi;
  if (!camera_enabled_) multi_row->hide();  // the upload page has no multi-page capture
  connect(option_multi_page_, &QCheckBox::toggled, this, &CameraPage::on_multi_page_toggled);
  option_excel_ = add(icons::EXCEL, QStringLiteral("Excel only — skip the gradebook"), false, EXCEL_TOOLTIP,
                      "option_excel")
                      .second;
  connect(option_excel_, &QCheckBox::toggled, this, [this] { redraw_queue(); });
  column->addWidget(box);
}

void CameraPage::build_multi_page_box(QWidget* parent, QVBoxLayout* column) {
  ThemeManager& t = theme();
  multi_page_box_ = new QFrame(parent);
  multi_page_box_->setObjectName(QStringLiteral("multi_page_box"));
  t.style_frame(multi_page_box_, FrameRecipe{HARBOR_TINT, RADIUS_SM, 0, BORDER});
  auto* layout = new QVBoxLayout(multi_page_box_);
  multi_page_status_ = new QLabel(qstr(multi_page_status(0)), multi_page_box_);
  multi_page_status_->setObjectName(QStringLiteral("multi_page_status"));
  t.style_label(multi_page_status_, INK, font_body_bold());
  layout->addWidget(multi_page_status_);
  auto* buttons = new QHBoxLayout();
  finish_button_ = new QPushButton(icons::with_label(icons::CHECK, QStringLiteral("Finish & Grade")), multi_page_box_);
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
  multi_page_box_->hide();
  column->addWidget(multi_page_box_);
  update_stack_actions();
}

void CameraPage::build_queue_header(QWidget* parent, QVBoxLayout* column) {
  ThemeManager& t = theme();
  auto* row = new QHBoxLayout();
  auto* title = new QLabel(QStringLiteral("Queue"), parent);
  t.style_label(title, INK, font_section());
  row->addWidget(title, 1);
  auto* export_button =
      new QPushButton(icons::with_label(icons::DOWNLOAD, QStringLiteral("Export to Excel")), parent);
  export_button->setObjectName(QStringLiteral("export_button"));
  t.style_button(export_button, queue_header_button(150, SECONDARY_HOVER));
  // The results spreadsheet of the queue arrives with the upload feature.
  export_button->setEnabled(false);
  auto* cancel = new QPushButton(QStringLiteral("Cancel queue"), parent);
  cancel->setObjectName(QStringLiteral("cancel_queue_button"));
  t.style_button(cancel, queue_header_button(120, DANGER));
  connect(cancel, &QPushButton::clicked, this, [this] { queue_list_->cancel_queue(); });
  auto* clear = new QPushButton(QStringLiteral("Clear completed"), parent);
  clear->setObjectName(QStringLiteral("clear_completed_button"));
  t.style_button(clear, queue_header_button(130, SECONDARY_HOVER));
  connect(clear, &QPushButton::clicked, this, [this] { queue_list_->clear_completed(); });
  for (QPushButton* b : {export_button, cancel, clear}) row->addWidget(b);
  t.bind(title, [&t, row, column] {
    row->setSpacing(t.px(SPACE_2));
    (void)column;
  });
  column->addSpacing(SPACE_3);
  column->addLayout(row);
}

void CameraPage::set_caption(const QString& text) {
  if (caption_ != nullptr) caption_->setText(text);
}

void CameraPage::redraw_queue() {
  if (queue_list_ != nullptr) queue_list_->redraw();
}

// ------------------------------------------------------------ menu refresh ---

void CameraPage::on_show() {
  refresh_class_menu();
  refresh_rubric_menu();
  refresh_answer_key_menu();
  refresh_student_names();
  redraw_queue();
  if (camera_enabled_ && !stream_ && !camera_started_once_) start_camera();
}

void CameraPage::refresh_class_menu() {
  std::vector<ClassSummary> classes;
  std::vector<RecordSummary> levels;
  try {
    classes = list_classes();
    levels = list_grade_levels();
  } catch (const std::exception&) {
    // An unreadable folder lists as empty.
  }
  class_lookup_ = class_menu(classes, levels);
  std::vector<std::string> values{NO_CLASS_LABEL};
  for (const std::string& label : class_lookup_.labels()) values.push_back(label);
  const std::string current = to_std(class_menu_->currentText());
  set_menu_values(class_menu_, values, keep_choice(values, current));
  refresh_weight_menu();
}

std::optional<std::string> CameraPage::selected_class_id() const {
  return class_lookup_.id_for(to_std(class_menu_->currentText()));
}

void CameraPage::refresh_weight_menu() {
  std::optional<ClassRecord> record;
  if (const auto id = selected_class_id()) {
    try {
      record = load_class(*id);
    } catch (const std::exception&) {
      record.reset();
    }
  }
  const std::vector<std::string> values = weight_menu_values(record);
  set_menu_values(weight_menu_, values, values.front());
}

void CameraPage::refresh_student_names() {
  std::vector<std::string> names;
  try {
    if (const auto id = selected_class_id()) {
      names = class_student_names(load_class(*id));
    } else {
      names = load_roster();
    }
  } catch (const std::exception&) {
    names.clear();
  }
  const QString typed = student_name_->currentText();
  const QSignalBlocker block(student_name_);
  student_name_->clear();
  for (const std::string& n : student_name_values(names)) student_name_->addItem(qstr(n));
  student_name_->setCurrentIndex(-1);
  student_name_->setEditText(typed);
}

void CameraPage::refresh_rubric_menu() {
  std::vector<RecordSummary> records;
  try {
    records = list_rubrics();
  } catch (const std::exception&) {
  }
  rubric_lookup_ = record_menu(records);
  std::vector<std::string> values = rubric_lookup_.labels();
  if (values.empty()) values.emplace_back(NO_RUBRICS_LABEL);
  set_menu_values(rubric_menu_, values, keep_choice(values, to_std(rubric_menu_->currentText())));
}

void CameraPage::refresh_answer_key_menu() {
  std::vector<RecordSummary> records;
  try {
    records = list_answer_keys();
  } catch (const std::exception&) {
  }
  answer_key_lookup_ = record_menu(records);
  std::vector<std::string> values = answer_key_lookup_.labels();
  if (values.empty()) values.emplace_back(NO_ANSWER_KEYS_LABEL);
  set_menu_values(answer_key_menu_, values, keep_choice(values, to_std(answer_key_menu_->currentText())));
}

void CameraPage::set_mode_answer_key(bool answer_key) {
  rubric_row_->setVisible(!answer_key);
  answer_key_row_->setVisible(answer_key);
  option_multi_page_->setText(qstr(answer_key ? MULTI_PAGE_TEST_TEXT : MULTI_PAGE_ESSAY_TEXT));
}

GradingTarget CameraPage::get_grading_target() {
  const bool answer_key_mode = mode_answer_key_->isChecked();
  QComboBox* menu = answer_key_mode ? answer_key_menu_ : rubric_menu_;
  const MenuLookup& lookup = answer_key_mode ? answer_key_lookup_ : rubric_lookup_;
  const std::optional<std::string> id = lookup.id_for(to_std(menu->currentText()));
  if (!id) {
    if (answer_key_mode) {
      prompts_.warning(QStringLiteral("No answer key"), QStringLiteral("Create an answer key first in the Answer Keys tab."));
    } else {
      prompts_.warning(QStringLiteral("No rubric"), QStringLiteral("Create a rubric first in the Rubrics tab."));
    }
    return {};
  }
  // Read from disk every time, so an edit saved in the editor applies to the next paper.
  try {
    if (answer_key_mode) return GradingTarget{std::nullopt, load_answer_key(*id)};
    return GradingTarget{load_rubric(*id), std::nullopt};
  } catch (const std::exception& e) {
    prompts_.error(answer_key_mode ? QStringLiteral("No answer key") : QStringLiteral("No rubric"), qstr(e.what()));
    return {};
  }
}

// ------------------------------------------------------------------ camera ---

void CameraPage::start_camera() {
  if (!camera_enabled_) return;
  camera_started_once_ = true;
  if (start_job_) start_job_->abandon();
  const int configured = app()->config().read([](const AppConfig& c) {
    const Json v = c.value("camera_index", Json(0));
    return v.is_number() ? static_cast<int>(v.get<double>()) : 0;
  });
  CaptureDeviceFactory factory = device_factory_override() ? device_factory_override() : make_opencv_device;
  start_job_ = CameraStartJob::launch(configured, std::move(factory));
  viewfinder_->setPixmap(QPixmap());
  viewfinder_->setText(QStringLiteral("Starting camera…"));
  // One preview timer at a time: starting again replaces the running one.
  delete preview_timer_;
  preview_timer_ = new QTimer(this);
  preview_timer_->setObjectName(QStringLiteral("preview_timer"));
  preview_timer_->setInterval(PREVIEW_MS);
  connect(preview_timer_, &QTimer::timeout, this, &CameraPage::preview_tick);
  preview_timer_->start();
}

void CameraPage::take_camera_start_result() {
  if (!start_job_) return;
  std::optional<CameraStartResult> result = start_job_->take_result();
  if (!result) return;
  start_job_.reset();
  {
    const QSignalBlocker block(camera_menu_);
    camera_menu_->clear();
    for (int index : result->indices) camera_menu_->addItem(QString::number(index));
    camera_menu_->setCurrentIndex(std::max(0, camera_menu_->findText(QString::number(result->index))));
  }
  if (result->stream) {
    stream_ = std::move(result->stream);
    shown_serial_ = 0;
    viewfinder_->setText(QString());
  } else {
    viewfinder_->setText(QStringLiteral("Camera error:\n") + qstr(result->error));
    if (preview_timer_) preview_timer_->stop();
  }
}

void CameraPage::preview_tick() {
  take_camera_start_result();
  if (!stream_ || app()->current_page() != page_key_) return;
  // Only a new frame is worth converting; the reader may be slower than the timer.
  const std::uint64_t serial = stream_->frame_serial();
  if (serial == shown_serial_) return;
  const QSize size = viewfinder_->size();
  const std::optional<cv::Mat> rgb = stream_->get_latest_preview_rgb(cv::Size(size.width(), size.height()));
  if (!rgb) return;
  shown_serial_ = serial;
  const QImage image(rgb->data, rgb->cols, rgb->rows, static_cast<qsizetype>(rgb->step), QImage::Format_RGB888);
  viewfinder_->setPixmap(QPixmap::fromImage(image));  // fromImage copies before rgb goes away
}

void CameraPage::stop_camera() {
  if (start_job_) {
    start_job_->abandon();
    start_job_.reset();
  }
  if (stream_) {
    stream_->stop();
    stream_.reset();
  }
}

void CameraPage::on_camera_chosen(int menu_row) {
  bool ok = false;
  const int index = camera_menu_->itemText(menu_row).toInt(&ok);
  if (!ok) return;
  stop_camera();
  app()->config().update([index](AppConfig& c) { c["camera_index"] = index; });
  try {
    app()->save_config();
  } catch (const std::exception& e) {
    prompts_.error(QStringLiteral("Could not save settings"), qstr(e.what()));
  }
  start_camera();
}

void CameraPage::shutdown() {
  if (preview_timer_) preview_timer_->stop();
  stop_camera();
}

}  // namespace penrova::ui
