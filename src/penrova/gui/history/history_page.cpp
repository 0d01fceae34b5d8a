#include "penrova/gui/history/history_page.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextEdit>

#include "penrova/foundation/atomic_file.h"
#include "penrova/gui/design/file_dialogs.h"
#include "penrova/gui/design/icons.h"
#include "penrova/gui/design/job_poller.h"
#include "penrova/gui/design/qt_convert.h"
#include "penrova/gui/design/theme.h"
#include "penrova/gui/history/history_list_model.h"
#include "penrova/gui/history/page_viewer.h"
#include "penrova/history/agreement.h"
#include "penrova/history/detail_view.h"
#include "penrova/history/history_texts.h"
#include "penrova/reports/report_export.h"
#include "penrova/shell/app_services.h"
#include "penrova/storage/history_reading.h"
#include "penrova/storage/stores.h"

namespace penrova::ui {

namespace hv = history_view;
using SnapshotPtr = std::shared_ptr<const HistorySnapshot>;

namespace {

QString words(const char* text) { return QString::fromUtf8(text); }

}  // namespace

HistoryPage::HistoryPage(QWidget* parent, PageContext& context)
    : Page(parent, context), prompts_(context.prompts_for(this)), index_(context.services.history_index()) {
  setObjectName(QStringLiteral("history_page"));
  // Reports and results sheets each open in the folder last used for them.
  choose_save_ = [this](const QString& title, const QString& proposed, const QString& filter) {
    const bool sheet = filter == words(hv::EXCEL_FILTER);
    return pick_save_file(this, sheet ? "save_sheet" : "save_report", title, proposed, filter,
                          sheet ? QStringLiteral("xlsx") : QStringLiteral("docx"));
  };
  poller_ = new JobPoller(this);
  list_poller_ = new JobPoller(this, LIST_POLL_MS);
  build();
  // Backspace is bound for the whole application: it goes back from here
  // wherever the focus is, except while typing.
  qApp->installEventFilter(this);
  listener_ = services().queue().add_listener([this] { on_queue_change(); });
  // Thumbnails are decoded at their size on screen: a new scale redraws the detail.
  connect(&theme(), &ThemeManager::changed, this, [this] {
    if (theme().scale() == shown_scale_) return;
    shown_scale_ = theme().scale();
    if (selected_) show_entry(selected_);
  });
  shown_scale_ = theme().scale();
}

HistoryPage::~HistoryPage() { shutdown(); }

void HistoryPage::shutdown() {
  if (shut_down_) return;
  shut_down_ = true;
  qApp->removeEventFilter(this);
  services().queue().remove_listener(listener_);
  close_viewer();
}

bool HistoryPage::busy() const { return poller_->watching() > 0 || list_poller_->watching() > 0; }

// ------------------------------------------------------------------ list ---

void HistoryPage::on_show() {
  // The last snapshot shows at once; the folder is read in the background.
  const SnapshotPtr last = index_.snapshot();
  if (last != full_ && !last->empty()) apply_snapshot(last);
  // Never read yet: the newest rows first, then the whole folder, so the two
  // reads don't compete for the disk while the teacher waits.
  if (last->revision() == 0 && full_->empty() && !index_shown_) {
    read_first_rows();
    return;
  }
  refresh_index();
}

void HistoryPage::refresh_index(bool after_queue) {
  if (refreshing_) {
    refresh_again_ = true;
    return;
  }
  refreshing_ = true;
  auto job = services().refresh_history(after_queue);
  list_poller_->watch<SnapshotPtr>(job, [this](Outcome<SnapshotPtr> outcome) {
    refreshing_ = false;
    if (outcome.ok()) {
      index_shown_ = true;
      apply_snapshot(outcome.value());
    }
    if (refresh_again_) {
      refresh_again_ = false;
      refresh_index();
      return;
    }
    if (select_after_refresh_) {
      const std::string id = *std::exchange(select_after_refresh_, std::nullopt);
      const int row = model_->row_of(id);
      if (row >= 0) show_row(row);
    }
  });
}

void HistoryPage::read_first_rows() {
  if (reading_first_rows_) return;
  reading_first_rows_ = true;
  auto job = services().jobs().submit([](JobContext&) {
    std::vector<HistorySnapshot::EntryPtr> entries;
    for (HistoryEntry& entry : newest_history_entries(FIRST_ROWS))
      entries.push_back(std::make_shared<const HistoryEntry>(std::move(entry)));
    return std::make_shared<const HistorySnapshot>(std::move(entries), 0);
  });
  list_poller_->watch<SnapshotPtr>(job, [this](Outcome<SnapshotPtr> outcome) {
    reading_first_rows_ = false;
    // The whole list may have come first: then these rows are old news.
    if (outcome.ok() && !index_shown_) apply_snapshot(outcome.value());
    refresh_index();
  });
}

void HistoryPage::apply_snapshot(SnapshotPtr snapshot) {
  if (snapshot != full_) {
    full_ = snapshot;
    agreement_->show_snapshot(snapshot, services().config().read([](const AppConfig& c) { return c.grade_scale(); }));
    refill_filter_menus();
    show_filtered();
  }
  list_stack_->setCurrentIndex(snapshot->empty() ? 0 : 1);
  if (!selected_) return;
  const int row = model_->row_of(selected_->id());
  if (row < 0) return;
  list_->setCurrentIndex(model_->index(row));
  // The shown entry changed on disk (a regrade finished): show what it says now.
  const HistorySnapshot::EntryPtr now = model_->entry_at(row);
  if (now != selected_ && !(*now == *selected_)) show_entry(now);
}

void HistoryPage::show_row(int row) {
  if (HistorySnapshot::EntryPtr entry = model_->entry_at(row)) {
    if (!may_drop_transcription_edit(*entry)) {
      // Cancel: the edited paper stays open and selected.
      if (const int shown = model_->row_of(selected_->id()); shown >= 0) list_->setCurrentIndex(model_->index(shown));
      return;
    }
    list_->setCurrentIndex(model_->index(row));
    show_entry(std::move(entry));
  }
}

bool HistoryPage::may_drop_transcription_edit(const HistoryEntry& next) {
  if (!selected_ || !transcription_ || next.id() == selected_->id()) return true;
  if (to_std(transcription_->toPlainText()) == shown_transcription_) return true;
  // The edited text is kept only by grading the paper again from it.
  switch (choose(prompts_, QStringLiteral("Save changes?"),
                 QStringLiteral("You edited the transcription of this paper. Grade it again from your text before "
                                "opening another one?"),
                 {QStringLiteral("Save"), QStringLiteral("Discard"), QStringLiteral("Cancel")})) {
    case QMessageBox::Yes: {
      const std::size_t queued = pending_.size();
      regrade_from_text();
      return pending_.size() > queued;  // refused (blank text): stay
    }
    case QMessageBox::No: return true;
    default: return false;
  }
}

void HistoryPage::select_entry_by_id(const std::string& entry_id) {
  // Asked for a paper the filters hide (from the gradebook, say): show everything.
  if (model_->row_of(entry_id) < 0 && full_->find(entry_id) != nullptr && !filter_.shows_everything()) {
    reset_filters();
  }
  const int row = model_->row_of(entry_id);
  if (row >= 0) {
    show_row(row);
  } else {
    select_after_refresh_ = entry_id;
  }
  // Either way the folder is read again, so a paper just graded or graded
  // again shows as it is now.
  refresh_index();
}

void HistoryPage::on_queue_change() {
  if (pending_.empty() || shut_down_) return;
  const std::vector<std::string> finished = pending_.take_finished(services().queue().get_items());
  if (finished.empty()) return;
  if (context().navigation.current() != "history") return;
  // The refresh re-shows the shown entry once its new score is on disk.
  refresh_index(true);
}

// --------------------------------------------------------------- actions ---

void HistoryPage::grade_again() {
  if (!selected_) return;
  const std::string item_id = services().queue().regrade_history_entry(selected_->id());
  if (item_id.empty()) {
    prompts_.warning(words(hv::CANT_REGRADE_TITLE), words(hv::CANT_REGRADE_TEXT));
    return;
  }
  regrade_queued(item_id);
}

void HistoryPage::regrade_from_text() {
  if (!selected_ || !transcription_) return;
  const std::string text = to_std(transcription_->toPlainText());
  const std::string refusal = hv::transcription_refusal(text);
  if (!refusal.empty()) {
    prompts_.warning(words(hv::CANT_REGRADE_TITLE), qstr(refusal));
    return;
  }
  const std::string item_id = services().queue().regrade_history_entry_from_text(selected_->id(), text);
  if (item_id.empty()) {
    prompts_.warning(words(hv::CANT_REGRADE_TITLE), words(hv::CANT_REGRADE_FROM_TEXT_TEXT));
    return;
  }
  regrade_text_button_->setEnabled(false);
  regrade_queued(item_id);
}

void HistoryPage::regrade_queued(const std::string& item_id) {
  pending_.add(item_id, selected_->id());
  regrade_button_->setEnabled(false);
  regrade_button_->setText(icons::with_label(icons::REFRESH, words(hv::REGRADE_QUEUED_LABEL)));
  prompts_.info(words(hv::REGRADING_TITLE), words(hv::REGRADING_TEXT));
}

void HistoryPage::export_report() {
  if (!selected_) return;
  const QString path =
      choose_save_(words(hv::EXPORT_DIALOG_TITLE), qstr(hv::export_file_name(*selected_)), words(hv::WORD_FILTER));
  if (path.isEmpty()) return;
  const GradeScale scale = services().config().read([](const AppConfig& c) { return c.grade_scale(); });
  HistorySnapshot::EntryPtr entry = selected_;
  const std::filesystem::path out = qstr_to_path(path);
  auto job =
      services().jobs().submit([entry, scale, out](JobContext&) { export_history_entry_docx(*entry, scale, out); });
  poller_->watch<Done>(job, [this, path](Outcome<Done> outcome) {
    if (!outcome.ok()) {
      prompts_.error(words(hv::EXPORT_FAILED_TITLE), qstr(outcome.failure().message));
      return;
    }
    prompts_.info(words(hv::EXPORTED_TITLE), qstr(hv::export_done_text(to_std(path))));
  });
}

void HistoryPage::delete_entry() {
  if (!selected_) return;
  if (prompts_.ask(words(hv::DELETE_TITLE), words(hv::DELETE_QUESTION), false) != QMessageBox::Yes) return;
  try {
    delete_history_entry(selected_->id());
  } catch (const FileError& error) {
    prompts_.error(QStringLiteral("Couldn't delete"), qstr(error.what()));
    return;
  }
  selected_.reset();
  clear_detail();
  refresh_index();
}

void HistoryPage::save_teacher_score() {
  if (!selected_ || !teacher_score_) return;
  const hv::TeacherScoreInput input = hv::read_teacher_score(to_std(teacher_score_->text()));
  if (!input.refusal.empty()) {
    prompts_.warning(words(hv::MY_SCORE_REFUSED_TITLE), qstr(input.refusal));
    return;
  }
  // Written onto the entry as it is on disk now, so a regrade that finished
  // meanwhile is not undone.
  try {
    std::optional<HistoryEntry> entry = load_history_entry(selected_->id());
    if (!entry) {
      prompts_.warning(words(hv::MY_SCORE_FAILED_TITLE), words(hv::ENTRY_GONE_TEXT));
      return;
    }
    if (entry->teacher_score() == input.score) return;
    entry->set_teacher_score(input.score);
    save_history_entry(*entry);
  } catch (const Failure& error) {
    prompts_.error(words(hv::MY_SCORE_FAILED_TITLE), qstr(error.what()));
    return;
  }
  // The refresh shows the entry with its score and counts it in Agreement.
  refresh_index();
}

void HistoryPage::go_back() {
  if (viewer_) {
    close_viewer();
    return;
  }
  context().navigation.show("camera");
}

void HistoryPage::open_viewer(const std::vector<std::string>& pages, long long index) {
  close_viewer();
  viewer_ = new PageViewer(window(), theme(), pages, index, selected_ ? selected_->student_name() : std::string());
  connect(viewer_, &PageViewer::close_requested, this, &HistoryPage::close_viewer);
  viewer_->open();
}

void HistoryPage::close_viewer() {
  if (!viewer_) return;
  PageViewer* viewer = viewer_;
  viewer_ = nullptr;
  viewer->hide();
  viewer->deleteLater();
}

// ------------------------------------------------------------- Backspace ---

bool HistoryPage::is_text_entry(const QObject* widget) {
  if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
      qobject_cast<const QPlainTextEdit*>(widget))
    return true;
  const auto* combo = qobject_cast<const QComboBox*>(widget);
  return combo && combo->isEditable();
}

bool HistoryPage::eventFilter(QObject* watched, QEvent* event) {
  // A key reaches its window first, then the widget with the focus: that
  // widget decides whether Backspace is typing.
  if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Backspace && key->modifiers() == Qt::NoModifier && !shut_down_ &&
        QApplication::activeModalWidget() == nullptr && context().navigation.current() == "history" &&
        !is_text_entry(watched)) {
      go_back();
      return true;
    }
  }
  if (event->type() == QEvent::MouseButtonRelease && watched->property("history_thumbnail_index").isValid()) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton) {
      const QStringList pages = watched->property("history_thumbnail_pages").toStringList();
      std::vector<std::string> paths;
      for (const QString& page : pages) paths.push_back(to_std(page));
      open_viewer(paths, watched->property("history_thumbnail_index").toLongLong());
      return true;
    }
  }
  return Page::eventFilter(watched, event);
}

}  // namespace penrova::ui
