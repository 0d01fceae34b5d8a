/*
 * Lets the user pick a document, reads it in a background job and shows which one is attached.
 * attach() submits the job, opens the wait box and leaves the result to the poller, whose handler
 * either reports an error or calls set_document(). That method is the one place where the text,
 * filename, label and remove button change, so they stay in step. The theme, services and wait box
 * are held by reference and must outlive the card.
 */
#include "penrova/gui/design/exam_document_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "penrova/gui/design/form_parts.h"
#include "penrova/gui/design/icons.h"
#include "penrova/gui/design/job_poller.h"
#include "penrova/gui/design/qt_convert.h"
#include "penrova/gui/design/text_label.h"
#include "penrova/gui/design/theme.h"
#include "penrova/gui/design/tooltip.h"
#include "penrova/gui/design/wait_box.h"
#include "penrova/rubrics/editor_calls.h"
#include "penrova/rubrics/editor_rules.h"
#include "penrova/shell/app_services.h"
#include "penrova/storage/config.h"

namespace penrova::ui {

using namespace theme;

ExamDocumentCard::ExamDocumentCard(ThemeManager& t, QWidget* parent, AppServices& services, WaitBox& wait,
                                   FileChooser choose_file, ErrorBox error, const Options& options)
    : QFrame(parent),
      theme_(t),
      services_(services),
      wait_(wait),
      choose_file_(std::move(choose_file)),
      error_(std::move(error)),
      poller_(new JobPoller(this)) {
  setObjectName(QStringLiteral("exam_card"));
  t.style_frame(this, level_1_inset());
  auto* inner = new QVBoxLayout(this);
  t.bind(this, [&t, inner] {
    inner->setContentsMargins(t.px(SPACE_4), t.px(SPACE_3), t.px(SPACE_4), t.px(SPACE_3));
    inner->setSpacing(t.px(SPACE_3));
  });
  auto* row = row_layout(t, this);
  label_ = new TextLabel(QString::fromUtf8(NO_EXAM_DOCUMENT), this);
  label_->setObjectName(QStringLiteral("exam_label"));
  label_->setWordWrap(true);
  // The colour depends on whether a document is attached as well as on the theme, so the binding
  // goes through style_label(), which looks at text_ afresh.
  t.bind(label_, [this] { style_label(); });
  row->addWidget(label_, 1);
  auto* attach_button = make_button(t, this, icons::with_label(icons::DOCUMENT, QStringLiteral("Attach")),
                                    "attach_button", sized(btn_secondary(CONTROL_SM), options.attach_width));
  if (!options.attach_tooltip.isEmpty()) tooltip::attach(attach_button, options.attach_tooltip);
  connect(attach_button, &QPushButton::clicked, this, &ExamDocumentCard::attach);
  row->addWidget(attach_button);
  remove_ =
      make_button(t, this, QString::fromUtf8(icons::CLOSE), "exam_remove_button", sized(btn_destructive_quiet(), 32));
  // The button shows only an icon glyph, which tells a screen reader nothing about what it does.
  remove_->setAccessibleName(QStringLiteral("Remove the exam document"));
  remove_->setEnabled(false);
  t.bind(remove_, [&t, this] { remove_->setFont(icons::font(16, t.scale())); });
  connect(remove_, &QPushButton::clicked, this, &ExamDocumentCard::remove);
  row->addWidget(remove_);
  inner->addLayout(row);
  if (!options.caption.isEmpty()) {
    auto* caption = make_label(t, this, options.caption, MUTED, font_caption());
    caption->setObjectName(QStringLiteral("exam_caption"));
    caption->setWordWrap(true);
    inner->addWidget(caption);
  }
}

bool ExamDocumentCard::busy() const { return poller_->watching() > 0; }

void ExamDocumentCard::attach() {
  const QString picked =
      choose_file_(QStringLiteral("Select the exam/test document"), QString::fromLatin1(EXAM_DOCUMENT_FILTERS));
  if (picked.isEmpty()) return;
  // The settings are read before the job starts, and the job captures copies of the path, key and
  // model. It therefore touches neither the card nor settings that may change while it runs.
  const AppConfig config = services_.config().snapshot();
  const std::filesystem::path path = qstr_to_path(picked);
  const std::string key = active_api_key(config);
  const std::string model = active_model(config);
  auto job = services_.jobs().submit([path, key, model](JobContext&) { return read_exam_document(path, key, model); });
  // Shared by the wait box's cancel callback and the result handler, because attach() has returned
  // by the time either runs.
  auto abandoned = std::make_shared<bool>(false);
  wait_.begin(theme_, QStringLiteral("Reading the exam document…"), abandon(job, abandoned));
  poller_->watch<ExamDocumentRead>(job, [this, abandoned](Outcome<ExamDocumentRead> outcome) {
    if (*abandoned) return;  // the teacher closed the box: the document stays as it was
    wait_.end();
    // Both failure and abandonment return before set_document(), so an earlier document survives a
    // failed read. It also means value() is taken only from an outcome without an error.
    if (const std::optional<std::string> error = failure_text(outcome)) {
      error_(QStringLiteral("Couldn't read that document"), qstr(*error));
      return;
    }
    set_document(outcome.value().text, outcome.value().filename);
  });
}

// The text alone decides whether something counts as attached: when it is empty, the label shows
// the placeholder and the remove button is disabled, whatever the filename. remove() relies on
// this by passing two empty strings.
void ExamDocumentCard::set_document(const std::string& text, const std::string& filename) {
  text_ = text;
  filename_ = filename;
  label_->setText(text.empty() ? QString::fromUtf8(NO_EXAM_DOCUMENT)
                               : icons::with_label(icons::DOCUMENT, qstr(exam_document_caption(filename, text))));
  remove_->setEnabled(!text.empty());
  // Must follow the assignment to text_, which style_label() reads to choose between the muted and
  // the normal colour.
  style_label();
}

void ExamDocumentCard::style_label() {
  // The selector has to match the object name given in the constructor, or the colour would not
  // apply.
  label_->setStyleSheet(QStringLiteral("QLabel#exam_label { color: %1; background: transparent; }")
                            .arg(theme_.hex(text_.empty() ? MUTED : INK)));
  label_->setFont(theme_.font(font_body()));
}

}  // namespace penrova::ui
