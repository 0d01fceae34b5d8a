/*
 * Builds the class form and moves values between its widgets and plain data. load() fills the
 * widgets from a record, set_setup() and set_roster() replace part of them, and input() reads the
 * whole form back, mostly as unparsed text. The buttons for saving, copying, importing and the
 * like emit signals without data, so the owner calls input() when it needs the values. Category
 * rows come and go while the form is open: category_column_ shows them and category_entries_ reads
 * them, and both must change together. levels_ ties the level labels on screen to ids and is set
 * by load().
 */
#include "penrova/gui/gradebook/class_settings_overlay.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "penrova/gui/design/form_parts.h"
#include "penrova/gui/design/icons.h"
#include "penrova/gui/design/qt_convert.h"
#include "penrova/gui/design/theme.h"
#include "penrova/gui/gradebook/wrap_row.h"

namespace penrova::ui {

using namespace theme;
namespace gb = gradebook;

namespace {

// Both parts are decoded as UTF-8, so a label may hold characters such as the ellipsis of the copy
// button.
QString glyph_text(const char* glyph, const char* label) {
  return QString::fromUtf8(glyph) + QStringLiteral("  ") + QString::fromUtf8(label);
}

QLabel* field_label(ThemeManager& t, QWidget* parent, const QString& text) {
  return make_label(t, parent, text, SLATE, font_label());
}

// `width` is in unscaled units: t.px() converts it inside the bound callback, so the conversion
// can be repeated when the theme runs the callback again. The menu starts without items.
QComboBox* menu(ThemeManager& t, QWidget* parent, const char* name, const QString& accessible, int width) {
  auto* box = new QComboBox(parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setAccessibleName(accessible);
  t.style_menu(box);
  t.bind(box, [&t, box, width] { box->setFixedWidth(t.px(width)); });
  return box;
}

/// A label over its field, as one column.
QVBoxLayout* labelled(ThemeManager& t, QWidget* parent, const QString& label, QWidget* field) {
  // The layout starts without a parent. The caller must add it to another layout or set it on a
  // widget, which then owns it; it has to live as long as `parent`, whose bound callback uses it.
  auto* column = new QVBoxLayout();
  column->setContentsMargins(0, 0, 0, 0);
  t.bind(parent, [&t, column] { column->setSpacing(t.px(SPACE_1)); });
  column->addWidget(field_label(t, parent, label));
  column->addWidget(field);
  return column;
}

/// The same as its own widget, for a row that may stack.
QWidget* labelled_box(ThemeManager& t, QWidget* parent, const QString& label, QWidget* field) {
  auto* box = new QWidget(parent);
  // The field was created on another parent, the form body; from here on it belongs to the box and
  // moves with it when the row stacks.
  field->setParent(box);
  box->setLayout(labelled(t, box, label, field));
  return box;
}

WrapRow* wrap_row(ThemeManager& t, QWidget* parent) {
  auto* row = new WrapRow(parent);
  t.bind(row, [&t, row] { row->set_spacing(t.px(SPACE_3)); });
  return row;
}

}  // namespace

// Stacks a heading, a scrolling form and a button row. The fields hold no class data until load()
// is called.
ClassSettingsOverlay::ClassSettingsOverlay(ThemeManager& t, QWidget* parent) : QFrame(parent), theme_(t) {
  setObjectName(QStringLiteral("gradebook_settings_overlay"));
  t.style_frame(this, level_2());
  auto* column = new QVBoxLayout(this);
  t.bind(this, [&t, column] {
    column->setContentsMargins(t.px(SPACE_CARD), t.px(SPACE_CARD), t.px(SPACE_CARD), t.px(SPACE_CARD));
    column->setSpacing(t.px(SPACE_3));
  });

  auto* top = new QWidget(this);
  auto* top_row = row_layout(t, top);
  top->setLayout(top_row);
  top_row->addWidget(make_label(t, top, QStringLiteral("Manage Class"), INK, font_section()), 1);
  QPushButton* close =
      make_button(t, top, glyph_text(icons::CLOSE, "Close"), "gradebook_settings_close", sized(btn_secondary(), 80));
  connect(close, &QPushButton::clicked, this, &ClassSettingsOverlay::close_requested);
  top_row->addWidget(close);
  column->addWidget(top);

  QScrollArea* scroll = transparent_scroll(this, QStringLiteral("gradebook_settings"), Qt::ScrollBarAlwaysOff);
  QWidget* body = scroll->widget();
  auto* form = new QVBoxLayout(body);
  t.bind(body, [&t, form] {
    form->setContentsMargins(0, 0, t.px(SPACE_3), 0);
    form->setSpacing(t.px(SPACE_3));
  });
  // The scroller alone takes the spare height, so the heading and the Save row stay in view
  // however many categories are added.
  column->addWidget(scroll, 1);

  name_ = make_entry(t, body, "class_settings_name", QStringLiteral("Class name"), QString());
  form->addLayout(labelled(t, body, QStringLiteral("Class name"), name_));

  // Left empty here because the levels are known only to load(), which fills the menu.
  level_ = menu(t, body, "class_settings_grade_level", QStringLiteral("Grade level"), 200);
  auto* level_row = new QHBoxLayout();
  level_row->setContentsMargins(0, 0, 0, 0);
  level_row->addLayout(labelled(t, body, QStringLiteral("Grade level:"), level_));
  level_row->addStretch(1);
  form->addLayout(level_row);

  teacher_ = make_entry(t, body, "class_settings_teacher", QStringLiteral("Teacher name (for exported reports)"),
                        QStringLiteral("e.g. Smith, Jane"));
  term_ =
      make_entry(t, body, "class_settings_term", QStringLiteral("Term / Semester"), QStringLiteral("e.g. Semester 1"));
  WrapRow* people = wrap_row(t, body);
  people->add(labelled_box(t, people, QStringLiteral("Teacher name (for exported reports)"), teacher_), 1);
  people->add(labelled_box(t, people, QStringLiteral("Term / Semester"), term_), 1);
  form->addWidget(people);

  metric_ = menu(t, body, "class_settings_metric", QStringLiteral("Grading metric"), 180);
  // The label text itself is the value: set_setup() selects a metric by it and input() returns it,
  // so both depend on the texts of this table.
  for (const GradingMetricLabel& m : GRADING_METRIC_LABELS) metric_->addItem(qstr(std::string(m.label)));
  threshold_ = make_entry(t, body, "class_settings_threshold", QStringLiteral("Pass threshold % (Pass/Fail mode)"),
                          QString(), 100);
  WrapRow* grading = wrap_row(t, body);
  grading->add(labelled_box(t, grading, QStringLiteral("Grading metric"), metric_));
  grading->add(labelled_box(t, grading, QStringLiteral("Pass threshold % (Pass/Fail mode)"), threshold_));
  form->addWidget(grading);

  form->addWidget(make_label(t, body, QStringLiteral("Weight categories (leave empty for a simple average)"), INK,
                             font_subsection()));
  // Holds category rows and nothing else, since clear_category_rows() empties it completely.
  category_column_ = new QVBoxLayout();
  category_column_->setContentsMargins(0, 0, 0, 0);
  t.bind(body, [&t, this] { category_column_->setSpacing(t.px(SPACE_2)); });
  // Adding the column to the form also gives it a parent widget, which add_category_row() asks for
  // when it creates a row.
  form->addLayout(category_column_);
  WrapRow* category_tools = wrap_row(t, body);
  QPushButton* add = make_button(t, category_tools, QStringLiteral("+ Add category"), "class_settings_add_category",
                                 sized(btn_secondary(), 140));
  // A new row starts blank. It counts as a row at once, so category_rows() returns it even if
  // nothing is typed.
  connect(add, &QPushButton::clicked, this, [this] { add_category_row(QString(), QString()); });
  QPushButton* copy = make_button(t, category_tools, glyph_text(icons::COPY, "Copy setup from another class\u2026"),
                                  "class_settings_copy_setup", btn_secondary());
  connect(copy, &QPushButton::clicked, this, &ClassSettingsOverlay::copy_requested);
  category_tools->add(add);
  category_tools->add(copy);
  form->addWidget(category_tools);

  WrapRow* roster_head = wrap_row(t, body);
  roster_head->add(make_label(t, roster_head, QStringLiteral("Roster (one name per line)"), INK, font_subsection()), 1);
  // Kept as a member, unlike the other buttons, because import_button() hands it out.
  import_ = make_button(t, roster_head, glyph_text(icons::UPLOAD, "Import from Excel"), "class_settings_import",
                        sized(btn_secondary(), 160));
  connect(import_, &QPushButton::clicked, this, &ClassSettingsOverlay::import_requested);
  roster_head->add(import_);
  form->addWidget(roster_head);
  roster_ = new QPlainTextEdit(body);
  roster_->setObjectName(QStringLiteral("class_settings_roster"));
  roster_->setAccessibleName(QStringLiteral("Roster (one name per line)"));
  t.style_textbox(roster_);
  // The height is fixed, so a long roster scrolls inside its own box instead of stretching the
  // form.
  t.bind(roster_, [&t, this] {
    roster_->setFixedHeight(t.px(180));
    roster_->setFont(t.font(font_body()));
  });
  form->addWidget(roster_);
  form->addStretch(1);

  WrapRow* bottom = wrap_row(t, this);
  QPushButton* save = make_button(t, bottom, glyph_text(icons::SAVE, "Save"), "class_settings_save", btn_primary());
  QPushButton* duplicate =
      make_button(t, bottom, glyph_text(icons::COPY, "Duplicate class"), "class_settings_duplicate", btn_secondary());
  QPushButton* remove =
      make_button(t, bottom, glyph_text(icons::DELETE, "Delete class"), "class_settings_delete", btn_destructive());
  connect(save, &QPushButton::clicked, this, &ClassSettingsOverlay::save_requested);
  connect(duplicate, &QPushButton::clicked, this, &ClassSettingsOverlay::duplicate_requested);
  connect(remove, &QPushButton::clicked, this, &ClassSettingsOverlay::delete_requested);
  bottom->add(save);
  bottom->add(duplicate);
  bottom->add(remove);
  column->addWidget(bottom);
}

// Can be called again for another class: each field is overwritten and the level menu and category
// rows are emptied before they are refilled.
void ClassSettingsOverlay::load(const ClassRecord& record, const std::vector<RecordSummary>& levels) {
  name_->setText(qstr(record.name()));
  // Stored before the menu is filled, because input() later looks up the chosen label in this same
  // object.
  levels_ = gb::grade_level_menu(levels, record.grade_level_id());
  level_->clear();
  for (const std::string& label : levels_.labels) level_->addItem(qstr(label));
  level_->setCurrentText(qstr(levels_.selected));
  teacher_->setText(qstr(record.teacher_name()));
  term_->setText(qstr(record.term_name()));
  // The class's own setup takes the same form as one copied from another class, so both are shown
  // by the same code.
  set_setup(gb::copied_setup(record));
  set_roster(record.students());
}

// Replaces the categories, metric and threshold and leaves name, level, teacher, term and roster
// as typed. Category rows not yet saved are dropped.
void ClassSettingsOverlay::set_setup(const gb::CopiedSetup& setup) {
  clear_category_rows();
  for (const auto& [name, percent] : setup.category_rows) add_category_row(qstr(name), qstr(percent));
  // The menu is not editable, so a label missing from its items leaves the current choice
  // unchanged.
  metric_->setCurrentText(qstr(setup.metric_label));
  threshold_->setText(qstr(setup.pass_threshold_text));
}

// Replaces the whole text: "Ana" and "Ben" become two lines without a trailing line break, and an
// empty list clears the box.
void ClassSettingsOverlay::set_roster(const std::vector<std::string>& names) {
  QStringList lines;
  for (const std::string& n : names) lines << qstr(n);
  roster_->setPlainText(lines.join(QLatin1Char('\n')));
}

QString ClassSettingsOverlay::roster_text() const { return roster_->toPlainText(); }

// takeAt() passes ownership of the layout item but not of its widget, so the two are disposed of
// separately. Rows are hidden at once because deleteLater() waits for the event loop, and the
// entries are cleared so that category_rows() cannot read fields about to go.
void ClassSettingsOverlay::clear_category_rows() {
  while (QLayoutItem* item = category_column_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  category_entries_.clear();
}

// Appends the row to the layout and its two fields to category_entries_, so the order read back is
// the order on screen.
void ClassSettingsOverlay::add_category_row(const QString& name, const QString& percent) {
  ThemeManager& t = theme_;
  QWidget* holder = category_column_->parentWidget();
  auto* row = new QWidget(holder);
  row->setObjectName(QStringLiteral("class_settings_category_row"));
  auto* layout = row_layout(t, row);
  row->setLayout(layout);
  QLineEdit* name_entry =
      make_entry(t, row, "class_settings_category_name", QStringLiteral("Category name"), QStringLiteral("e.g. Tests"));
  name_entry->setText(name);
  QLineEdit* pct_entry =
      make_entry(t, row, "class_settings_category_weight", QStringLiteral("Weight percent"), QStringLiteral("%"), 60);
  pct_entry->setText(percent);
  ButtonRecipe recipe = sized(btn_destructive_quiet(), 30);
  recipe.font = FontSpec{Face::icon, 16, false};
  QPushButton* remove = make_button(t, row, QString::fromUtf8(icons::CLOSE), "class_settings_category_remove", recipe);
  remove->setAccessibleName(QStringLiteral("Remove category"));
  remove->setToolTip(QStringLiteral("Remove category"));
  layout->addWidget(name_entry, 1);
  layout->addWidget(pct_entry);
  layout->addWidget(remove);
  category_column_->addWidget(row);
  category_entries_.emplace_back(name_entry, pct_entry);
  // The row is found by its field pointer, not by position, since positions shift: once the first
  // of three rows is removed, the second sits at index 0. The click comes from a button inside the
  // row, so the row is deleted later, after the signal has finished.
  connect(remove, &QPushButton::clicked, this, [this, row, name_entry] {
    std::erase_if(category_entries_, [name_entry](const auto& e) { return e.first == name_entry; });
    category_column_->removeWidget(row);
    row->hide();
    row->deleteLater();
  });
}

// Returns the rows in screen order, blank ones included, with the percent as typed: "40" stays
// text and is not checked here.
std::vector<std::pair<std::string, std::string>> ClassSettingsOverlay::category_rows() const {
  std::vector<std::pair<std::string, std::string>> rows;
  for (const auto& [name, pct] : category_entries_) rows.emplace_back(to_std(name->text()), to_std(pct->text()));
  return rows;
}

ClassSettingsInput ClassSettingsOverlay::input() const {
  ClassSettingsInput in;
  in.name = to_std(name_->text());
  // The menu holds labels only, so the id comes from the lookup kept by the last load().
  in.grade_level_id = levels_.lookup.id_for(to_std(level_->currentText()));
  in.category_rows = category_rows();
  in.roster_text = to_std(roster_->toPlainText());
  in.teacher_name = to_std(teacher_->text());
  in.term_name = to_std(term_->text());
  in.grading_metric_label = to_std(metric_->currentText());
  in.pass_threshold_text = to_std(threshold_->text());
  return in;
}

}  // namespace penrova::ui
