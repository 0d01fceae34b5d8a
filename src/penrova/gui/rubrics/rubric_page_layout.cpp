// The layout of the Rubrics page: the list panel and the editor's cards.
// Sizes follow the theme's scale through bind().
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "penrova/gui/design/card.h"
#include "penrova/gui/design/eliding_combo.h"
#include "penrova/gui/design/exam_document_card.h"
#include "penrova/gui/design/form_parts.h"
#include "penrova/gui/design/icons.h"
#include "penrova/gui/design/page_title.h"
#include "penrova/gui/design/qt_convert.h"
#include "penrova/gui/design/text_label.h"
#include "penrova/gui/design/theme.h"
#include "penrova/gui/design/tooltip.h"
#include "penrova/gui/rubrics/rubric_page.h"
#include "penrova/rubrics/esl_templates.h"

namespace penrova::ui {

using namespace theme;

namespace {

// These tooltips contain dashes outside ASCII, so they must be turned into QString with fromUtf8;
// read as Latin-1, each dash would become several wrong characters.
constexpr const char* ATTACH_TOOLTIP =
    "Upload the actual exam or test — Word, PDF, or an image — so Ostrel sees exactly how each question was worded "
    "when grading, not just the criteria below.";
// By the rule in this text, with a floor of 60 a raw 50% becomes 60 + 50 × 40 / 100 = 80%.
constexpr const char* FLOOR_TOOLTIP =
    "0 = off. Otherwise every grade from this rubric is rescaled onto this floor: 60 means a raw 0% becomes 60%, a "
    "raw 100% stays 100%, and everything between stretches proportionally — not a 0-100% scale.";
constexpr const char* PER_PAGE_TOOLTIP =
    "For a multi-page test where each page carries its own points — page 1 = 50, page 2 = 50, total 100. Set what "
    "each page is worth below, and give each criterion the page it's marked from. Ostrel scores each page on its "
    "own, so a strong page can't paper over a weak one, and a criterion you apply to every page is marked "
    "separately on each with the pages added up.";

}  // namespace

// Hands the shared editor frame its texts, its actions and a callback that adds the parts only
// rubrics have. The page's own widget pointers stay null until that callback has run, and the
// frame supplies the name, exam document, floor and rows box.
void RubricPage::build() {
  RecordEditorTexts texts{.name = "rubric",
                          .list_title = QStringLiteral("Your rubrics"),
                          .list_error_title = QStringLiteral("Couldn't list the rubrics"),
                          .empty_list_text = QStringLiteral("No rubrics yet — create one on the right."),
                          .empty_list_name = "no_rubrics_label",
                          .item_name = "rubric_item",
                          .item_id_property = "rubric_id",
                          .new_text = QStringLiteral("+  New rubric"),
                          .new_name = "new_rubric_button",
                          .editor_title = QStringLiteral("Edit rubric"),
                          .editor_accessible = QString(),
                          .name_accessible = QStringLiteral("Rubric name"),
                          .name_placeholder = QStringLiteral("Rubric name (e.g. Persuasive Essay - Grade 8)"),
                          .exam = {100, QString::fromUtf8(ATTACH_TOOLTIP), QString()},
                          .floor_tooltip = QString::fromUtf8(FLOOR_TOOLTIP),
                          .floor_caption = QString(),
                          .rows_name = "criteria_box",
                          .rows_accessible = QString(),
                          .save_text = QStringLiteral("Save rubric")};
  RecordEditorActions actions;
  actions.list = [] { return list_rubrics(); };
  // The open rubric stands out in the list by its tinted background, text colour and bold font;
  // the others are plain and transparent.
  actions.item_recipe = [](bool current) {
    return record_recipe(current ? PRIMARY_TINT : TRANSPARENT, TERTIARY_HOVER, current ? PRIMARY_TEXT : INK,
                         current ? font_body_bold() : font_body());
  };
  actions.open = [this](const std::string& id) { load(id); };
  // The button asks before discarding, unlike on_show(), which starts the first blank rubric
  // without a question.
  actions.new_record = [this] { new_rubric(true); };
  actions.import_from_word = [this] { import_from_word(); };
  actions.save = [this] { save(); };
  actions.remove = [this] { remove(); };
  // The calls run in the order the parts appear in the column: ESL sets, pages, suggestions, then
  // the add button and the heading for the criteria.
  actions.editor_parts = [this](QWidget* content, QVBoxLayout* column) {
    ThemeManager& t = theme();
    build_esl_row(content, column);
    build_page_card(content, column);
    build_suggestion_card(content, column);
    auto* add =
        make_button(t, content, QStringLiteral("+ Add criterion"), "add_criterion_button", sized(btn_secondary(), 160));
    // clicked carries a bool, which doesn't fit the EditorRow parameter; the lambda drops it and
    // adds a row with the default contents.
    connect(add, &QPushButton::clicked, this, [this] { add_criterion_row(); });
    column->addWidget(add);
    column->addWidget(make_label(t, content, QStringLiteral("CRITERIA"), SLATE, font_eyebrow()));
  };
  frame_.build(texts, std::move(actions));
}

void RubricPage::build_esl_row(QWidget* parent, QVBoxLayout* column) {
  ThemeManager& t = theme();
  auto* esl_row = row_layout(t, parent);
  esl_row->addWidget(make_label(t, parent, QStringLiteral("Common ESL grading points:")));
  // A long set name is cut with "…" in the box, whole in its tooltip and in the list.
  esl_menu_ = new ElidingComboBox(parent);
  esl_menu_->setObjectName(QStringLiteral("esl_menu"));
  esl_menu_->setAccessibleName(QStringLiteral("Common ESL grading points"));
  // The item text is also the key: load_esl_set() looks the set up by the menu's current text, so
  // it must stay exactly the set's name.
  for (const EslTemplate& set : esl_templates()) {
    esl_menu_->addItem(qstr(set.name));
    // addItem() appends, so the item just added is at count() - 1: index 0 for the first set, 1
    // for the second.
    esl_menu_->setItemData(esl_menu_->count() - 1, qstr(set.name), Qt::ToolTipRole);
  }
  t.style_menu(esl_menu_);
  // The width is set inside bind() so that it follows a change of the theme's scale; set once
  // here, it would keep the old size.
  t.bind(esl_menu_, [&t, this] { esl_menu_->setFixedWidth(t.px(230)); });
  esl_row->addWidget(esl_menu_);
  auto* load_button = make_button(t, parent, QStringLiteral("Load"), "esl_load_button", sized(btn_secondary(), 70));
  connect(load_button, &QPushButton::clicked, this, &RubricPage::load_esl_set);
  esl_row->addWidget(load_button);
  esl_row->addStretch(1);
  column->addLayout(esl_row);
}

// Builds the per-page part from the top down. The totals line is made last, and refresh_totals()
// returns while it is null, so once it exists the tick box and the total entry that contents()
// reads exist as well.
void RubricPage::build_page_card(QWidget* parent, QVBoxLayout* column) {
  ThemeManager& t = theme();
  QVBoxLayout* inner = inset_card(t, parent, "per_page_card", column);
  per_page_ = new QCheckBox(
      icons::with_label(icons::DOCUMENT, QStringLiteral("Score each page separately, then combine")), parent);
  per_page_->setObjectName(QStringLiteral("per_page_check"));
  t.style_checkbox(per_page_);
  tooltip::attach(per_page_, QString::fromUtf8(PER_PAGE_TOOLTIP));
  // toggled fires for a tick set in code as well as for a click, which is why show_contents()
  // blocks the signal while it fills the editor.
  connect(per_page_, &QCheckBox::toggled, this, [this] { apply_per_page(); });
  inner->addWidget(per_page_);

  // The page rows get a box of their own so that apply_per_page() can show or hide them together;
  // the buttons and the total below stay visible either way.
  page_rows_box_ = new QWidget(parent);
  page_rows_box_->setObjectName(QStringLiteral("page_rows"));
  page_rows_layout_ = new QVBoxLayout(page_rows_box_);
  page_rows_layout_->setContentsMargins(0, 0, 0, 0);
  t.bind(page_rows_box_, [&t, this] { page_rows_layout_->setSpacing(t.px(SPACE_2)); });
  inner->addWidget(page_rows_box_);

  auto* buttons = row_layout(t, parent);
  // A copy of the secondary recipe with a smaller font, shared by both page buttons so that they
  // differ only in width.
  ButtonRecipe small = btn_secondary(CONTROL_SM);
  small.font = font_label();
  auto* add = make_button(t, parent, QStringLiteral("+ Add page"), "add_page_button", sized(small, 100));
  connect(add, &QPushButton::clicked, this, &RubricPage::add_page_row);
  buttons->addWidget(add);
  auto* remove = make_button(t, parent, QStringLiteral("− Remove page"), "remove_page_button", sized(small, 120));
  connect(remove, &QPushButton::clicked, this, &RubricPage::remove_page_row);
  buttons->addWidget(remove);
  buttons->addStretch(1);
  buttons->addWidget(make_label(t, parent, QStringLiteral("Total:"), INK, font_body_bold()));
  total_ = make_entry(t, parent, "total_points", QStringLiteral("Total points"), QString(), 70);
  // Sends the entry's key releases to eventFilter(), which latches a typed total. Without it the
  // total would go on being treated as not typed.
  total_->installEventFilter(this);
  buttons->addWidget(total_);
  inner->addLayout(buttons);

  totals_line_ = new TextLabel(parent);
  totals_line_->setObjectName(QStringLiteral("totals_line"));
  // The line's text comes from refresh_totals(), which also hides it when there is nothing to say.
  totals_line_->setWordWrap(true);
  t.style_label(totals_line_, INK, font_body_bold());
  inner->addWidget(totals_line_);
}

// Starts in the state reset_suggestions() restores: a placeholder in the menu, the add button off
// and the general hint below. A change to one needs the same change in the other.
void RubricPage::build_suggestion_card(QWidget* parent, QVBoxLayout* column) {
  ThemeManager& t = theme();
  QVBoxLayout* inner = inset_card(t, parent, "suggestion_card", column);
  auto* row = row_layout(t, parent);
  suggest_button_ = make_button(t, parent, icons::with_label(icons::SPEED, QStringLiteral("Suggest criteria")),
                                "suggest_button", sized(btn_secondary(), 170));
  connect(suggest_button_, &QPushButton::clicked, this, &RubricPage::suggest_criteria);
  row->addWidget(suggest_button_);
  suggestion_menu_ = new QComboBox(parent);
  suggestion_menu_->setObjectName(QStringLiteral("suggestion_menu"));
  suggestion_menu_->setAccessibleName(QStringLiteral("Suggested criteria"));
  suggestion_menu_->addItem(QString::fromUtf8(NO_SUGGESTIONS_YET));
  // Takes the size hint from the minimum contents length instead of the longest item, so a long
  // suggestion can't push the row wider.
  suggestion_menu_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  suggestion_menu_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  t.style_menu(suggestion_menu_);
  // The menu takes the row's spare width between these two limits, and both scale with the theme.
  t.bind(suggestion_menu_, [&t, this] {
    suggestion_menu_->setMinimumWidth(t.px(120));
    suggestion_menu_->setMaximumWidth(t.px(300));
  });
  // textActivated fires only when the user picks an item, so clearing and refilling the menu in
  // code doesn't change the hint.
  connect(suggestion_menu_, &QComboBox::textActivated, this, &RubricPage::show_suggestion);
  row->addWidget(suggestion_menu_, 1);
  suggestion_add_ =
      make_button(t, parent, QStringLiteral("+ Add"), "suggestion_add_button", sized(btn_secondary(), 70));
  // The placeholder isn't a suggestion, so adding stays off until a reply brings at least one.
  suggestion_add_->setEnabled(false);
  connect(suggestion_add_, &QPushButton::clicked, this, &RubricPage::add_suggestion);
  row->addWidget(suggestion_add_);
  row->addStretch(0);
  inner->addLayout(row);
  // One label serves for guidance, progress, failure and the details of the chosen suggestion,
  // each replacing the last. It wraps because these texts differ in length.
  suggestion_hint_ = make_label(t, parent, QString::fromUtf8(SUGGESTION_HINT), MUTED, font_caption());
  suggestion_hint_->setObjectName(QStringLiteral("suggestion_hint"));
  suggestion_hint_->setWordWrap(true);
  inner->addWidget(suggestion_hint_);
}

}  // namespace penrova::ui
