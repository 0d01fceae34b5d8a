/*
 * Runs two modal forms that collect input and leave applying it to the caller. Each constructor
 * builds and prefills its fields; the confirming button then runs save() or apply(), which either
 * warns and keeps the form open or records the outcome and accepts. After the assignment form
 * closes, choice() tells what was pressed and input() gives the field contents; after the curve
 * form, amount() and cap() do so. Outcomes are stored before accept(), so they are ready for
 * whoever reacts to the dialog closing.
 */
#include "penrova/gui/gradebook/gradebook_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "penrova/foundation/clock.h"
#include "penrova/foundation/numbers.h"
#include "penrova/gradebook/gradebook.h"
#include "penrova/gui/design/form_parts.h"
#include "penrova/gui/design/icons.h"
#include "penrova/gui/design/qt_convert.h"
#include "penrova/gui/design/theme.h"

namespace penrova::ui {

using namespace theme;

namespace {

// Offered when the class has no weight categories. input() turns this text back into an empty
// category, so the label itself is not passed on.
constexpr const char* NO_CATEGORY = "(none)";

QLabel* field_label(ThemeManager& t, QWidget* parent, const QString& text) {
  return make_label(t, parent, text, SLATE, font_label());
}

// Width and height are unscaled design units that px() converts inside the callback. The callback
// holds the theme by reference and the dialog by pointer, so both must exist whenever it runs.
void style_dialog(ThemeManager& t, QDialog* dialog, int width, int height) {
  dialog->setModal(true);
  t.bind(dialog, [&t, dialog, width, height] {
    dialog->setMinimumSize(t.px(width), t.px(height));
    dialog->setStyleSheet(QStringLiteral("QDialog { background: %1; }").arg(t.hex(SURFACE_RAISED)));
  });
}

/// A number field that reads as a number but not a finite one is refused.
bool refuses_non_finite(const QLineEdit* entry) {
  // Looks at the non_finite flag alone, so a false result does not mean that the text gave a
  // usable value. CurveDialog::apply() tests the value itself.
  return gradebook::read_typed_number(to_std(entry->text())).non_finite;
}

}  // namespace

AssignmentDialog::AssignmentDialog(ThemeManager& t, QWidget* parent, const std::vector<CategoryWeight>& categories,
                                   const std::optional<AssignmentDef>& column, WarningBox warn)
    : QDialog(parent), warn_(std::move(warn)) {
  setObjectName(QStringLiteral("gradebook_assignment_form"));
  setWindowTitle(column ? QStringLiteral("Edit Assignment") : QStringLiteral("Add Assignment"));
  style_dialog(t, this, 380, 420);
  // For a new assignment id_ stays unset, and input() passes that on.
  if (column) id_ = column->id;
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(t.px(SPACE_5), t.px(SPACE_5), t.px(SPACE_5), t.px(SPACE_5));
  layout->setSpacing(t.px(SPACE_2));

  layout->addWidget(field_label(t, this, QStringLiteral("Assignment name")));
  name_ = make_entry(t, this, "assignment_name", QStringLiteral("Assignment name"), QString(), 340);
  if (column) name_->setText(qstr(column->name));
  layout->addWidget(name_);

  layout->addWidget(field_label(t, this, QStringLiteral("Weight category")));
  category_ = new QComboBox(this);
  category_->setObjectName(QStringLiteral("assignment_category"));
  category_->setAccessibleName(QStringLiteral("Weight category"));
  t.style_menu(category_);
  t.bind(category_, [&t, this] { category_->setFixedWidth(t.px(340)); });
  if (categories.empty()) category_->addItem(QString::fromLatin1(NO_CATEGORY));
  for (const CategoryWeight& c : categories) category_->addItem(qstr(c.name));
  if (column) {
    // The match is exact and case-sensitive. If the column's category is not in the list,
    // findText() gives -1 and the combo box stays on its first entry, which is then what input()
    // reports.
    const int at = category_->findText(qstr(column->weight_category));
    if (at >= 0 && !categories.empty()) category_->setCurrentIndex(at);
  }
  layout->addWidget(category_);

  auto* numbers = new QHBoxLayout();
  auto* left = new QVBoxLayout();
  auto* right = new QVBoxLayout();
  left->addWidget(field_label(t, this, QStringLiteral("Max points")));
  max_points_ = make_entry(t, this, "assignment_max_points", QStringLiteral("Max points"), QString(), 160);
  // Stored max points of 0 count as not set and show as 100, the same default as a new assignment.
  // The multiplier below has no such rule: an existing column shows its stored value, zero
  // included.
  max_points_->setText(column && column->max_points != 0.0 ? qstr(format_short(column->max_points))
                                                           : QStringLiteral("100"));
  left->addWidget(max_points_);
  right->addWidget(field_label(t, this, QStringLiteral("Weight (e.g. 5 = 5x)")));
  multiplier_ = make_entry(t, this, "assignment_multiplier", QStringLiteral("Weight (e.g. 5 = 5x)"), QString(), 160);
  multiplier_->setText(column ? qstr(format_short(column->weight_multiplier)) : QStringLiteral("1"));
  right->addWidget(multiplier_);
  numbers->addLayout(left);
  numbers->addLayout(right);
  layout->addLayout(numbers);

  QLabel* caption = make_label(
      t, this,
      QStringLiteral("How much this assignment counts within its category, beyond its own point\nvalue \u2014 a "
                     "100-pt assignment at 5x pulls the category average as hard as a\n500-pt one would. Leave at 1 "
                     "for normal weighting. Applies automatically to\nevery grade the moment you save \u2014 no "
                     "separate recalculation needed."),
      MUTED, font_caption());
  layout->addWidget(caption);

  layout->addWidget(field_label(t, this, QStringLiteral("Date (YYYY-MM-DD)")));
  date_ = make_entry(t, this, "assignment_date", QStringLiteral("Date (YYYY-MM-DD)"), QString(), 340);
  // The first ten characters are the length of YYYY-MM-DD, so a time after the date is dropped. A
  // shorter stored text is kept whole, as substr() clips at the end of the string.
  date_->setText(column && !column->date.empty() ? qstr(column->date.substr(0, 10))
                                                 : qstr(clock::iso_now().substr(0, 10)));
  layout->addWidget(date_);
  layout->addStretch(1);

  auto* buttons = new QHBoxLayout();
  QPushButton* save =
      make_button(t, this, QString::fromUtf8(icons::SAVE) + QStringLiteral("  Save"), "assignment_save", btn_primary());
  connect(save, &QPushButton::clicked, this, &AssignmentDialog::save);
  buttons->addWidget(save);
  if (column) {
    QPushButton* remove = make_button(t, this, QString::fromUtf8(icons::DELETE) + QStringLiteral("  Delete"),
                                      "assignment_delete", btn_destructive());
    // Deleting bypasses save() and its checks, so a column can be removed even while its name
    // field is blank.
    connect(remove, &QPushButton::clicked, this, [this] {
      choice_ = Choice::remove;
      accept();
    });
    buttons->addWidget(remove);
  }
  QPushButton* cancel = make_button(t, this, QStringLiteral("Cancel"), "assignment_cancel", btn_secondary());
  // Cancelling leaves choice_ at its initial value, Choice::cancel.
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
}

// The checks run in order and stop at the first failure, so one warning shows at a time and the
// typed text stays in place for correction. A name of nothing but spaces counts as missing. warn_
// is called without a test, so the caller has to supply a working callback.
void AssignmentDialog::save() {
  if (name_->text().trimmed().isEmpty()) {
    warn_(QStringLiteral("Missing name"), QStringLiteral("Give the assignment a name."));
    return;
  }
  if (refuses_non_finite(max_points_) || refuses_non_finite(multiplier_)) {
    warn_(QStringLiteral("Not a number"),
          QStringLiteral("Max points and weight must be ordinary numbers (like 100 or 2.5), not infinity or NaN."));
    return;
  }
  choice_ = Choice::save;
  accept();
}

// Reads the widgets afresh on each call and does not look at choice(), so the caller must check
// that first. Name and date are trimmed here, while the two number fields go out exactly as typed,
// leaving their parsing to the receiver.
AssignmentInput AssignmentDialog::input() const {
  AssignmentInput in;
  in.id = id_;
  in.name = to_std(name_->text().trimmed());
  const QString category = category_->currentText();
  in.weight_category = category == QString::fromLatin1(NO_CATEGORY) ? std::string() : to_std(category);
  in.max_points_text = to_std(max_points_->text());
  in.multiplier_text = to_std(multiplier_->text());
  in.date_text = to_std(date_->text().trimmed());
  return in;
}

CurveDialog::CurveDialog(ThemeManager& t, QWidget* parent, const QString& assignment, WarningBox warn)
    : QDialog(parent), warn_(std::move(warn)) {
  setObjectName(QStringLiteral("gradebook_curve_form"));
  setWindowTitle(QStringLiteral("Add points \u2014 ") + assignment);
  style_dialog(t, this, 380, 280);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(t.px(SPACE_5), t.px(SPACE_5), t.px(SPACE_5), t.px(SPACE_5));
  layout->setSpacing(t.px(SPACE_3));
  QLabel* heading = make_label(t, this, QStringLiteral("Add points to every recorded score on\n\"%1\"").arg(assignment),
                               INK, font_subsection());
  // An assignment name can be any length, so the heading wraps at a fixed width instead of
  // stretching the dialog.
  heading->setWordWrap(true);
  heading->setMaximumWidth(t.px(340));
  layout->addWidget(heading);
  QLabel* caption = make_label(
      t, this,
      QStringLiteral("Use this if the whole class did poorly \u2014 it bumps every student's score on this one "
                     "assignment by the same amount (a class-wide curve), so it counts for less against them, without "
                     "touching the rubric breakdown or feedback already written for anyone."),
      MUTED, font_caption());
  caption->setWordWrap(true);
  caption->setMaximumWidth(t.px(340));
  layout->addWidget(caption);
  layout->addWidget(field_label(t, this, QStringLiteral("Points to add (negative to subtract):")));
  entry_ = make_entry(t, this, "curve_amount", QStringLiteral("Points to add (negative to subtract):"), QString(), 120);
  entry_->setText(QStringLiteral("0"));
  layout->addWidget(entry_);
  cap_ = new QCheckBox(QStringLiteral("Don't let any score exceed the assignment's max points"), this);
  cap_->setObjectName(QStringLiteral("curve_cap"));
  // Capping is on unless the teacher turns it off.
  cap_->setChecked(true);
  t.bind(cap_, [&t, this] {
    cap_->setFont(t.font(font_body()));
    cap_->setStyleSheet(QStringLiteral("QCheckBox { color: %1; }").arg(t.hex(INK)));
  });
  layout->addWidget(cap_);
  layout->addStretch(1);
  auto* buttons = new QHBoxLayout();
  QPushButton* apply = make_button(t, this, QStringLiteral("Apply to whole class"), "curve_apply", btn_primary());
  connect(apply, &QPushButton::clicked, this, &CurveDialog::apply);
  QPushButton* cancel = make_button(t, this, QStringLiteral("Cancel"), "curve_cancel", btn_secondary());
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(apply);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
}

// Reads the check box live, unlike amount(), which keeps the number taken when Apply was pressed.
bool CurveDialog::cap() const { return cap_->isChecked(); }

// Text that yields no value warns and leaves amount_ unset, so an empty amount() means that
// nothing was applied. Zero and negative numbers are accepted, so callers should test whether the
// optional is set, not whether the amount is nonzero.
void CurveDialog::apply() {
  const gradebook::TypedNumber n = gradebook::read_typed_number(to_std(entry_->text()));
  if (!n.value) {
    warn_(QStringLiteral("Not a number"), QStringLiteral("Enter a number of points to add."));
    return;
  }
  amount_ = *n.value;
  accept();
}

}  // namespace penrova::ui
