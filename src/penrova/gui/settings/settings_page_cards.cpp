// The cards of the Settings page, in page order. Sizes follow the theme's
// scale through bind().
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "penrova/gui/design/card.h"
#include "penrova/gui/design/form_parts.h"
#include "penrova/gui/design/icons.h"
#include "penrova/gui/design/page_title.h"
#include "penrova/gui/design/qt_convert.h"
#include "penrova/gui/design/text_label.h"
#include "penrova/gui/settings/settings_page.h"
#include "penrova/settings/settings_texts.h"
#include "penrova/storage/config.h"
#include "penrova/storage/grade_scale.h"

namespace penrova::ui {

namespace {

// An example in this system's own form of a path.
QString backup_folder_example() {
#if defined(_WIN32)
  // The backslashes are doubled for C++, so the field shows single ones, as Windows writes its
  // paths.
  return QStringLiteral("e.g. C:\\Users\\you\\Baidu Netdisk\\Penrova");
#else
  // The home folder is looked up at run time, so the hint shows a path under the current user's
  // own account. filePath() only joins the two parts and does not need the folder to exist.
  return QStringLiteral("e.g. %1").arg(QDir::home().filePath(QStringLiteral("Baidu Netdisk/Penrova")));
#endif
}

}  // namespace

using namespace theme;

namespace {

// Unscaled width. make_caption() passes it through theme().px() before it becomes a maximum width
// in pixels.
constexpr int CAPTION_MEASURE = 620;

// A wrapped caption held to a reading measure. The layout asks for its height
// at the column's width, but it is shown no wider than its measure, where it
// may take more lines: measure at the width it will really have.
class MeasuredCaption : public QLabel {
 public:
  using QLabel::QLabel;
  // With a column 900 wide and a maximum of 620, the text is measured at 620 and gets the extra
  // lines it needs there. Measured at 900 it would get too little height and lose its last lines.
  // In a column of 500 the smaller value wins and nothing changes. Until a maximum is set, Qt's
  // very large default leaves the width as asked.
  int heightForWidth(int width) const override { return QLabel::heightForWidth(std::min(width, maximumWidth())); }
};

/// A label, then its control, on one row (the control keeps its own width).
QHBoxLayout* labelled_row(QLabel* label, QWidget* control) {
  // The row is made without a parent, so the caller has to hand it to addLayout(), which takes
  // ownership. The label and control need the card as parent already, as they get in the builders.
  auto* row = new QHBoxLayout();
  row->addWidget(label);
  row->addWidget(control);
  row->addStretch(1);
  return row;
}

/// A caption paragraph reflowed to the card's width: its own line breaks
/// would leave ragged short lines wherever the wrap falls before them.
QString paragraph(const char* text) { return qstr(text).replace(QLatin1Char('\n'), QLatin1Char(' ')); }

/// Widgets from the left edge, the rest of the row left empty.
QHBoxLayout* left_row(std::initializer_list<QWidget*> widgets) {
  // As with labelled_row(), the caller must add the returned row to the card's column. The final
  // stretch takes the spare width, so the buttons are not spread across the row.
  auto* row = new QHBoxLayout();
  for (QWidget* w : widgets) row->addWidget(w);
  row->addStretch(1);
  return row;
}

}  // namespace

// Every builder starts here and gets its column back by casting card->layout() to QVBoxLayout with
// static_cast. Nothing checks that cast at run time, so the layout installed here must stay a
// QVBoxLayout or the builders must change with it. The page's column receives card->outer(), not
// the card itself.
Card* SettingsPage::add_card(const QString& object_name) {
  auto* card = new Card(theme(), this, "sm");
  card->setObjectName(object_name);
  auto* column = new QVBoxLayout(card);
  // The pixel sizes are worked out inside the callback, not once beforehand, so running it again
  // picks up a new scale. The column belongs to the card the binding is tied to, which is why a
  // plain pointer to it will do.
  theme().bind(card, [this, column] {
    const int pad = theme().px(SPACE_CARD);
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(theme().px(SPACE_TIGHT));
  });
  // Above the foot stretch, once there is one, so a later card follows the last.
  cards_column_->insertWidget(foot_stretch_ ? cards_column_->count() - 1 : cards_column_->count(), card->outer());
  return card;
}

// Both labels are appended to the end of the column, so a builder has to call this before it adds
// anything else to its card. The caption may contain line breaks, since paragraph() turns them
// into spaces.
void SettingsPage::add_heading(QVBoxLayout* column, QWidget* card, const QString& heading, const char* caption) {
  auto* label = new TextLabel(heading, card);
  theme().style_label(label, INK, font_section());
  column->addWidget(label);
  column->addWidget(make_caption(card, paragraph(caption), SLATE));
}

// The label comes back styled but in no layout, so the caller must place it. Callers whose text
// changes later keep the pointer and start with an empty string.
QLabel* SettingsPage::make_caption(QWidget* parent, const QString& text, const ColorPair& colour) {
  auto* label = new MeasuredCaption(text, parent);
  // Word wrap also makes QLabel report that its height depends on its width. Without it the layout
  // would not ask heightForWidth(), and the override in MeasuredCaption would have no effect.
  label->setWordWrap(true);
  // A readable measure on wide windows; narrower windows wrap sooner.
  theme().bind(label, [this, label] { label->setMaximumWidth(theme().px(CAPTION_MEASURE)); });
  theme().style_label(label, colour, font_caption());
  return label;
}

// Unlike make_caption(), this leaves word wrap off and sets no maximum width, which suits short
// field names that stand above or beside a control.
QLabel* SettingsPage::make_label(QWidget* parent, const QString& text) {
  auto* label = new TextLabel(text, parent);
  theme().style_label(label, INK, font_body());
  return label;
}

// The width is in unscaled units. A width of 0 sets no fixed size and leaves the field to its
// layout, as the backup folder field does to fill its row. The name is the Qt object name, while
// the accessible text is what assistive tools read out.
QLineEdit* SettingsPage::make_entry(QWidget* parent, const QString& name, const QString& accessible, int width,
                                    const QString& placeholder) {
  auto* entry = new QLineEdit(parent);
  entry->setObjectName(name);
  entry->setAccessibleName(accessible);
  entry->setPlaceholderText(placeholder);
  theme().style_entry(entry);
  if (width > 0) theme().bind(entry, [this, entry, width] { entry->setFixedWidth(theme().px(width)); });
  return entry;
}

// Each card calls this for its own button, and all of them run the same save() for the page. They
// also share one object name, so a search for "save_button" from the page can match several
// buttons; search within a card to get a particular one.
QPushButton* SettingsPage::make_save_button(QWidget* parent, bool primary) {
  auto* button = new QPushButton(icons::with_label(icons::SAVE, QStringLiteral("Save settings")), parent);
  button->setObjectName(QStringLiteral("save_button"));
  button->setAccessibleName(QStringLiteral("Save settings"));
  theme().style_button(button, primary ? btn_primary() : btn_secondary());
  // The lambda drops the checked flag that clicked() carries. save() takes a flag of its own, as
  // in save(true), and a direct connection would pass the button's state into it.
  connect(button, &QPushButton::clicked, this, [this] { save(); });
  return button;
}

// The page title is placed inside this card, so the card has to come first on the page for the
// title to stand at the top.
void SettingsPage::build_service_card() {
  ThemeManager& t = theme();
  Card* card = add_card(QStringLiteral("service_card"));
  auto* column = static_cast<QVBoxLayout*>(card->layout());
  column->addWidget(make_page_title(t, card, QStringLiteral("Settings")));

  service_menu_ = new QComboBox(card);
  service_menu_->setObjectName(QStringLiteral("service_menu"));
  service_menu_->setAccessibleName(QStringLiteral("Grade with"));
  // The items keep the order of provider_labels(), and choose_service() receives the index of the
  // chosen item, so the order of that list matters to both.
  for (const std::string& label : settings::provider_labels()) service_menu_->addItem(qstr(label));
  t.style_menu(service_menu_);
  // Capturing t by reference is sound because t is itself a reference to the theme manager, which
  // outlives this call. If t became a local copy, the callback would be left pointing at a dead
  // variable.
  t.bind(service_menu_, [&t, this] { service_menu_->setFixedWidth(t.px(300)); });
  // activated() fires when the user chooses an item, not when code sets the current index, so
  // filling the menu from stored settings does not run choose_service().
  connect(service_menu_, &QComboBox::activated, this, &SettingsPage::choose_service);
  column->addLayout(labelled_row(make_label(card, QStringLiteral("Grade with")), service_menu_));
  column->addWidget(make_caption(card, paragraph(settings::SERVICE_CAPTION), SLATE));

  base_url_label_ = make_label(card, QStringLiteral("Service address (OpenAI-compatible API root)"));
  column->addWidget(base_url_label_);
  base_url_entry_ = make_entry(card, QStringLiteral("base_url_entry"), QStringLiteral("Service address"), 420,
                               qstr(settings::BASE_URL_PLACEHOLDER));
  column->addWidget(base_url_entry_);

  key_label_ = make_label(card, QStringLiteral("API key"));
  column->addWidget(key_label_);
  key_entry_ =
      make_entry(card, QStringLiteral("key_entry"), QStringLiteral("API key"), 420, qstr(settings::KEY_PLACEHOLDER));
  // Hidden from the start, to agree with the "Show key" box, which starts unticked.
  key_entry_->setEchoMode(QLineEdit::Password);
  column->addWidget(key_entry_);
  show_key_ = new QCheckBox(QStringLiteral("Show key"), card);
  show_key_->setObjectName(QStringLiteral("show_key"));
  show_key_->setAccessibleName(QStringLiteral("Show key"));
  t.style_checkbox(show_key_);
  // toggled() also fires when code changes the box, so unticking it from elsewhere hides the key
  // again without a second call.
  connect(show_key_, &QCheckBox::toggled, this,
          [this](bool on) { key_entry_->setEchoMode(on ? QLineEdit::Normal : QLineEdit::Password); });
  column->addWidget(show_key_);
  key_hint_ = make_caption(card, QString(), MUTED);
  key_hint_->setObjectName(QStringLiteral("key_hint"));
  column->addWidget(key_hint_);

  model_label_ = make_label(card, QStringLiteral("Model"));
  column->addWidget(model_label_);
  model_entry_ = make_entry(card, QStringLiteral("model_entry"), QStringLiteral("Model"), 420, QString());
  column->addWidget(model_entry_);
  model_hint_ = make_caption(card, QString(), MUTED);
  model_hint_->setObjectName(QStringLiteral("model_hint"));
  column->addWidget(model_hint_);

  auto* check_row = new QHBoxLayout();
  test_button_ = new QPushButton(icons::with_label(icons::CHECK, QStringLiteral("Test connection")), card);
  test_button_->setObjectName(QStringLiteral("test_connection_button"));
  test_button_->setAccessibleName(QStringLiteral("Test connection"));
  t.style_button(test_button_, btn_secondary());
  connect(test_button_, &QPushButton::clicked, this, &SettingsPage::test_connection);
  check_row->addWidget(test_button_);
  connection_result_ = make_caption(card, QString(), SLATE);
  connection_result_->setObjectName(QStringLiteral("connection_result"));
  // The stretch of 1 gives the result text the room beside the button, up to the caption's own
  // maximum width, so a long message wraps there.
  check_row->addWidget(connection_result_, 1);
  column->addLayout(check_row);

  concurrency_menu_ = new QComboBox(card);
  concurrency_menu_->setObjectName(QStringLiteral("concurrency_menu"));
  concurrency_menu_->setAccessibleName(QStringLiteral("Papers graded at the same time"));
  // The limit is included and counting starts at 1, so the item index is one less than the number
  // shown: a setting of 3 sits at index 2.
  for (int n = 1; n <= MAX_GRADING_CONCURRENCY; ++n) concurrency_menu_->addItem(QString::number(n));
  t.style_menu(concurrency_menu_);
  t.bind(concurrency_menu_, [&t, this] { concurrency_menu_->setFixedWidth(t.px(90)); });
  column->addLayout(
      labelled_row(make_label(card, QStringLiteral("Papers graded at the same time")), concurrency_menu_));
  column->addWidget(make_caption(card, paragraph(settings::CONCURRENCY_CAPTION), SLATE));

  column->addLayout(left_row({make_save_button(card, true)}));
}

// The card is built with an empty list of levels. add_row() fills rows_column_ later, so this
// method must run before any row is added.
void SettingsPage::build_scale_card() {
  ThemeManager& t = theme();
  Card* card = add_card(QStringLiteral("scale_card"));
  auto* column = static_cast<QVBoxLayout*>(card->layout());
  add_heading(column, card, QStringLiteral("Grade Scale"), settings::GRADE_SCALE_CAPTION);

  auto* preset_row = new QHBoxLayout();
  preset_menu_ = new QComboBox(card);
  preset_menu_->setObjectName(QStringLiteral("preset_menu"));
  preset_menu_->setAccessibleName(QStringLiteral("Grade scale preset"));
  for (const GradeScalePreset& preset : grade_scale_presets()) preset_menu_->addItem(qstr(preset.name));
  t.style_menu(preset_menu_);
  t.bind(preset_menu_, [&t, this] { preset_menu_->setFixedWidth(t.px(320)); });
  preset_row->addWidget(preset_menu_);
  auto* load = new QPushButton(QStringLiteral("Load preset"), card);
  load->setObjectName(QStringLiteral("load_preset_button"));
  load->setAccessibleName(QStringLiteral("Load preset"));
  t.style_button(load, sized(btn_secondary(), 110));
  // The preset menu has no handler connected here. Browsing through it leaves the rows as they
  // are, and load_preset() runs only when this button is clicked.
  connect(load, &QPushButton::clicked, this, &SettingsPage::load_preset);
  preset_row->addWidget(load);
  preset_row->addStretch(1);
  column->addLayout(preset_row);

  auto* headings = new QHBoxLayout();
  // These widths repeat the ones add_row() gives its two fields, 200 and 70, so that each heading
  // stands over its column. Change them in both places together.
  for (auto [text, width] : {std::pair{"Label", 200}, std::pair{"Min %", 70}}) {
    auto* heading = new TextLabel(QString::fromUtf8(text), card);
    t.style_label(heading, SLATE, font_body_bold());
    t.bind(heading, [&t, heading, width] { heading->setFixedWidth(t.px(width)); });
    headings->addWidget(heading);
  }
  headings->addStretch(1);
  column->addLayout(headings);

  // It has to join the card's column before the first add_row(), which finds the parent for a new
  // row through rows_column_->parentWidget(). A layout not yet attached would give null, and the
  // row would open as a window of its own.
  rows_column_ = new QVBoxLayout();
  column->addLayout(rows_column_);

  auto* add = new QPushButton(icons::with_label(icons::ADD, QStringLiteral("Add level")), card);
  add->setObjectName(QStringLiteral("add_level_button"));
  add->setAccessibleName(QStringLiteral("Add level"));
  t.style_button(add, sized(btn_tertiary(), 110));
  // An empty row text leaves both fields blank, so their placeholders show.
  connect(add, &QPushButton::clicked, this, [this] { add_row({}); });
  column->addLayout(left_row({add}));
  column->addLayout(left_row({make_save_button(card, false)}));
}

// Each row is one widget holding its two fields and its remove button, so the whole line can be
// shown or taken away together. New rows go to the end of both the layout and rows_, which keeps
// the two in the same order.
void SettingsPage::add_row(const settings::GradeRowText& text) {
  ThemeManager& t = theme();
  auto* row = new QWidget(rows_column_->parentWidget());
  row->setObjectName(QStringLiteral("grade_row"));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  // Taken before the row joins rows_, hence the 1: with two rows present, the new one is announced
  // as row 3.
  const int n = static_cast<int>(rows_.size()) + 1;
  auto* label = make_entry(row, QStringLiteral("grade_label"), QStringLiteral("Grade label, row %1").arg(n), 200,
                           QStringLiteral("e.g. A"));
  label->setText(qstr(text.label));
  auto* min = make_entry(row, QStringLiteral("grade_min"), QStringLiteral("Minimum percent, row %1").arg(n), 70,
                         QStringLiteral("90"));
  min->setText(qstr(text.min_pct));
  auto* remove = new QPushButton(QString::fromUtf8(icons::CLOSE), row);
  remove->setObjectName(QStringLiteral("remove_row_button"));
  remove->setAccessibleName(QStringLiteral("Remove row %1").arg(n));
  ButtonRecipe recipe{TRANSPARENT, DANGER_TINT, DANGER, CONTROL_MD, 30};
  // The button's text is an icon glyph, so it needs the icon face; in a text font it could show as
  // an empty box.
  recipe.font = FontSpec{Face::icon, 16, false};
  t.style_button(remove, recipe);
  // The handler holds the row widget, not its number, because numbers shift when an earlier row is
  // removed.
  connect(remove, &QPushButton::clicked, this, [this, row] { remove_row(row); });
  layout->addWidget(label);
  layout->addWidget(min);
  layout->addWidget(remove);
  layout->addStretch(1);
  rows_column_->addWidget(row);
  row->show();  // at once, not at the next event-loop turn, so the row list and the screen agree
  // rows_ keeps plain pointers that Qt's parents own. The two fields are children of the row and
  // go when it is deleted, so an entry must leave rows_ whenever its widget does.
  rows_.push_back({row, label, min});
}

void SettingsPage::build_school_card() {
  ThemeManager& t = theme();
  Card* card = add_card(QStringLiteral("school_card"));
  auto* column = static_cast<QVBoxLayout*>(card->layout());
  add_heading(column, card, QStringLiteral("School Info"), settings::SCHOOL_CAPTION);

  column->addWidget(make_label(card, QStringLiteral("Your name (Home page greeting)")));
  teacher_entry_ = make_entry(card, QStringLiteral("teacher_entry"), QStringLiteral("Your name"), 280,
                              QStringLiteral("e.g. Ms. Rivera"));
  column->addWidget(teacher_entry_);
  column->addWidget(make_label(card, QStringLiteral("School name")));
  school_entry_ = make_entry(card, QStringLiteral("school_entry"), QStringLiteral("School name"), 420,
                             QStringLiteral("e.g. Lakeside International School"));
  column->addWidget(school_entry_);
  column->addWidget(make_label(card, QStringLiteral("Address (one line per row)")));
  // A plain text box, because an address can run over several lines, which a QLineEdit cannot
  // hold.
  address_box_ = new QPlainTextEdit(card);
  address_box_->setObjectName(QStringLiteral("address_box"));
  address_box_->setAccessibleName(QStringLiteral("Address"));
  t.style_textbox(address_box_);
  // The height is fixed as well as the width, since a text box would otherwise stretch to take
  // spare height in the card.
  t.bind(address_box_, [&t, this] { address_box_->setFixedSize(t.px(420), t.px(60)); });
  column->addWidget(address_box_);
  column->addWidget(make_label(card, QStringLiteral("School year")));
  year_entry_ = make_entry(card, QStringLiteral("year_entry"), QStringLiteral("School year"), 200,
                           QStringLiteral("e.g. 2025 - 2026"));
  column->addWidget(year_entry_);
  column->addLayout(left_row({make_save_button(card, false)}));
}

void SettingsPage::build_backup_card() {
  ThemeManager& t = theme();
  Card* card = add_card(QStringLiteral("backup_card"));
  auto* column = static_cast<QVBoxLayout*>(card->layout());
  add_heading(column, card, QStringLiteral("Backup"), settings::BACKUP_CAPTION);

  auto* folder_row = new QHBoxLayout();
  // Width 0 leaves out the fixed size, and the stretch of 1 on the next line lets the field take
  // what the Browse button leaves, useful for long paths.
  backup_folder_entry_ = make_entry(card, QStringLiteral("backup_folder_entry"), QStringLiteral("Backup folder"), 0,
                                    backup_folder_example());
  folder_row->addWidget(backup_folder_entry_, 1);
  auto* browse = new QPushButton(QStringLiteral("Browse\u2026"), card);
  browse->setObjectName(QStringLiteral("browse_backup_button"));
  browse->setAccessibleName(QStringLiteral("Browse for the backup folder"));
  t.style_button(browse, sized(btn_secondary(), 90));
  connect(browse, &QPushButton::clicked, this, &SettingsPage::browse_backup_folder);
  folder_row->addWidget(browse);
  column->addLayout(folder_row);

  auto_backup_box_ = new QCheckBox(QStringLiteral("Automatically back up after each batch of grading finishes"), card);
  auto_backup_box_->setObjectName(QStringLiteral("auto_backup_box"));
  // Read from the box itself, so the spoken name cannot drift from the visible wording.
  auto_backup_box_->setAccessibleName(auto_backup_box_->text());
  t.style_checkbox(auto_backup_box_);
  column->addWidget(auto_backup_box_);

  auto* buttons = new QHBoxLayout();
  buttons->addWidget(make_save_button(card, false));
  backup_button_ = new QPushButton(icons::with_label(icons::UPLOAD, QStringLiteral("Backup now")), card);
  backup_button_->setObjectName(QStringLiteral("backup_now_button"));
  backup_button_->setAccessibleName(QStringLiteral("Backup now"));
  t.style_button(backup_button_, btn_tertiary(CONTROL_MD));
  connect(backup_button_, &QPushButton::clicked, this, &SettingsPage::backup_now);
  buttons->addWidget(backup_button_);
  backup_progress_ = make_caption(card, QString(), SLATE);
  backup_progress_->setObjectName(QStringLiteral("backup_progress"));
  buttons->addWidget(backup_progress_, 1);
  column->addLayout(buttons);

  // The empty argument gives the caption for when no backup is known. The pointer is kept so that
  // the text can be replaced later.
  last_backup_ = make_caption(card, qstr(settings::last_backup_caption({})), SLATE);
  last_backup_->setObjectName(QStringLiteral("last_backup"));
  column->addWidget(last_backup_);
}

}  // namespace penrova::ui
