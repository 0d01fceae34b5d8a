// The layout of the Answer Keys page: the list panel with its four actions
// and the editor. Sizes follow the theme's scale through bind().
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

void AnswerKeyPage::build() { two_panel_layout(theme(), this, build_list_panel(), build_editor_panel()); }

QWidget* AnswerKeyPage::build_list_panel() {
  ThemeManager& t = theme();
  const ListPanel panel = list_panel(t, this, "answer_key", QStringLiteral("Your answer keys"));
  Card* card = panel.card;
  QVBoxLayout* column = panel.column;
  list_content_ = panel.list_content;
  list_column_ = panel.list_column;

  auto* add = make_button(t, card, QStringLiteral("+  New answer key"), "new_key_button", btn_secondary());
  connect(add, &QPushButton::clicked, this, [this] { new_key(true); });
  column->addWidget(add);
  auto* import = make_button(t, card, icons::with_label(icons::UPLOAD, QStringLiteral("Import from Word")),
                             "import_word_button", btn_secondary());
  connect(import, &QPushButton::clicked, this, &AnswerKeyPage::import_from_word);
  column->addWidget(import);
  generate_button_ = make_button(t, card, icons::with_label(icons::RUBRIC, QStringLiteral("Generate from blank test")),
                                 "generate_button", btn_secondary());
  connect(generate_button_, &QPushButton::clicked, this, &AnswerKeyPage::generate_from_test);
  column->addWidget(generate_button_);
  export_button_ = make_button(t, card, icons::with_label(icons::DOWNLOAD, QStringLiteral("Export answered test")),
                               "export_button", btn_secondary());
  export_button_->setEnabled(false);
  connect(export_button_, &QPushButton::clicked, this, &AnswerKeyPage::export_answered_test);
  column->addWidget(export_button_);
  return card->outer();
}

QWidget* AnswerKeyPage::build_editor_panel() {
  ThemeManager& t = theme();
  const EditorPanel panel = editor_panel(t, this, "answer_key", QStringLiteral("Edit answer key"),
                                         [this] { context().navigation.show("camera"); });
  editor_scroll_ = panel.scroll;
  editor_scroll_->setAccessibleName(QStringLiteral("Answer key editor"));
  QWidget* content = panel.content;
  QVBoxLayout* column = panel.column;

  name_ = make_entry(t, content, "name_entry", QStringLiteral("Answer key name"),
                     QStringLiteral("Answer key name (e.g. Unit 3 Test - Grade 8)"));
  column->addWidget(name_);
  exam_ = new ExamDocumentCard(
      t, content, services(), wait_,
      [this](const QString& title, const QString& filter) { return choose_file_(title, filter); },
      [this](const QString& title, const QString& text) { prompts_.error(title, text); },
      {90, QString(),
       QStringLiteral("Upload the actual exam/test (Word, PDF, or image) so Ostrel sees exactly\n"
                      "how each question was worded when grading — not just the answers below.")});
  column->addWidget(exam_);
  build_floor_row(content, column);

  auto* add =
      make_button(t, content, QStringLiteral("+ Add question"), "add_question_button", sized(btn_secondary(), 160));
  connect(add, &QPushButton::clicked, this, [this] { add_question_row(); });
  column->addWidget(add);

  auto* headings = row_layout(t, content);
  auto* number_heading = make_label(t, content, QStringLiteral("#"), SLATE, font_eyebrow());
  auto* points_heading = make_label(t, content, QStringLiteral("Pts"), SLATE, font_eyebrow());
  headings->addWidget(number_heading);
  headings->addWidget(make_label(t, content, QStringLiteral("Correct answer"), SLATE, font_eyebrow()), 1);
  headings->addWidget(points_heading);
  column->addLayout(headings);

  rows_box_ = new QWidget(content);
  rows_box_->setObjectName(QStringLiteral("questions_box"));
  rows_box_->setAccessibleName(QStringLiteral("Questions"));
  rows_layout_ = new QVBoxLayout(rows_box_);
  rows_layout_->setContentsMargins(0, 0, 0, 0);
  column->addWidget(rows_box_);
  column->addStretch(1);

  save_delete_row(
      t, this, panel, QStringLiteral("Save answer key"), [this] { save(); }, [this] { remove(); });

  t.bind(content, [&t, column, number_heading, points_heading, this] {
    column->setContentsMargins(t.px(SPACE_CARD), t.px(SPACE_CARD), t.px(SPACE_CARD), t.px(SPACE_CARD));
    column->setSpacing(t.px(SPACE_3));
    rows_layout_->setSpacing(t.px(SPACE_3));
    // The headings stand over the first line of a row: inside its inset and
    // over entries 50 and 60 wide, with the remove button's room at the end.
    number_heading->setFixedWidth(t.px(SPACE_3 + 50));
    points_heading->setFixedWidth(t.px(60 + SPACE_3 + 32 + SPACE_3));
  });
  return panel.card->outer();
}

void AnswerKeyPage::build_floor_row(QWidget* parent, QVBoxLayout* column) {
  ThemeManager& t = theme();
  auto* row = row_layout(t, parent);
  row->addWidget(make_label(t, parent, QStringLiteral("Minimum grade %:")));
  floor_ = make_entry(t, parent, "grade_floor", QStringLiteral("Minimum grade %"), QStringLiteral("0"), 70);
  floor_->setText(QStringLiteral("0"));
  row->addWidget(floor_);
  auto* caption =
      make_label(t, parent,
                 QStringLiteral("0 = off. Otherwise every grade with this key is rescaled onto this floor —\n"
                                "same option as the Rubric Editor's minimum grade."),
                 MUTED, font_caption());
  caption->setObjectName(QStringLiteral("floor_caption"));
  caption->setWordWrap(true);
  row->addWidget(caption, 1);
  column->addLayout(row);
}

}  // namespace penrova::ui
