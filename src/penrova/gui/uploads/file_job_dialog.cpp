/*
 * Builds the form that says how queued files are to be graded, and turns its state into a
 * FileJobSettings. The constructor lays the form out from top to bottom, preset from `editing` for
 * a queued job and from defaults for new files. The weight menu depends on the class menu: a new
 * class, or a category added through the hook, refills it through rebuild_weights(). No choice is
 * stored along the way; settings() reads the widgets on every call, and confirm() uses it to turn
 * away a job without a rubric or answer key.
 */
#include "penrova/gui/uploads/file_job_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "penrova/gui/design/eliding_combo.h"
#include "penrova/gui/design/qt_convert.h"
#include "penrova/gui/design/text_label.h"
#include "penrova/gui/design/theme.h"
#include "penrova/uploads/file_queue_texts.h"

namespace penrova::ui {

using namespace theme;

namespace {

constexpr const char* CLASS_NOTE =
    "Only this class's roster is searched when matching names, and the class name becomes the first part of this "
    "file's spreadsheet name.";
constexpr const char* TARGET_NOTE = "Its name becomes the second part of the spreadsheet name.";
constexpr const char* WEIGHT_NOTE =
    "Which part of the grade these papers count towards. Pick \"+ Add a new category…\" to create one you don't "
    "have yet. What each category is WORTH is set per class, in the Gradebook.";
constexpr const char* FIXED_NOTE =
    "Fastest and safest for a class set, and the right choice for an unattended run: no name-reading calls at all, "
    "and a missed name can't merge two students. The name is still read once per paper while it's being graded.";
constexpr const char* SPLIT_NOTE =
    "For an irregular stack. Costs one extra Ostrel call per page, so it is markedly slower — and on a long "
    "overnight run, more chances to go wrong.";
// "Off by default" holds because the constructor leaves this box unticked for a new job; the text
// and that default have to change together.
constexpr const char* CORRECTIONS_NOTE =
    "Off by default here: writing every correction out is the single biggest part of a grading call, so leaving it "
    "off is noticeably faster across a whole class — and a levelling test isn't handed back annotated anyway.";
constexpr const char* SPREADSHEET_NOTE =
    "For a levelling test or a class you don't teach. The spreadsheet is written either way.";

// Replaces a menu's entries and selects `choice`. findText() gives -1 for a text that isn't there,
// which max() turns into 0: in a list of three, a choice found at 2 stays 2 and an unknown one
// lands on the first entry. An empty list leaves nothing selected.
void fill(QComboBox* menu, const std::vector<std::string>& values, const std::string& choice) {
  // clear() and the first addItem() both move the current index; blocked, those steps and the
  // final selection aren't announced as changes of choice.
  const QSignalBlocker block(menu);
  menu->clear();
  for (const auto& v : values) menu->addItem(qstr(v));
  menu->setCurrentIndex(std::max(0, menu->findText(qstr(choice))));
}

}  // namespace

FileJobDialog::FileJobDialog(QWidget* owner, ThemeManager& t, JobDialogMenus menus, Hooks hooks,
                             const std::vector<std::string>& file_names, const std::optional<FileJobSettings>& editing)
    : QDialog(owner), theme_(t), menus_(std::move(menus)), hooks_(std::move(hooks)) {
  setObjectName(QStringLiteral("file_job_dialog"));
  setWindowTitle(editing ? QStringLiteral("Edit this file") : QStringLiteral("Add to the file queue"));
  setModal(true);
  setAccessibleName(windowTitle());
  t.bind(this, [&t, this] {
    resize(t.px(620), t.px(640));
    setStyleSheet(QStringLiteral("QDialog#file_job_dialog { background: %1; }").arg(t.hex(CANVAS)));
  });

  auto* outer = new QVBoxLayout(this);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("job_dialog_scroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* body = new QWidget(scroll);
  body->setObjectName(QStringLiteral("job_dialog_body"));
  scroll->setWidget(body);
  scroll->viewport()->setObjectName(QStringLiteral("job_dialog_viewport"));
  scroll->setStyleSheet(
      QStringLiteral("QScrollArea#job_dialog_scroll, QWidget#job_dialog_viewport, QWidget#job_dialog_body "
                     "{ background: transparent; }"));
  outer->addWidget(scroll, 1);
  auto* column = new QVBoxLayout(body);

  const auto label = [&t, body, column](const QString& text, const ColorPair& color, FontSpec font) {
    auto* l = new TextLabel(text, body);
    l->setWordWrap(true);
    t.style_label(l, color, font);
    column->addWidget(l);
    return l;
  };
  const auto note = [&](const char* text) { label(qstr(text), MUTED, font_label()); };
  // Each part of the form starts a little apart from the note above it.
  const auto section = [&](const QString& text) {
    column->addSpacing(t.px(SPACE_3));
    label(text, SLATE, font_label());
  };

  // 1. Heading
  if (editing) {
    label(qstr(file_names.empty() ? std::string() : file_names.front()), INK, font_section());
  } else {
    const AddHeading heading = add_heading(file_names);
    label(qstr(heading.title), INK, font_section());
    if (!heading.names.empty()) label(qstr(heading.names), MUTED, font_label());
  }

  // A titled menu of the form, at most 420 wide, with its note below.
  const auto menu = [&](const QString& title, const char* name, const char* note_text) {
    section(title);
    auto* box = new ElidingComboBox(body);
    box->setObjectName(qstr(name));
    box->setAccessibleName(title);
    t.style_menu(box);
    t.bind(box, [&t, box] { box->setMaximumWidth(t.px(420)); });
    column->addWidget(box);
    note(note_text);
    return box;
  };
  // 2-4. Class, target, weight category
  class_menu_ = menu(QStringLiteral("Class"), "job_class_menu", CLASS_NOTE);
  // The class has to be selected before rebuild_weights() runs below, which reads this menu to
  // find the categories to offer.
  fill(class_menu_, menus_.class_values(), menus_.class_preset(editing));
  target_menu_ = menu(QStringLiteral("Graded against"), "job_target_menu", TARGET_NOTE);
  fill(target_menu_, menus_.target_values(), menus_.target_preset(editing));
  weight_menu_ = menu(QStringLiteral("Weight category"), "job_weight_menu", WEIGHT_NOTE);
  rebuild_weights(editing ? editing->weight_category : std::string());
  // activated comes only from the user's own pick, so the selection rebuild_weights() makes in
  // code can't call on_weight_chosen() again.
  connect(weight_menu_, &QComboBox::activated, this, [this] { on_weight_chosen(); });
  // Unlike activated, this also fires when code changes the class. The current category is kept if
  // the new class has it too: with "Quizzes" chosen, a class that lists "Quizzes" keeps it, and
  // one that doesn't falls back to NO_CATEGORY.
  connect(class_menu_, &QComboBox::currentIndexChanged, this,
          [this] { rebuild_weights(to_std(weight_menu_->currentText())); });

  // 5. How the file divides
  section(QStringLiteral("Each file contains"));
  split_group_ = new QButtonGroup(this);
  auto* fixed_row = new QHBoxLayout();
  auto* fixed = new QRadioButton(QStringLiteral("Every"), body);
  fixed->setObjectName(QStringLiteral("split_fixed"));
  // There is no validator, so settings() passes on whatever was typed, as text, to
  // settings_from_choices().
  pages_entry_ =
      new QLineEdit(QString::number(editing ? editing->pages_per_student : FILE_JOB_PAGES_PER_STUDENT), body);
  pages_entry_->setObjectName(QStringLiteral("pages_entry"));
  pages_entry_->setAccessibleName(QStringLiteral("Pages per student"));
  t.style_entry(pages_entry_);
  t.bind(pages_entry_, [&t, this] { pages_entry_->setFixedWidth(t.px(50)); });
  auto* fixed_tail = new TextLabel(QStringLiteral("pages is one student"), body);
  t.style_label(fixed_tail, INK, font_body());
  fixed_row->addWidget(fixed);
  fixed_row->addWidget(pages_entry_);
  fixed_row->addWidget(fixed_tail);
  fixed_row->addStretch(1);
  column->addLayout(fixed_row);
  note(FIXED_NOTE);
  auto* split = new QRadioButton(QStringLiteral("Several students — start a new paper when a new name appears"), body);
  split->setObjectName(QStringLiteral("split_by_name"));
  column->addWidget(split);
  note(SPLIT_NOTE);
  auto* one = new QRadioButton(QStringLiteral("One student — the whole file is a single submission"), body);
  one->setObjectName(QStringLiteral("split_one"));
  column->addWidget(one);
  // Each button's id is its FileJobSplit value. The preset below, split_button() and settings()
  // all convert between the two by a plain cast, so a new kind of split needs its button added
  // here under its own value.
  split_group_->addButton(fixed, static_cast<int>(FileJobSplit::fixed));
  split_group_->addButton(split, static_cast<int>(FileJobSplit::split));
  split_group_->addButton(one, static_cast<int>(FileJobSplit::one));
  for (QAbstractButton* b : split_group_->buttons()) {
    b->setAccessibleName(b->text());
    t.bind(b, [&t, b] {
      b->setFont(t.font(font_body()));
      b->setStyleSheet(QStringLiteral("color: %1;").arg(t.hex(INK)));
    });
  }
  split_group_->button(static_cast<int>(editing ? editing->split : FileJobSplit::fixed))->setChecked(true);

  // 6. Options
  section(QStringLiteral("Options"));
  const auto option = [&](const char* name, const char* text, bool on) {
    auto* box = new QCheckBox(qstr(text), body);
    box->setObjectName(qstr(name));
    box->setAccessibleName(box->text());
    box->setChecked(on);
    t.style_checkbox(box);
    column->addWidget(box);
    return box;
  };
  // The boxes differ in what a new job gets: `editing && …` leaves this one and the spreadsheet
  // one unticked, while `!editing || …` ticks the handwriting one. An edited job shows its own
  // values in all three.
  corrections_ =
      option("job_corrections", "Mark up corrections on the students' work", editing && editing->corrections);
  note(CORRECTIONS_NOTE);
  handwriting_ = option("job_handwriting", "Handwriting only — ignore the printed worksheet",
                        !editing || editing->handwritten_only);
  spreadsheet_only_ = option("job_spreadsheet_only", "Spreadsheet only — keep these out of the gradebook",
                             editing && editing->skip_gradebook);
  note(SPREADSHEET_NOTE);
  column->addStretch(1);

  // 7. Buttons
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  ButtonRecipe amber{AMBER, AMBER_HOVER, ON_AMBER, CONTROL_MD, 150};
  amber.font = font_button_large();
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("job_cancel"));
  // Only the action that goes ahead looks like one; Cancel stays plain.
  ButtonRecipe plain = btn_secondary(CONTROL_MD);
  plain.width = 110;
  t.style_button(cancel, plain);
  // Buttons in a QDialog are auto-default, so a focused Cancel would otherwise take the Enter key
  // over from the confirm button.
  cancel->setAutoDefault(false);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  confirm_ = new QPushButton(editing ? QStringLiteral("Save") : QStringLiteral("Add to queue"), this);
  confirm_->setObjectName(QStringLiteral("job_confirm"));
  t.style_button(confirm_, amber);
  confirm_->setDefault(true);
  connect(confirm_, &QPushButton::clicked, this, &FileJobDialog::confirm);
  buttons->addWidget(cancel);
  buttons->addWidget(confirm_);
  outer->addLayout(buttons);

  t.bind(body, [&t, outer, column, buttons, fixed_row] {
    outer->setContentsMargins(t.px(SPACE_5), t.px(SPACE_5), t.px(SPACE_5), t.px(SPACE_5));
    column->setSpacing(t.px(SPACE_2));
    buttons->setSpacing(t.px(SPACE_3));
    fixed_row->setSpacing(t.px(SPACE_2));
  });
}

QRadioButton* FileJobDialog::split_button(FileJobSplit split) const {
  return qobject_cast<QRadioButton*>(split_group_->button(static_cast<int>(split)));
}

// Gathers the widgets' state as labels, text and flags, and leaves it to settings_from_choices()
// to interpret them with the same menus_ that filled the menus. It changes nothing, so it can be
// called at any time while the dialog exists.
FileJobSettings FileJobDialog::settings() const {
  JobDialogChoices c;
  c.class_label = to_std(class_menu_->currentText());
  c.target_label = to_std(target_menu_->currentText());
  c.weight_choice = to_std(weight_menu_->currentText());
  // checkedId() is -1 when no button is checked; max() makes that 0, so the cast never sees a
  // negative number.
  c.split = static_cast<FileJobSplit>(std::max(0, split_group_->checkedId()));
  c.pages_text = to_std(pages_entry_->text());
  c.corrections = corrections_->isChecked();
  c.handwritten_only = handwriting_->isChecked();
  c.skip_gradebook = spreadsheet_only_->isChecked();
  return settings_from_choices(c, menus_);
}

void FileJobDialog::confirm() {
  const FileJobSettings s = settings();
  // Either one is enough to grade against. With neither, the dialog stays open and keeps what was
  // entered; an empty hook only means no message.
  if (!s.rubric_id && !s.answer_key_id) {
    if (hooks_.warn_no_target) hooks_.warn_no_target();
    return;
  }
  accept();
}

// Refills the weight menu for the class now selected and keeps `keep` if it's on offer. A class
// label without an id reaches the hook as nullopt, and an empty hook counts as no categories.
void FileJobDialog::rebuild_weights(const std::string& keep) {
  const std::optional<std::string> class_id = menus_.classes.id_for(to_std(class_menu_->currentText()));
  const std::vector<std::string> values =
      weight_values(hooks_.categories ? hooks_.categories(class_id) : std::vector<std::string>{});
  // ADD_CATEGORY is an action and not a category, so it's refused even when the list contains it;
  // otherwise a refill could leave the menu resting on it and settings() would read it as the
  // weight.
  const bool offered = keep != ADD_CATEGORY && std::find(values.begin(), values.end(), keep) != values.end();
  fill(weight_menu_, values, offered ? keep : std::string(NO_CATEGORY));
}

void FileJobDialog::on_weight_chosen() {
  if (to_std(weight_menu_->currentText()) != ADD_CATEGORY) return;
  const std::optional<std::string> chosen = hooks_.add_category ? hooks_.add_category() : std::nullopt;
  // The refill asks the hook for the categories again, so a name just added can be found in the
  // new list. After a cancel, or with no hook, the menu moves off the add entry to NO_CATEGORY.
  rebuild_weights(chosen.value_or(NO_CATEGORY));
}

}  // namespace penrova::ui
