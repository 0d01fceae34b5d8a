// The job list of Upload & Grade: one row per queued file, redrawn whole.
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "penrova/foundation/paths.h"
#include "penrova/gui/design/discard.h"
#include "penrova/gui/design/icons.h"
#include "penrova/gui/design/qt_convert.h"
#include "penrova/gui/design/text_label.h"
#include "penrova/gui/design/theme.h"
#include "penrova/gui/design/tooltip.h"
#include "penrova/gui/uploads/upload_page.h"
#include "penrova/uploads/file_queue_run.h"
#include "penrova/uploads/file_queue_texts.h"

namespace penrova::ui {

using namespace theme;

namespace {

// A finished file is not always a success: done with 2 failed papers gives WARNING, done with 0
// gives SUCCESS. The result is a reference, so only colours that outlive the call may be returned.
const ColorPair& label_color(const FileJob& job) {
  switch (job.status()) {
    case FileJobStatus::waiting: return MUTED;
    case FileJobStatus::running: return HARBOR;
    case FileJobStatus::done: return job.failed() > 0 ? WARNING : SUCCESS;
    case FileJobStatus::error: return DANGER;
  }
  // Reached only by a status value outside the four cases, which is shown like a waiting file.
  return MUTED;
}

QLabel* wrapped(ThemeManager& t, QWidget* parent, const QString& text, const ColorPair& color, FontSpec font) {
  auto* label = new TextLabel(text, parent);
  label->setWordWrap(true);
  // Long names wrap instead of widening the list.
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // An explicit minimum replaces the label's own minimum hint, so a long word without a break
  // can't hold the row wider than the list.
  label->setMinimumWidth(1);
  t.style_label(label, color, font);
  return label;
}

}  // namespace

QList<QWidget*> UploadPage::job_rows() const {
  QList<QWidget*> rows;
  // Rows are told apart by object name, which leaves out the text shown for an empty list.
  for (QWidget* w : job_body_->findChildren<QWidget*>(QStringLiteral("job_row"), Qt::FindDirectChildrenOnly)) rows << w;
  return rows;
}

void UploadPage::redraw_jobs() {
  // The layout exists only once the left panel is built; a redraw asked for earlier does nothing.
  if (job_layout_ == nullptr) return;
  while (QLayoutItem* item = job_layout_->takeAt(0)) {
    // takeAt gives up the layout item but not its widget, so each is disposed of separately. The
    // widget must outlive this call, because a click on a row's own Edit or Remove button can lead
    // here while that button is still sending its signal. The closing stretch has no widget and
    // passes null.
    discard_later(item->widget());  // gone from the picture now, deleted once its events are done
    delete item;
  }
  ThemeManager& t = theme();
  const auto& list = run().jobs();
  if (list.empty()) {
    auto* empty = wrapped(t, job_body_, qstr(NO_JOBS_TEXT), MUTED, font_body());
    empty->setObjectName(QStringLiteral("no_jobs_text"));
    job_layout_->addWidget(empty);
  }
  for (const FileJob& job : list) job_layout_->addWidget(build_job_row(job, run().running_id() == job.id()));
  // The loop above removed the old stretch as well, so it is added again. It keeps a short list at
  // the top instead of spreading the rows out.
  job_layout_->addStretch(1);

  job_summary_->setText(qstr(job_summary_line(list)));
  start_button_->setEnabled(run().can_start());
  stop_button_->setEnabled(run().is_running());
}

QWidget* UploadPage::build_job_row(const FileJob& job, bool is_running) {
  ThemeManager& t = theme();
  auto* frame = new QFrame(job_body_);
  frame->setObjectName(QStringLiteral("job_row"));
  frame->setAccessibleName(qstr(job.file_name()));
  t.style_frame(frame, FrameRecipe{is_running ? HARBOR_TINT : SURFACE, RADIUS_SM, 0, BORDER});
  auto* column = new QVBoxLayout(frame);
  // Id and status are copied because the job belongs to the run's list, which may change before a
  // button is clicked. The click handlers capture the id, never the job.
  const std::string id = job.id();
  const FileJobStatus status = job.status();

  auto* top = new QHBoxLayout();
  auto* name = wrapped(t, frame, qstr(job.file_name()), INK, font_body_bold());
  name->setObjectName(QStringLiteral("job_name"));
  top->addWidget(name, 1);
  auto* label = new TextLabel(qstr(job_label(job).text), frame);
  label->setObjectName(QStringLiteral("job_status"));
  t.style_label(label, label_color(job), font_label());
  // When a long name wraps over several lines, the status stays level with the first one.
  top->addWidget(label, 0, Qt::AlignTop);
  column->addLayout(top);

  auto* detail = wrapped(t, frame, qstr(job_detail_line(job.settings())), SLATE, font_label());
  detail->setObjectName(QStringLiteral("job_detail"));
  column->addWidget(detail);
  if (!job.note().empty()) {
    auto* note = wrapped(t, frame, qstr(job.note()), status == FileJobStatus::error ? DANGER : SLATE, font_label());
    note->setObjectName(QStringLiteral("job_note"));
    column->addWidget(note);
  }
  const std::string sheet = job.export_path();
  if (!sheet.empty()) {
    // Only the file name is shown: for exports/7B.xlsx the row reads 7B.xlsx, and the "Open
    // folder" button below opens exports. The helpers convert between UTF-8 and the path type so
    // that accented names survive.
    auto* written =
        wrapped(t, frame, icons::with_label(icons::EXCEL, qstr(path_to_utf8(utf8_to_path(sheet).filename()))), SUCCESS,
                font_label());
    written->setObjectName(QStringLiteral("job_spreadsheet"));
    column->addWidget(written);
  }

  // The row being graded gets no buttons. edit_job and remove_job still check for themselves,
  // since a run may reach a file after its row was drawn.
  if (!is_running) {
    auto* buttons = new QHBoxLayout();
    auto* edit = new QPushButton(QString::fromUtf8(icons::EDIT), frame);
    edit->setObjectName(QStringLiteral("job_edit"));
    edit->setAccessibleName(QStringLiteral("Edit this file"));
    ButtonRecipe edit_recipe{SECONDARY, SECONDARY_HOVER, INK, 26, 32};
    edit_recipe.border_width = 1;
    t.style_button(edit, edit_recipe);
    t.bind(edit, [&t, edit] { edit->setFont(icons::font(16, t.scale())); });
    tooltip::attach(edit, QStringLiteral("Change this file's class, rubric or page count."));
    connect(edit, &QPushButton::clicked, this, [this, id] { edit_job(id); });
    buttons->addWidget(edit);
    auto* remove = new QPushButton(QString::fromUtf8(icons::DELETE), frame);
    remove->setObjectName(QStringLiteral("job_remove"));
    remove->setAccessibleName(QStringLiteral("Take this file out of the queue"));
    ButtonRecipe remove_recipe{TRANSPARENT, DANGER_TINT, DANGER, 26, 32};
    t.style_button(remove, remove_recipe);
    t.bind(remove, [&t, remove] { remove->setFont(icons::font(16, t.scale())); });
    tooltip::attach(remove, QStringLiteral("Take this file out of the queue."));
    connect(remove, &QPushButton::clicked, this, [this, id] { remove_job(id); });
    buttons->addWidget(remove);
    // A file put back to waiting may still have a spreadsheet from before; its name is shown, but
    // the button is offered only for done or error.
    if (!sheet.empty() && (status == FileJobStatus::done || status == FileJobStatus::error)) {
      auto* open = new QPushButton(QStringLiteral("Open folder"), frame);
      open->setObjectName(QStringLiteral("job_open_folder"));
      ButtonRecipe link{TRANSPARENT, TERTIARY_HOVER, PRIMARY_TEXT, 26, 100};
      link.font = font_label();
      t.style_button(open, link);
      const QString folder = path_to_qstr(utf8_to_path(sheet).parent_path());
      // dialogs_ is read at the click, so a replaced open_folder is used even by rows already
      // drawn.
      connect(open, &QPushButton::clicked, this, [this, folder] { dialogs_.open_folder(folder); });
      buttons->addWidget(open);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);
  }
  t.bind(frame, [&t, column] {
    column->setContentsMargins(t.px(SPACE_4), t.px(SPACE_3), t.px(SPACE_4), t.px(SPACE_3));
    column->setSpacing(t.px(SPACE_1));
  });
  return frame;
}

}  // namespace penrova::ui
