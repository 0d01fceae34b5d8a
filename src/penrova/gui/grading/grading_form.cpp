/*
 * Builds the grading form and turns what the teacher chose into values for grading. The menus hold
 * only labels; the lookups filled along with them by refresh() lead from a label back to a
 * record's id, so a menu and its lookup must change together. Choosing a class reloads the student
 * names and weight categories that depend on it. read_form() then collects the inputs, and
 * get_grading_target() loads the rubric or answer key of the current mode. Storage errors while
 * filling menus or reading the class are absorbed, but one while loading the target is shown to
 * the user.
 */
#include "penrova/gui/grading/grading_form.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "penrova/foundation/text.h"
#include "penrova/gui/design/eliding_combo.h"
#include "penrova/gui/design/form_parts.h"
#include "penrova/gui/design/icons.h"
#include "penrova/gui/design/qt_convert.h"
#include "penrova/gui/design/text_label.h"
#include "penrova/gui/design/theme.h"
#include "penrova/gui/design/tooltip.h"
#include "penrova/storage/stores.h"

namespace penrova::ui {

using namespace theme;

namespace {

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

QLabel* form_label(ThemeManager& t, QWidget* parent, const QString& text) {
  auto* label = new TextLabel(text, parent);
  t.style_label(label, SLATE, font_label());
  return label;
}

/// A button or check box reads "&" as a shortcut mark; these texts mean the character.
QString literal(const QString& text) { return QString(text).replace('&', QStringLiteral("&&")); }

// Signals are blocked while the menu is refilled, so the class menu's handler doesn't run on
// half-filled contents; callers refresh whatever depends on the choice themselves. A choice that
// is no longer listed falls back to the first row, and of equal labels the first one is selected.
void set_menu_values(QComboBox* menu, const std::vector<std::string>& values, const std::string& choice) {
  const QSignalBlocker block(menu);
  menu->clear();
  for (const std::string& v : values) menu->addItem(qstr(v));
  const int row = menu->findText(qstr(choice));
  menu->setCurrentIndex(row >= 0 ? row : 0);
}

}  // namespace

// The prompts are kept as a plain pointer and used without a check in get_grading_target(), so
// they must be set and outlive the form.
GradingForm::GradingForm(QWidget* parent, PageContext& context, const PagePrompts* prompts, Options options)
    : QWidget(parent), context_(context), prompts_(prompts), options_(options) {
  setObjectName(QStringLiteral("grading_form"));
  ThemeManager& t = context_.theme;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  t.bind(this, [&t, column] { column->setSpacing(t.px(SPACE_3)); });

  column->addWidget(form_label(t, this, QStringLiteral("Class (optional)")));
  class_menu_ = new ElidingComboBox(this);
  class_menu_->setObjectName(QStringLiteral("class_menu"));
  class_menu_->addItem(qstr(NO_CLASS_LABEL));
  t.style_menu(class_menu_);
  // Connected after the first item is added: that item changes the current index, and the handler
  // uses the weight and student menus, which are created further down.
  connect(class_menu_, &QComboBox::currentIndexChanged, this, [this] { refresh_class_details(); });
  column->addWidget(class_menu_);

  column->addWidget(form_label(t, this, QStringLiteral("Assignment name (optional)")));
  assignment_entry_ = new QLineEdit(this);
  assignment_entry_->setObjectName(QStringLiteral("assignment_entry"));
  assignment_entry_->setPlaceholderText(QStringLiteral("e.g. Essay 1"));
  t.style_entry(assignment_entry_);
  column->addWidget(assignment_entry_);

  column->addWidget(form_label(t, this, QStringLiteral("Weight category")));
  weight_menu_ = new ElidingComboBox(this);
  weight_menu_->setObjectName(QStringLiteral("weight_menu"));
  weight_menu_->addItem(qstr(NO_CATEGORIES_LABEL));
  t.style_menu(weight_menu_);
  column->addWidget(weight_menu_);

  build_mode_box(column);

  column->addWidget(form_label(t, this, QStringLiteral("Student name")));
  student_name_ = new ElidingComboBox(this);
  student_name_->setObjectName(QStringLiteral("student_name"));
  student_name_->setEditable(true);
  // Return would otherwise add the typed name to the list.
  student_name_->setInsertPolicy(QComboBox::NoInsert);
  student_name_->addItem(qstr(NAME_PLACEHOLDER));
  // Adding the first item to an empty box selects it. Clearing the selection keeps the placeholder
  // in the list but out of the edit field.
  student_name_->setCurrentIndex(-1);
  student_name_->setEditText(QString());
  t.style_menu(student_name_, combo_style());
  // Taken at the key itself: the box reacts to Return on its own too, and a
  // signal would let one key press act twice.
  if (options_.name_return) student_name_->lineEdit()->installEventFilter(this);
  column->addWidget(student_name_);
  auto* name_hint = new TextLabel(QString::fromUtf8(options_.name_hint), this);
  name_hint->setObjectName(QStringLiteral("student_name_hint"));
  name_hint->setWordWrap(true);
  t.style_label(name_hint, MUTED, font_label());
  column->addWidget(name_hint);

  build_options(column);
}

// The starting state, rubric mode with the answer key row hidden, is set by hand here.
// set_mode_answer_key() can't do it yet, because it also changes the text of the multi-page check
// box that build_options() creates later.
void GradingForm::build_mode_box(QVBoxLayout* column) {
  ThemeManager& t = context_.theme;
  auto* mode_box = new QFrame(this);
  mode_box->setObjectName(QStringLiteral("mode_box"));
  t.style_frame(mode_box, FrameRecipe{SURFACE_2, RADIUS_SM, 0, BORDER});
  auto* mode_column = new QVBoxLayout(mode_box);
  auto* mode_title = new TextLabel(QStringLiteral("Grading mode"), mode_box);
  t.style_label(mode_title, INK, font_body_bold());
  mode_column->addWidget(mode_title);
  auto* segments = new QFrame(mode_box);
  segments->setObjectName(QStringLiteral("mode_segments"));
  const SegmentedRecipe seg = segmented_style();
  t.style_frame(segments, FrameRecipe{BORDER, seg.radius, 0, BORDER});
  auto* seg_row = new QHBoxLayout(segments);
  // The frame is filled with the border colour, and margins and spacing of one border width let it
  // show through as the outline and the divider between the segments.
  seg_row->setContentsMargins(seg.border_width, seg.border_width, seg.border_width, seg.border_width);
  seg_row->setSpacing(seg.border_width);
  auto* mode_rubric = new QPushButton(QStringLiteral("Rubric"), segments);
  mode_rubric->setObjectName(QStringLiteral("mode_rubric"));
  mode_answer_key_ = new QPushButton(QStringLiteral("Answer Key"), segments);
  mode_answer_key_->setObjectName(QStringLiteral("mode_answer_key"));
  auto* group = new QButtonGroup(segments);
  group->setExclusive(true);
  for (QPushButton* b : {mode_rubric, mode_answer_key_}) {
    t.style_segment(b, seg);
    group->addButton(b);
    seg_row->addWidget(b, 1);
  }
  mode_rubric->setChecked(true);
  // One connection covers both directions: the group is exclusive, so choosing Rubric switches
  // this button off and the signal arrives with false.
  connect(mode_answer_key_, &QPushButton::toggled, this, [this](bool on) { set_mode_answer_key(on); });
  mode_column->addWidget(segments);

  // One row per mode: its menu and the button to the page that edits its records.
  auto add_row = [&](QComboBox*& menu, const char* menu_name, const QString& empty_text, const char* glyph,
                     const QString& button_text, const char* button_name, int button_width, const char* page) {
    auto* row = new QWidget(mode_box);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // The menu parameter is a reference to the member pointer, so this assignment sets
    // rubric_menu_ or answer_key_menu_ for the caller.
    menu = new ElidingComboBox(row);
    menu->setObjectName(QString::fromLatin1(menu_name));
    menu->addItem(empty_text);
    t.style_menu(menu);
    layout->addWidget(menu, 1);
    auto* button = new QPushButton(icons::with_label(glyph, button_text), row);
    button->setObjectName(QString::fromLatin1(button_name));
    t.style_button(button, sized(btn_secondary(CONTROL_SM), button_width));
    // Copied into a string that the click handler owns, so it doesn't depend on the pointer passed
    // in.
    const std::string key = page;
    connect(button, &QPushButton::clicked, this, [this, key] { context_.navigation.show(key); });
    layout->addWidget(button);
    mode_column->addWidget(row);
    t.bind(row, [&t, layout] { layout->setSpacing(t.px(SPACE_3)); });
    return row;
  };
  rubric_row_ = add_row(rubric_menu_, "rubric_menu", QStringLiteral("(no rubrics yet)"), icons::RUBRIC,
                        QStringLiteral("Rubrics"), "rubrics_button", 100, "rubrics");
  answer_key_row_ = add_row(answer_key_menu_, "answer_key_menu", QStringLiteral("(no answer keys yet)"),
                            icons::ANSWER_KEY, QStringLiteral("Answer Keys"), "answer_keys_button", 120, "answer_keys");
  answer_key_row_->hide();
  t.bind(mode_box, [&t, mode_column] {
    mode_column->setContentsMargins(t.px(SPACE_4), t.px(SPACE_4), t.px(SPACE_4), t.px(SPACE_4));
    mode_column->setSpacing(t.px(SPACE_3));
  });
  column->addWidget(mode_box);
}

void GradingForm::build_options(QVBoxLayout* column) {
  ThemeManager& t = context_.theme;
  auto* box = new QFrame(this);
  box->setObjectName(QStringLiteral("options_box"));
  t.style_frame(box, FrameRecipe{SURFACE_2, RADIUS_SM, 0, BORDER});
  auto* rows = new QVBoxLayout(box);
  t.bind(box, [&t, rows] {
    rows->setContentsMargins(t.px(SPACE_4), t.px(SPACE_3), t.px(SPACE_4), t.px(SPACE_3));
    rows->setSpacing(t.px(SPACE_2));
  });

  // Returns the row along with the check box because the multi-page option may have to hide its
  // whole row, icon included.
  auto add = [&](const char* glyph, const QString& text, bool on, const char* tip, const char* name) {
    auto* row = new QWidget(box);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* icon = new TextLabel(QString::fromUtf8(glyph), row);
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
    // Attached to all three widgets, so the tip appears over the icon, the text and the gaps of
    // the row alike.
    for (QWidget* w : std::initializer_list<QWidget*>{icon, check, row}) tooltip::attach(w, QString::fromUtf8(tip));
    rows->addWidget(row);
    return std::make_pair(row, check);
  };
  option_detect_ =
      add(icons::DETECT, literal(QStringLiteral("Auto-detect student & class")), true, DETECT_TOOLTIP, "option_detect")
          .second;
  option_handwriting_ =
      add(icons::HANDWRITING, QStringLiteral("Handwriting only"), true, HANDWRITING_TOOLTIP, "option_handwriting")
          .second;
  auto [multi_row, multi] =
      add(icons::PAGES, qstr(MULTI_PAGE_ESSAY_TEXT), false, MULTI_PAGE_TOOLTIP, "option_multi_page");
  option_multi_page_ = multi;
  // Hidden rather than left out, since set_mode_answer_key() sets this check box's text on every
  // page. read_form() doesn't report its state; a page can follow it through multi_page_toggled.
  if (!options_.multi_page) multi_row->hide();
  connect(option_multi_page_, &QCheckBox::toggled, this, &GradingForm::multi_page_toggled);
  option_excel_ =
      add(icons::EXCEL, QStringLiteral("Excel only — skip the gradebook"), false, EXCEL_TOOLTIP, "option_excel").second;
  connect(option_excel_, &QCheckBox::toggled, this, &GradingForm::excel_only_toggled);
  column->addWidget(box);
}

bool GradingForm::eventFilter(QObject* watched, QEvent* event) {
  // Sees the line edit's keys only if the constructor installed the filter, which depends on
  // name_return. Returning true ends the key press here, so the combo box doesn't handle it as
  // well. Return and the keypad's Enter count the same.
  if (watched == student_name_->lineEdit() && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      emit name_return_pressed();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// ------------------------------------------------------------ menu refresh ---

void GradingForm::refresh() {
  // The class menu comes first because the details are read for the class it ends up showing. They
  // need their own call, as the menu is refilled with its signals blocked.
  refresh_class_menu();
  refresh_class_details();
  refresh_record_menu(rubric_menu_, rubric_lookup_, list_rubrics, NO_RUBRICS_LABEL);
  refresh_record_menu(answer_key_menu_, answer_key_lookup_, list_answer_keys, NO_ANSWER_KEYS_LABEL);
}

void GradingForm::refresh_class_menu() {
  std::vector<ClassSummary> classes;
  std::vector<RecordSummary> levels;
  try {
    // Classes are fetched first, so if only the grade levels fail to load, the classes are still
    // listed. If the classes fail, both lists stay empty.
    classes = list_classes();
    levels = list_grade_levels();
  } catch (const std::exception&) {
    // An unreadable folder lists as empty.
  }
  class_lookup_ = class_menu(classes, levels);
  // The row for no class is added outside the lookup's labels, so the menu has a first row to fall
  // back on even when there are no classes.
  std::vector<std::string> values{NO_CLASS_LABEL};
  for (const std::string& label : class_lookup_.labels()) values.push_back(label);
  // Read before the menu is cleared, so that the teacher's choice can be kept across the refresh.
  const std::string current = to_std(class_menu_->currentText());
  set_menu_values(class_menu_, values, keep_choice(values, current));
}

const MenuLookup& GradingForm::refreshed_classes() {
  // Lighter than refresh(): the student names and the record menus stay as they are, but the
  // weight category returns to its first value. The returned reference is to the member, so the
  // next refresh changes what it shows.
  refresh_class_menu();
  refresh_weight_menu(selected_class());
  return class_lookup_;
}

QString GradingForm::class_label() const { return class_menu_->currentText(); }

std::optional<std::string> GradingForm::selected_class_id() const {
  // Works only while the lookup matches the menu's labels, which is why refresh_class_menu()
  // replaces both together.
  return class_lookup_.id_for(to_std(class_menu_->currentText()));
}

std::optional<ClassRecord> GradingForm::selected_class() const {
  // An empty result means either that no class is chosen or that its record couldn't be loaded. A
  // caller that must tell these apart checks selected_class_id() as well, as
  // refresh_student_names() does.
  const auto id = selected_class_id();
  if (!id) return std::nullopt;
  try {
    return load_class(*id);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void GradingForm::refresh_class_details() {
  // Loaded once and handed to both, so the names and the weight categories come from the same
  // reading of the class.
  const std::optional<ClassRecord> record = selected_class();
  refresh_student_names(record);
  refresh_weight_menu(record);
}

void GradingForm::refresh_weight_menu(const std::optional<ClassRecord>& record) {
  const std::vector<std::string> values = weight_menu_values(record);
  // Selects the first value each time instead of keeping the old choice, which may belong to
  // another class. front() requires weight_menu_values() to return at least one value, even
  // without a record.
  set_menu_values(weight_menu_, values, values.front());
}

void GradingForm::refresh_student_names(const std::optional<ClassRecord>& record) {
  std::vector<std::string> names;
  // Three cases: a class that loads gives its own students, a chosen class that can't be loaded
  // gives no names, and only with no class chosen is the whole roster offered.
  if (selected_class_id()) {
    if (record) names = record->students();
  } else {
    try {
      names = load_roster();
    } catch (const std::exception&) {
      names.clear();
    }
  }
  // Saved first because clear() also empties the edit field. A half-typed name thus survives a
  // change of class, even if the new class has no such student.
  const QString typed = student_name_->currentText();
  const QSignalBlocker block(student_name_);
  student_name_->clear();
  for (const std::string& n : student_name_values(names)) student_name_->addItem(qstr(n));
  student_name_->setCurrentIndex(-1);
  // Must follow setCurrentIndex(-1), which blanks the edit field.
  student_name_->setEditText(typed);
}

void GradingForm::refresh_record_menu(QComboBox* menu, MenuLookup& lookup,
                                      const std::function<std::vector<RecordSummary>()>& list,
                                      const char* empty_label) {
  std::vector<RecordSummary> records;
  try {
    records = list();
  } catch (const std::exception&) {
    // An unreadable folder lists as empty.
  }
  // The lookup holds only real records. With none, the empty label is put in the menu alone, so it
  // leads to no id and get_grading_target() asks the user to create a record.
  lookup = record_menu(records);
  std::vector<std::string> values = lookup.labels();
  if (values.empty()) values.emplace_back(empty_label);
  set_menu_values(menu, values, keep_choice(values, to_std(menu->currentText())));
}

void GradingForm::set_mode_answer_key(bool answer_key) {
  // Both menus keep their selection while hidden, so switching back restores the earlier choice.
  // The multi-page box changes its wording but not its tick.
  rubric_row_->setVisible(!answer_key);
  answer_key_row_->setVisible(answer_key);
  option_multi_page_->setText(qstr(answer_key ? MULTI_PAGE_TEST_TEXT : MULTI_PAGE_ESSAY_TEXT));
}

// ------------------------------------------------------------- the values ---

GradingTarget GradingForm::get_grading_target() {
  // On success exactly one of the two parts is filled. On failure the user has already been told
  // why and the target comes back empty, so the caller only has to stop.
  const bool answer_key_mode = mode_answer_key_->isChecked();
  QComboBox* menu = answer_key_mode ? answer_key_menu_ : rubric_menu_;
  const MenuLookup& lookup = answer_key_mode ? answer_key_lookup_ : rubric_lookup_;
  const std::optional<std::string> id = lookup.id_for(to_std(menu->currentText()));
  if (!id) {
    if (answer_key_mode) {
      prompts_->warning(QStringLiteral("No answer key"),
                        QStringLiteral("Create an answer key first in the Answer Keys tab."));
    } else {
      prompts_->warning(QStringLiteral("No rubric"), QStringLiteral("Create a rubric first in the Rubrics tab."));
    }
    return {};
  }
  // Read from disk every time, so an edit saved in the editor applies to the next paper.
  try {
    // The rubric is the first part and the answer key the second. A record deleted or damaged
    // since the last refresh still has a label and an id, and is caught here when loading fails.
    if (answer_key_mode) return GradingTarget{std::nullopt, load_answer_key(*id)};
    return GradingTarget{load_rubric(*id), std::nullopt};
  } catch (const std::exception& e) {
    prompts_->error(answer_key_mode ? QStringLiteral("No answer key") : QStringLiteral("No rubric"), qstr(e.what()));
    return {};
  }
}

std::string GradingForm::typed_name() const {
  // Trimmed before the comparison, so a hint value with stray spaces around it is still
  // recognised. An empty result means no name was given.
  const std::string name = text::trim(to_std(student_name_->currentText()));
  // The menu's hint values are not names, even when picked from the list.
  if (name == NAME_PLACEHOLDER || name == NO_ROSTER_LABEL) return {};
  return name;
}

CaptureForm GradingForm::read_form() const {
  // Takes a snapshot without warning about anything; empty fields are passed on for the caller to
  // judge.
  CaptureForm form;
  form.typed_name = typed_name();
  form.class_id = selected_class_id();
  if (form.class_id) {
    try {
      // If the class can't be loaded its id is still passed on, with an empty class name.
      const ClassRecord record = load_class(*form.class_id);
      form.class_name = record.name();
    } catch (const std::exception&) {
      form.class_name.clear();
    }
  }
  // Taken as typed, spaces included, unlike the student's name.
  form.assignment_name = to_std(assignment_entry_->text());
  // This is the label on show, which can also be the one saying there are no categories.
  form.weight_value = to_std(weight_menu_->currentText());
  form.auto_detect = option_detect_->isChecked();
  form.handwriting_only = option_handwriting_->isChecked();
  form.excel_only = option_excel_->isChecked();
  return form;
}

// Changes only the edit field, not the list's selection. typed_name() reads it back just like a
// name typed by hand, so a hint value set here also counts as no name.
void GradingForm::set_name(const std::string& name) { student_name_->setEditText(qstr(name)); }

void GradingForm::clear_name_box() {
  student_name_->setEditText(QString());
  // Puts the cursor back in the box, ready for the next student's name.
  student_name_->setFocus();
}

}  // namespace penrova::ui
