// The layout of the Answer Keys page inside its editor frame: the list's
// generate and export actions and the question headings. Sizes follow the
// theme's scale through bind().
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "penrova/gui/answer_keys/answer_key_page.h"
#include "penrova/gui/design/card.h"
#include "penrova/gui/design/exam_document_card.h"
#include "penrova/gui/design/form_parts.h"
#include "penrova/gui/design/icons.h"
#include "penrova/gui/design/page_title.h"
#include "penrova/gui/design/theme.h"
#include "penrova/rubrics/editor_rules.h"

namespace penrova::ui {

using namespace theme;

// Describes the page to the frame as texts and callbacks, and the frame builds the common parts.
// generate_button_ and export_button_ stay null until build_list_buttons() has run, and
// refresh_export_button() uses its pointer unchecked, so no contents may be shown before that.
void AnswerKeyPage::build() {
  // Designated initializers must follow the order in which RecordEditorTexts declares its fields,
  // so a new entry has to go in at its declared place.
  RecordEditorTexts texts{
      .name = "answer_key",
      .list_title = QStringLiteral("Your answer keys"),
      .list_error_title = QStringLiteral("Couldn't list the answer keys"),
      .empty_list_text = QString::fromUtf8(key_editor::NO_KEYS_YET),
      .empty_list_name = "no_keys_label",
      .item_name = "answer_key_item",
      .item_id_property = "answer_key_id",
      .new_text = QStringLiteral("+  New answer key"),
      .new_name = "new_key_button",
      .editor_title = QStringLiteral("Edit answer key"),
      .editor_accessible = QStringLiteral("Answer key editor"),
      .name_accessible = QStringLiteral("Answer key name"),
      .name_placeholder = QStringLiteral("Answer key name (e.g. Unit 3 Test - Grade 8)"),
      .exam = {90, QString(),
               QStringLiteral("Upload the actual exam/test (Word, PDF, or image) so Ostrel sees exactly\n"
                              "how each question was worded when grading — not just the answers below.")},
      .floor_tooltip = QString(),
      .floor_caption = QStringLiteral("0 = off. Otherwise every grade with this key is rescaled onto this floor —\n"
                                      "same option as the Rubric Editor's minimum grade."),
      .rows_name = "questions_box",
      .rows_accessible = QStringLiteral("Questions"),
      .save_text = QStringLiteral("Save answer key")};
  RecordEditorActions actions;
  actions.list = [] { return list_answer_keys(); };
  // Called with whether the item is the open key. The current one gets the same tint for both
  // colours, so it looks the same in either state, while the others change from SURFACE_2 to
  // TERTIARY_HOVER.
  actions.item_recipe = [](bool current) {
    return record_recipe(current ? PRIMARY_TINT : SURFACE_2, current ? PRIMARY_TINT : TERTIARY_HOVER,
                         current ? PRIMARY_TEXT : INK, font_body());
  };
  actions.open = [this](const std::string& id) { load(id); };
  // The button asks before unsaved content is dropped; on_show() passes false because it starts a
  // key only when there are no rows.
  actions.new_record = [this] { new_key(true); };
  actions.import_from_word = [this] { import_from_word(); };
  actions.save = [this] { save(); };
  actions.remove = [this] { remove(); };
  actions.list_buttons = [this](Card* card, QVBoxLayout* column) { build_list_buttons(card, column); };
  actions.editor_parts = [this](QWidget* content, QVBoxLayout* column) { build_headings(content, column); };
  frame_.build(texts, std::move(actions));
}

void AnswerKeyPage::build_list_buttons(QWidget* card, QVBoxLayout* column) {
  ThemeManager& t = theme();
  generate_button_ = make_button(t, card, icons::with_label(icons::RUBRIC, QStringLiteral("Generate from blank test")),
                                 "generate_button", btn_secondary());
  connect(generate_button_, &QPushButton::clicked, this, &AnswerKeyPage::generate_from_test);
  column->addWidget(generate_button_);
  export_button_ = make_button(t, card, icons::with_label(icons::DOWNLOAD, QStringLiteral("Export answered test")),
                               "export_button", btn_secondary());
  // There is nothing to export while the page is being built. refresh_export_button() enables the
  // button once the contents allow it.
  export_button_->setEnabled(false);
  connect(export_button_, &QPushButton::clicked, this, &AnswerKeyPage::export_answered_test);
  column->addWidget(export_button_);
}

void AnswerKeyPage::build_headings(QWidget* content, QVBoxLayout* column) {
  ThemeManager& t = theme();
  auto* add =
      make_button(t, content, QStringLiteral("+ Add question"), "add_question_button", sized(btn_secondary(), 160));
  // A lambda is needed here: a pointer to the method loses its default argument, and the signal's
  // bool cannot stand in for the row values.
  connect(add, &QPushButton::clicked, this, [this] { add_question_row(); });
  column->addWidget(add);

  auto* headings = row_layout(t, content);
  auto* number_heading = make_label(t, content, QStringLiteral("#"), SLATE, font_eyebrow());
  auto* points_heading = make_label(t, content, QStringLiteral("Pts"), SLATE, font_eyebrow());
  headings->addWidget(number_heading);
  // The stretch of 1 gives this heading all the spare width, just as the answer entry has it in
  // QuestionRow, which keeps the columns in line.
  headings->addWidget(make_label(t, content, QStringLiteral("Correct answer"), SLATE, font_eyebrow()), 1);
  headings->addWidget(points_heading);
  column->addLayout(headings);

  // Bound so that the widths are worked out from the theme's current scale. Both labels are set in
  // one binding, attached to the first of them.
  t.bind(number_heading, [&t, number_heading, points_heading] {
    // The headings stand over the first line of a row: inside its inset and
    // over entries 50 and 60 wide, with the remove button's room at the end.
    number_heading->setFixedWidth(t.px(SPACE_3 + 50));
    // 60 is the width of the points entry and 32 that of the remove button; one SPACE_3 is the
    // row's right inset and the other the room between the two. That makes 92 plus two SPACE_3
    // before scaling. The 50 on the left is the number entry. These figures repeat the ones in the
    // QuestionRow constructor, so a changed entry width there must be changed here too.
    points_heading->setFixedWidth(t.px(60 + SPACE_3 + 32 + SPACE_3));
  });
}

}  // namespace penrova::ui
