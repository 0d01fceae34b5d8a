/*
 * Builds the fixed-size dialog that asks how a set of chosen files is to be graded, and reports
 * the answers as an UploadDialogChoice. The constructor stores the paths and class lookup, then
 * build() makes the frame and has the add_ methods append their parts in the order they appear on
 * screen. The choices sit in a scrolling panel and the buttons in the frame around it. The dialog
 * itself starts no grading: it only accepts or rejects, and choice() reads the widgets when the
 * caller asks.
 */
#include "penrova/gui/uploads/upload_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "penrova/gui/design/eliding_label.h"
#include "penrova/gui/design/qt_convert.h"
#include "penrova/gui/design/text_label.h"
#include "penrova/gui/design/theme.h"

namespace penrova::ui {

using namespace theme;

namespace {

// Unscaled sizes: the first three go through t.px() where they are used, while the button's width
// is handed to its ButtonRecipe as it is.
constexpr int FILE_LIST_HEIGHT = 90;
constexpr int CLASS_MENU_WIDTH = 380;
constexpr int PAGES_ENTRY_WIDTH = 50;
constexpr int GRADE_BUTTON_WIDTH = 140;

// Quotes the class menu's first entry, so the wording has to stay in step with WORK_IT_OUT_LABEL.
const char* const CLASS_NOTE =
    "Pick a class and only that class's roster is searched when matching names — nothing else in the gradebook is "
    "considered. Leave it on \"Work it out from each page\" to use the class written on each paper instead.";
const char* const SPLIT_TEXT = "Several students — start a new paper when a new name appears";
const char* const SPLIT_NOTE = "For a scanned stack. Reads the name on each page (one extra Ostrel call per page).";
const char* const FIXED_TEXT = "Every";
const char* const FIXED_TAIL = "pages is one student — the test is the same length for everyone";
const char* const FIXED_NOTE =
    "Fastest and safest for a class set: no name-reading calls at all, and a missed name can't merge two students. "
    "The name is still read once per paper, while it's being graded.";
const char* const ONE_TEXT = "One student — grade the whole file as a single submission";
const char* const AS_USUAL_TEXT = "✓  Added to the gradebook and each student's folder, as usual.";
const char* const CORRECTIONS_TEXT = "Mark up corrections on the students' work";
const char* const CORRECTIONS_NOTE =
    "Untick for score and feedback only — no corrected spelling or grammar marked on the writing. Faster and "
    "cheaper, and the right choice for a levelling test nobody hands back annotated.";
const char* const SPREADSHEET_TEXT = "Also save a results spreadsheet (.xlsx)";
const char* const SPREADSHEET_NOTE = "One row per paper: score, percentage, grade, and anything worth a second look.";

// Makes a themed label that `parent` owns; the caller still has to put it in a layout. Plain text
// is set because a QLabel otherwise guesses the format, and a text that looks like markup would be
// rendered instead of shown as written.
QLabel* text_label(ThemeManager& t, QWidget* parent, const QString& text, const ColorPair& tone, const FontSpec& font,
                   bool wrap = false) {
  auto* label = new TextLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(wrap);
  t.style_label(label, tone, font);
  return label;
}

/// A muted note under a choice, indented to line up with the choice's text.
QLabel* note(ThemeManager& t, QWidget* parent, const char* text) {
  QLabel* label = text_label(t, parent, qstr(text), MUTED, font_label(), true);
  t.bind(label, [&t, label] { label->setContentsMargins(t.px(26), 0, 0, 0); });
  return label;
}

void style_radio(ThemeManager& t, QRadioButton* radio) {
  t.bind(radio, [&t, radio] {
    radio->setFont(t.font(font_body()));
    // A ring, and a filled dot inside it once chosen, legible in both modes.
    const int size = t.px(18);
    // A style sheet width leaves the border out. If t.px() returns its input, size is 18, the
    // inside is 18 - 2 * 2 = 14, and with a border of 2 on both sides the ring is 18 across again;
    // the radius of 18 / 2 = 9 makes it a circle. The dot fills the gradient up to 0.5 of its
    // radius and blends into the background by 0.56, which softens its edge. Each arg() fills the
    // lowest-numbered marker left, so the calls must keep the order %1 to %8.
    radio->setStyleSheet(
        QStringLiteral("QRadioButton { color: %1; spacing: %2px; }"
                       "QRadioButton::indicator { width: %3px; height: %3px; border-radius: %4px;"
                       " border: %5px solid %6; background: %7; }"
                       "QRadioButton::indicator:hover { border-color: %8; }"
                       "QRadioButton::indicator:checked { border-color: %8; background: qradialgradient(cx:0.5,"
                       " cy:0.5, radius:0.5, fx:0.5, fy:0.5, stop:0 %8, stop:0.5 %8, stop:0.56 %7, stop:1 %7); }")
            .arg(t.hex(INK))
            .arg(t.px(SPACE_3))
            .arg(size - 2 * t.px(2))
            .arg(size / 2)
            .arg(t.px(2))
            .arg(t.hex(BORDER_STRONG), t.hex(SURFACE), t.hex(PRIMARY)));
  });
}

}  // namespace

// The theme comes from the parent, so the caller doesn't pass one. build() has to run after the
// members are set, as its helpers read theme_, paths_ and classes_; classes_ is also needed later,
// when choice() looks up the class id.
UploadDialog::UploadDialog(QWidget* parent, std::vector<std::filesystem::path> paths, const QString& target_name,
                           MenuLookup classes, const QString& current_class_label, bool split_preset)
    : QDialog(parent), theme_(ThemeManager::of(parent)), paths_(std::move(paths)), classes_(std::move(classes)) {
  setObjectName(QStringLiteral("upload_dialog"));
  setWindowTitle(QStringLiteral("Upload & grade"));
  setAccessibleName(QStringLiteral("Upload & grade"));
  setModal(true);
  build(target_name, current_class_label, split_preset);
}

void UploadDialog::build(const QString& target_name, const QString& current_class_label, bool split_preset) {
  ThemeManager& t = theme_;
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* frame = new QFrame(this);
  frame->setObjectName(QStringLiteral("upload_frame"));
  t.style_frame(frame, level_2(0));
  outer->addWidget(frame);
  auto* frame_column = new QVBoxLayout(frame);

  // The choices scroll when a large interface scale needs more than the
  // dialog's height; the buttons stay in view below them.
  auto* scroll = new QScrollArea(frame);
  scroll->setObjectName(QStringLiteral("upload_body"));
  scroll->setAccessibleName(QStringLiteral("Upload choices"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* panel = new QFrame(scroll);
  panel->setObjectName(QStringLiteral("upload_panel"));
  t.style_frame(panel, FrameRecipe{SURFACE_RAISED, 0, 0, BORDER});
  // Set before the add_ methods run, since they create their widgets with panel_ as parent.
  panel_ = panel;
  scroll->setWidget(panel);
  t.bind(scroll, [&t, scroll] {
    scroll->setStyleSheet(QStringLiteral("QScrollArea#upload_body { background: %1; }").arg(t.hex(SURFACE_RAISED)));
  });
  frame_column->addWidget(scroll, 1);
  auto* column = new QVBoxLayout(panel);

  auto* count = text_label(t, panel, qstr(files_to_grade_text(paths_.size())), INK, font_section());
  count->setObjectName(QStringLiteral("upload_file_count"));
  column->addWidget(count);
  // A long rubric name is cut with "…" (whole in its tooltip), never widening the dialog past its view.
  auto* against = new ElidingLabel(QStringLiteral("Graded against: ") + target_name, panel);
  t.style_label(against, SLATE, font_body());
  against->setObjectName(QStringLiteral("upload_target"));
  column->addWidget(against);
  add_file_list(column);
  add_class_choice(column, current_class_label);
  add_division_choice(column, split_preset);
  add_after_grading(column);
  column->addStretch(1);
  // Given the frame's column and not the panel's, which is what keeps the buttons out of the
  // scrolling part.
  add_buttons(frame_column);

  t.bind(this, [&t, this, column, frame_column] {
    setFixedSize(t.px(WIDTH), t.px(HEIGHT));
    // These margins surround both the scroll area and the buttons, and the panel's own margins
    // below come on top of them. On the left the choices are therefore inset by SPACE_2 plus
    // SPACE_5, each scaled.
    frame_column->setContentsMargins(t.px(SPACE_2), t.px(SPACE_2), t.px(SPACE_6), t.px(SPACE_5));
    frame_column->setSpacing(t.px(SPACE_4));
    column->setContentsMargins(t.px(SPACE_5), t.px(SPACE_4), t.px(SPACE_4), 0);
    column->setSpacing(t.px(SPACE_2));
  });
}

// Lists the files by name only, without their folders, so equal names from two folders look alike
// here. The list has a fixed height and scrolls, so a large selection doesn't push the choices
// below it down.
void UploadDialog::add_file_list(QVBoxLayout* column) {
  ThemeManager& t = theme_;
  auto* scroll = new QScrollArea(panel_);
  scroll->setObjectName(QStringLiteral("upload_files"));
  scroll->setAccessibleName(QStringLiteral("Files to grade"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* list = new QFrame(scroll);
  list->setObjectName(QStringLiteral("upload_file_list"));
  t.style_frame(list, FrameRecipe{SURFACE_2, RADIUS_SM, 0, BORDER});
  auto* rows = new QVBoxLayout(list);
  for (const auto& path : paths_) {
    auto* name = new ElidingLabel(path_to_qstr(path.filename()), list);
    t.style_label(name, INK, font_label());
    name->setObjectName(QStringLiteral("upload_file_name"));
    rows->addWidget(name);
  }
  // Takes up the spare height, so that a few names stay together at the top instead of spreading
  // out.
  rows->addStretch(1);
  scroll->setWidget(list);
  t.bind(scroll, [&t, scroll, rows] {
    scroll->setFixedHeight(t.px(FILE_LIST_HEIGHT));
    scroll->setStyleSheet(QStringLiteral("QScrollArea#upload_files { background: %1; border-radius: %2px; }")
                              .arg(t.hex(SURFACE_2))
                              .arg(t.px(RADIUS_SM)));
    rows->setContentsMargins(t.px(SPACE_4), t.px(SPACE_3), t.px(SPACE_4), t.px(SPACE_3));
    rows->setSpacing(t.px(SPACE_1));
  });
  column->addWidget(scroll);
  column->addSpacing(t.px(SPACE_3));
}

void UploadDialog::add_class_choice(QVBoxLayout* column, const QString& current_class_label) {
  ThemeManager& t = theme_;
  column->addWidget(text_label(t, panel_, QStringLiteral("These papers are from"), INK, font_body_bold()));
  class_menu_ = new QComboBox(panel_);
  class_menu_->setObjectName(QStringLiteral("upload_class_menu"));
  class_menu_->setAccessibleName(QStringLiteral("These papers are from"));
  // Has to stay the first entry: choice() takes index 0 to mean that no class was picked.
  class_menu_->addItem(qstr(WORK_IT_OUT_LABEL));
  for (const std::string& label : classes_.labels()) class_menu_->addItem(qstr(label));
  const int preset = class_menu_->findText(current_class_label);
  // findText() gives -1 for a label that isn't in the menu, and that becomes 0, the "work it out"
  // entry. With three classes the entries run from 0 to 3; a label found at 2 is preset as 2.
  class_menu_->setCurrentIndex(preset > 0 ? preset : 0);
  t.style_menu(class_menu_);
  t.bind(class_menu_, [&t, this] { class_menu_->setFixedWidth(t.px(CLASS_MENU_WIDTH)); });
  column->addWidget(class_menu_);
  QLabel* class_note = text_label(t, panel_, qstr(CLASS_NOTE), MUTED, font_label(), true);
  column->addWidget(class_note);
  column->addSpacing(t.px(SPACE_3));
}

void UploadDialog::add_division_choice(QVBoxLayout* column, bool split_preset) {
  ThemeManager& t = theme_;
  column->addWidget(text_label(t, panel_, QStringLiteral("Each file contains"), INK, font_body_bold()));
  // Makes the three choices exclusive, so checking one clears the others. No ids are given,
  // because choice() asks the radio buttons themselves.
  auto* group = new QButtonGroup(this);
  split_ = new QRadioButton(qstr(SPLIT_TEXT), panel_);
  split_->setObjectName(QStringLiteral("upload_split_choice"));
  fixed_ = new QRadioButton(qstr(FIXED_TEXT), panel_);
  fixed_->setObjectName(QStringLiteral("upload_fixed_choice"));
  one_ = new QRadioButton(qstr(ONE_TEXT), panel_);
  one_->setObjectName(QStringLiteral("upload_one_choice"));
  for (QRadioButton* radio : {split_, fixed_, one_}) {
    radio->setAccessibleName(radio->text());
    style_radio(t, radio);
    group->addButton(radio);
  }
  (split_preset ? split_ : one_)->setChecked(true);

  column->addWidget(split_);
  column->addWidget(note(t, panel_, SPLIT_NOTE));
  auto* fixed_row = new QHBoxLayout();
  fixed_row->addWidget(fixed_);
  // The default is passed in at construction, and textEdited fires only for the user's own edits.
  // The prefilled number therefore leaves the preset choice alone, and the fixed one is checked
  // only once somebody types.
  pages_entry_ = new QLineEdit(qstr(DEFAULT_PAGES_PER_STUDENT), panel_);
  pages_entry_->setObjectName(QStringLiteral("upload_pages_entry"));
  pages_entry_->setAccessibleName(QStringLiteral("Pages per student"));
  EntryRecipe small = entry_style();
  small.height = CONTROL_SM;
  t.style_entry(pages_entry_, small);
  t.bind(pages_entry_, [&t, this, fixed_row] {
    pages_entry_->setFixedWidth(t.px(PAGES_ENTRY_WIDTH));
    fixed_row->setSpacing(t.px(SPACE_3));
  });
  // Typing a number means this choice.
  connect(pages_entry_, &QLineEdit::textEdited, fixed_, [this] { fixed_->setChecked(true); });
  fixed_row->addWidget(pages_entry_);
  // Wraps, and takes the rest of the row through its stretch of 1, so the long text breaks into
  // lines instead of widening the panel.
  auto* tail = text_label(t, panel_, qstr(FIXED_TAIL), INK, font_body(), true);
  fixed_row->addWidget(tail, 1);
  column->addLayout(fixed_row);
  column->addWidget(note(t, panel_, FIXED_NOTE));
  column->addWidget(one_);
  column->addSpacing(t.px(SPACE_3));
}

void UploadDialog::add_after_grading(QVBoxLayout* column) {
  ThemeManager& t = theme_;
  column->addWidget(text_label(t, panel_, QStringLiteral("When they're graded"), INK, font_body_bold()));
  column->addWidget(text_label(t, panel_, qstr(AS_USUAL_TEXT), INK, font_body()));
  corrections_ = new QCheckBox(qstr(CORRECTIONS_TEXT), panel_);
  corrections_->setObjectName(QStringLiteral("upload_corrections_box"));
  corrections_->setAccessibleName(corrections_->text());
  // Ticked at the start, unlike the spreadsheet box below, which keeps a QCheckBox's unticked
  // default. The note under it says "Untick", so it relies on this.
  corrections_->setChecked(true);
  t.style_checkbox(corrections_);
  column->addWidget(corrections_);
  column->addWidget(note(t, panel_, CORRECTIONS_NOTE));
  spreadsheet_ = new QCheckBox(qstr(SPREADSHEET_TEXT), panel_);
  spreadsheet_->setObjectName(QStringLiteral("upload_spreadsheet_box"));
  spreadsheet_->setAccessibleName(spreadsheet_->text());
  t.style_checkbox(spreadsheet_);
  column->addWidget(spreadsheet_);
  column->addWidget(note(t, panel_, SPREADSHEET_NOTE));
}

void UploadDialog::add_buttons(QVBoxLayout* column) {
  ThemeManager& t = theme_;
  auto* row = new QHBoxLayout();
  row->addStretch(1);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), panel_);
  cancel_->setObjectName(QStringLiteral("upload_cancel_button"));
  t.style_button(cancel_, btn_secondary());
  cancel_->setAutoDefault(false);  // focus on Cancel must not make it look like the button to press
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  grade_ = new QPushButton(QStringLiteral("Grade these"), panel_);
  grade_->setObjectName(QStringLiteral("upload_grade_button"));
  ButtonRecipe primary = btn_primary();
  primary.width = GRADE_BUTTON_WIDTH;
  t.style_button(grade_, primary);
  grade_->setDefault(true);
  // Accepts without checking any input; the page count in particular may still be any text when
  // the caller reads choice().
  connect(grade_, &QPushButton::clicked, this, &QDialog::accept);
  for (QPushButton* button : {cancel_, grade_}) {
    button->setAccessibleName(button->text());
    row->addWidget(button);
  }
  t.bind(grade_, [&t, row] { row->setSpacing(t.px(SPACE_3)); });
  // The buttons were created with panel_ as parent. Joining the row to the frame's column makes
  // them children of the frame, as a layout's widgets belong to the widget it lays out.
  column->addLayout(row);
}

UploadDialogChoice UploadDialog::choice() const {
  UploadDialogChoice c;
  // The last case also covers no button being checked, so the division is then a single
  // submission.
  c.division = split_->isChecked()   ? FileDivision::split
               : fixed_->isChecked() ? FileDivision::fixed
                                     : FileDivision::one;
  // Filled in for every division, so the number means something only together with
  // FileDivision::fixed.
  c.pages_per_student_text = to_std(pages_entry_->text());
  // The first entry is recognised by its position and not its text, so it gives no class whatever
  // its label says. Other entries are looked up by label: picking the class at index 2 passes that
  // entry's text to id_for(), which may itself find no id.
  c.class_id = class_menu_->currentIndex() == 0 ? std::nullopt : classes_.id_for(to_std(class_menu_->currentText()));
  c.corrections = corrections_->isChecked();
  c.spreadsheet = spreadsheet_->isChecked();
  return c;
}

}  // namespace penrova::ui
