/*
 * Builds the two-panel frame of an editor page and runs the steps its records share: listing,
 * discarding, deleting and picking a Word file. build() comes first, since it stores the page's
 * callbacks and creates the widgets and layouts the other methods use; refresh_list() then fills
 * the list from the page's `list` callback. Clicks go back to the page through those callbacks,
 * and current_id_ links the two sides: opening or storing a record sets it, the list highlights it
 * and delete_current() erases it. Store failures end in an error prompt instead of leaving the
 * frame as exceptions.
 */
#include "penrova/gui/editors/record_editor_frame.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "penrova/gui/design/card.h"
#include "penrova/gui/design/file_dialogs.h"
#include "penrova/gui/design/form_parts.h"
#include "penrova/gui/design/icons.h"
#include "penrova/gui/design/tooltip.h"
#include "penrova/storage/config.h"

namespace penrova::ui {

using namespace theme;

namespace {

constexpr const char* WORD_FILTER = "Word documents (*.docx)";

}  // namespace

ButtonRecipe record_recipe(const ColorPair& fill, const ColorPair& hover, const ColorPair& text, const FontSpec& font) {
  return ButtonRecipe{fill, hover, text, CONTROL_MD, 0, RADIUS_SM, font};
}

RecordEditorFrame::RecordEditorFrame(Page& page, const char* wait_name, const QString& wait_title)
    : page_(page),
      prompts_(page.context().prompts_for(&page)),
      wait_(&page, wait_name, wait_title),
      poller_(new JobPoller(&page)) {
  // The object name is read at each pick, not here, so a page may set it after its frame is
  // constructed. A page named "x" uses the key "open:x".
  choose_file_ = [&page](const QString& title, const QString& filter) {
    // Each editor (rubrics, answer keys) remembers its own folder.
    return pick_open_file(&page, "open:" + to_std(page.objectName()), title, filter);
  };
}

// Before build() there is no exam card, so the poller alone decides.
bool RecordEditorFrame::busy() const { return poller_->watching() > 0 || (exam_ && exam_->busy()); }

void RecordEditorFrame::build(const RecordEditorTexts& texts, RecordEditorActions actions) {
  // Stored before the panels are built, because both builders look in actions_ for the page's
  // optional parts. The three `const char*` names below are kept as pointers and read again at
  // each refresh, so their strings must outlive the frame.
  actions_ = std::move(actions);
  list_error_title_ = texts.list_error_title;
  empty_list_text_ = texts.empty_list_text;
  empty_list_name_ = texts.empty_list_name;
  item_name_ = texts.item_name;
  item_id_property_ = texts.item_id_property;
  two_panel_layout(page_.theme(), &page_, build_list_panel(texts), build_editor_panel(texts));
}

// ------------------------------------------------------------------ list ---

QWidget* RecordEditorFrame::build_list_panel(const RecordEditorTexts& texts) {
  ThemeManager& t = page_.theme();
  const ListPanel panel = list_panel(t, &page_, texts.name, texts.list_title);
  list_content_ = panel.list_content;
  list_column_ = panel.list_column;

  auto* add = make_button(t, panel.card, texts.new_text, texts.new_name, btn_secondary());
  QObject::connect(add, &QPushButton::clicked, &page_, [this] { actions_.new_record(); });
  panel.column->addWidget(add);
  auto* import = make_button(t, panel.card, icons::with_label(icons::UPLOAD, QStringLiteral("Import from Word")),
                             "import_word_button", btn_secondary());
  QObject::connect(import, &QPushButton::clicked, &page_, [this] { actions_.import_from_word(); });
  panel.column->addWidget(import);
  // Only `list_buttons` and `editor_parts` are checked for being empty. The other actions are
  // called unchecked, and an empty std::function throws when called, so a page must supply them.
  if (actions_.list_buttons) actions_.list_buttons(panel.card, panel.column);
  return panel.card->outer();
}

void RecordEditorFrame::refresh_list() {
  ThemeManager& t = page_.theme();
  clear_list(list_column_);
  std::vector<RecordSummary> records;
  try {
    // When this throws, `records` stays empty, so after the error prompt the column shows the same
    // label as an empty store.
    records = actions_.list();
  } catch (const std::exception& e) {
    prompts_.error(list_error_title_, qstr(e.what()));
  }
  if (records.empty()) list_column_->addWidget(empty_list_label(t, list_content_, empty_list_text_, empty_list_name_));
  for (const RecordSummary& summary : records) {
    const bool current = current_id_ && *current_id_ == summary.id;
    auto* button = record_button(t, list_content_, qstr(summary.name), item_name_, actions_.item_recipe(current));
    button->setProperty(item_id_property_, qstr(summary.id));
    // The click handler needs its own copy: `summary` refers into the local vector, which is gone
    // when this method returns.
    const std::string id = summary.id;
    QObject::connect(button, &QPushButton::clicked, &page_, [this, id] { actions_.open(id); });
    list_column_->addWidget(button);
  }
  list_column_->addStretch(1);
}

// ---------------------------------------------------------------- editor ---

QWidget* RecordEditorFrame::build_editor_panel(const RecordEditorTexts& texts) {
  ThemeManager& t = page_.theme();
  Page& page = page_;
  const EditorPanel panel =
      editor_panel(t, &page_, texts.name, texts.editor_title, [&page] { page.context().navigation.show("camera"); });
  if (!texts.editor_accessible.isEmpty()) panel.scroll->setAccessibleName(texts.editor_accessible);
  QWidget* content = panel.content;
  QVBoxLayout* column = panel.column;

  name_ = make_entry(t, content, "name_entry", texts.name_accessible, texts.name_placeholder);
  column->addWidget(name_);
  // The chooser is wrapped rather than passed on, so one set later with set_file_chooser() also
  // reaches the card. The card shares wait_ with the Word import, and a begin() from either closes
  // a box the other still shows.
  exam_ = new ExamDocumentCard(
      t, content, page_.services(), wait_,
      [this](const QString& title, const QString& filter) { return choose_file_(title, filter); },
      [this](const QString& title, const QString& text) { prompts_.error(title, text); }, texts.exam);
  column->addWidget(exam_);
  build_floor_row(texts, content, column);
  if (actions_.editor_parts) actions_.editor_parts(content, column);

  // Rows go into this box's own layout, so those added later still land above the stretch and
  // below the page's own parts.
  rows_box_ = new QWidget(content);
  rows_box_->setObjectName(QString::fromLatin1(texts.rows_name));
  if (!texts.rows_accessible.isEmpty()) rows_box_->setAccessibleName(texts.rows_accessible);
  rows_layout_ = new QVBoxLayout(rows_box_);
  rows_layout_->setContentsMargins(0, 0, 0, 0);
  column->addWidget(rows_box_);
  column->addStretch(1);

  save_delete_row(
      t, &page_, panel, texts.save_text, [this] { actions_.save(); }, [this] { actions_.remove(); });

  // Sizes depend on the theme's px(), so they are set in a bound function rather than once. It
  // uses rows_layout_, which therefore has to exist by now.
  t.bind(content, [&t, column, this] {
    column->setContentsMargins(t.px(SPACE_CARD), t.px(SPACE_CARD), t.px(SPACE_CARD), t.px(SPACE_CARD));
    column->setSpacing(t.px(SPACE_3));
    rows_layout_->setSpacing(t.px(SPACE_3));
  });
  return panel.card->outer();
}

void RecordEditorFrame::build_floor_row(const RecordEditorTexts& texts, QWidget* parent, QVBoxLayout* column) {
  ThemeManager& t = page_.theme();
  auto* row = row_layout(t, parent);
  auto* label = make_label(t, parent, QStringLiteral("Minimum grade %:"));
  row->addWidget(label);
  floor_ = make_entry(t, parent, "grade_floor", QStringLiteral("Minimum grade %"), QStringLiteral("0"), 70);
  floor_->setText(QStringLiteral("0"));
  if (!texts.floor_tooltip.isEmpty())
    for (QWidget* w : {static_cast<QWidget*>(label), static_cast<QWidget*>(floor_)})
      tooltip::attach(w, texts.floor_tooltip);
  row->addWidget(floor_);
  // Without a caption the stretch keeps the entry at the left; with one, the caption takes the
  // spare width and wraps in it.
  if (texts.floor_caption.isEmpty()) {
    row->addStretch(1);
  } else {
    auto* caption = make_label(t, parent, texts.floor_caption, MUTED, font_caption());
    caption->setObjectName(QStringLiteral("floor_caption"));
    caption->setWordWrap(true);
    row->addWidget(caption, 1);
  }
  column->addLayout(row);
}

// --------------------------------------------------------------- records ---

bool RecordEditorFrame::may_discard(bool confirm, bool unsaved, const QString& title, const QString& question) {
  // The question appears only when both flags are true: `confirm` true with `unsaved` false
  // returns true unasked. Any answer but Yes keeps the content.
  return !confirm || !unsaved || prompts_.ask(title, question, false) == QMessageBox::Yes;
}

bool RecordEditorFrame::delete_current(const QString& title, const QString& question,
                                       void (*erase)(const std::string& id), const QString& error_title) {
  // With no current record, such as a new one never stored, this returns false without asking.
  if (!current_id_ || prompts_.ask(title, question, false) != QMessageBox::Yes) return false;
  try {
    erase(*current_id_);
  } catch (const std::exception& e) {
    prompts_.error(error_title, qstr(e.what()));
    return false;
  }
  // current_id_ still holds the erased id here, and the list has not been refreshed; both are left
  // to the caller.
  return true;
}

// ----------------------------------------------------------- Word import ---

std::optional<RecordEditorFrame::WordImportRequest> RecordEditorFrame::pick_word_import(const WordImportTexts& texts) {
  const QString picked = choose_file_(texts.picker_title, QString::fromLatin1(WORD_FILTER));
  if (picked.isEmpty()) return std::nullopt;
  // Key, model and label come from one snapshot and travel in the request, so a settings change
  // during the import can't mix two providers.
  const AppConfig config = page_.services().config().snapshot();
  // The values follow the field order of WordImportRequest. Key, model and service are all
  // strings, so a swap would still compile. The wait text stays empty until the key is known.
  WordImportRequest request{qstr_to_path(picked), active_api_key(config), active_model(config),
                            active_provider(config).label, QString()};
  // Without a key no service is named, as only the offline reader runs: "rubric" gives "Reading
  // the rubric…". The two-argument arg() fills both places in one pass, so a "%1" inside a value
  // is not replaced again.
  request.wait_text = request.key.empty()
                          ? QStringLiteral("Reading the %1…").arg(texts.what)
                          : QStringLiteral("Reading the %1 with %2…").arg(texts.what, qstr(request.service));
  return request;
}

}  // namespace penrova::ui
