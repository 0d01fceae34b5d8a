// History: every graded paper in a list, newest first, and the one picked in
// detail (pages, score, earlier scores, criteria, feedback, flags and the
// transcription), with grading again, exporting a report and deleting.
//
// The list comes from the shared history index. Showing the page draws the
// last snapshot at once and brings the index up to date on a background job;
// page thumbnails are decoded there too and kept.
#pragma once

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "penrova/gui/design/page.h"
#include "penrova/gui/design/prompts.h"
#include "penrova/gui/history/agreement_card.h"
#include "penrova/gui/history/history_thumbnails.h"
#include "penrova/gui/history/page_viewer.h"
#include "penrova/history/history_filter.h"
#include "penrova/history/pending_regrades.h"
#include "penrova/queue/queue_manager.h"
#include "penrova/storage/history_index.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace penrova::ui {

class ElidingLabel;
class HistoryListModel;
class JobPoller;

class HistoryPage : public Page {
  Q_OBJECT

 public:
  /// How many of the newest entries are read first while the index has never
  /// been filled, so the top rows show before the whole history is read.
  static constexpr std::size_t FIRST_ROWS = 60;
  /// The list's reads are watched closely: their result is what the teacher waits for.
  static constexpr int LIST_POLL_MS = 5;

  /// Picks where to save: (title, proposed name, filter) to a path, empty on cancel.
  using SaveChooser = std::function<QString(const QString& title, const QString& proposed, const QString& filter)>;

  HistoryPage(QWidget* parent, PageContext& context);
  ~HistoryPage() override;

  void on_show() override;
  void shutdown() override;

  /// Shows the entry with that id; when the list does not hold it yet, the
  /// index is brought up to date first. An unknown id changes nothing.
  void select_entry_by_id(const std::string& entry_id);
  /// Shows the entry of a list row.
  void show_row(int row);

  // ---- actions (also reached by the buttons) ----
  void grade_again();
  void regrade_from_text();
  void export_report();
  /// "Export to Excel": the papers the list shows, through the results-sheet writer.
  void export_excel();
  void delete_entry();
  /// Stores what "My score" holds as the teacher's own total (empty removes it).
  void save_teacher_score();
  /// Closes the viewer when it is open, else goes to Capture & Grade.
  void go_back();
  void open_viewer(const std::vector<std::string>& pages, long long index);
  void close_viewer();

  void set_save_chooser(SaveChooser chooser) { choose_save_ = std::move(chooser); }

  // ---- what tests and the screenshot tool look at ----
  const HistoryEntry* selected() const { return selected_.get(); }
  HistoryListModel* model() const { return model_; }
  QListView* list_view() const { return list_; }
  PageViewer* viewer() const { return viewer_; }
  AgreementCard* agreement_card() const { return agreement_; }
  QComboBox* class_filter() const { return class_filter_; }
  QComboBox* assignment_filter() const { return assignment_filter_; }
  QComboBox* dates_filter() const { return dates_filter_; }
  QLineEdit* from_date() const { return from_date_; }
  QLineEdit* to_date() const { return to_date_; }
  QPushButton* export_excel_button() const { return export_excel_button_; }
  QLabel* shown_count() const { return shown_count_; }
  const history_view::HistoryFilter& filter() const { return filter_; }
  QLineEdit* teacher_score_field() const { return teacher_score_; }
  /// True while an index refresh, a thumbnail load or an export runs.
  bool busy() const;
  /// Thumbnails decoded since the page was built (each page once per box).
  std::size_t thumbnails_decoded() const { return decoded_; }
  const history_view::PendingRegrades& pending_regrades() const { return pending_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void build();
  QWidget* build_list_panel();
  QWidget* build_detail_panel();
  void build_filter_rows(QWidget* card, QVBoxLayout* column);
  void build_export_row(QWidget* card, QVBoxLayout* column);
  /// The menus' choices from the whole history, keeping what is chosen while it is still there.
  void refill_filter_menus();
  void refill_assignment_menu();
  /// Reads the menus and the day boxes into the filter and shows what it lets through.
  void filter_changed();
  /// Shows the entries of the whole history the filter lets through.
  void show_filtered();
  /// Every class, assignment and date again.
  void reset_filters();

  /// Runs an index refresh in the background (one at a time; a request made
  /// while one runs runs again after it).
  /// `after_queue`: only entries the queue stored have changed.
  void refresh_index(bool after_queue = false);
  void read_first_rows();
  void apply_snapshot(std::shared_ptr<const HistorySnapshot> snapshot);
  void on_queue_change();
  /// The selected entry's regrade is queued as `item_id`: watched, its button
  /// shows it is queued, and the teacher is told.
  void regrade_queued(const std::string& item_id);

  void show_entry(HistorySnapshot::EntryPtr entry);
  /// Before another entry opens: an edited transcription asks "Save changes?"
  /// (Save grades the paper again from it); false stays on this one.
  bool may_drop_transcription_edit(const HistoryEntry& next);
  void clear_detail();
  void build_detail();
  void load_thumbnails_for_detail(QWidget* holder, QVBoxLayout* column, int insert_at);
  void fill_thumbnails(QWidget* holder, QVBoxLayout* column, int insert_at, const std::vector<PageThumbnail>& pages,
                       int box);
  void set_actions_enabled(bool on);
  static bool is_text_entry(const QObject* widget);
  std::string student_of_selected() const;

  PagePrompts prompts_;
  SaveChooser choose_save_;
  JobPoller* poller_ = nullptr;       // thumbnails and exports
  JobPoller* list_poller_ = nullptr;  // index refreshes and the first rows
  GradeQueueManager::ListenerId listener_ = 0;
  bool shut_down_ = false;

  HistoryIndex& index_;
  bool refreshing_ = false;
  bool refresh_again_ = false;
  bool reading_first_rows_ = false;
  bool index_shown_ = false;  // a whole refresh has reached the list
  std::optional<std::string> select_after_refresh_;

  std::shared_ptr<const HistorySnapshot> full_ = std::make_shared<const HistorySnapshot>();
  history_view::HistoryFilter filter_;
  std::vector<history_view::FilterChoice> class_values_;
  std::vector<history_view::FilterChoice> assignment_values_;
  bool filling_menus_ = false;

  HistorySnapshot::EntryPtr selected_;
  history_view::PendingRegrades pending_;
  ThumbnailCache thumbnails_;
  std::size_t decoded_ = 0;
  std::uint64_t detail_serial_ = 0;  // tells a late thumbnail load from the current one
  QPointer<PageViewer> viewer_;
  double shown_scale_ = 1.0;

  // list panel
  HistoryListModel* model_ = nullptr;
  QStackedWidget* list_stack_ = nullptr;
  QListView* list_ = nullptr;
  QComboBox* class_filter_ = nullptr;
  QComboBox* assignment_filter_ = nullptr;
  QComboBox* dates_filter_ = nullptr;
  QWidget* range_row_ = nullptr;
  QLineEdit* from_date_ = nullptr;
  QLineEdit* to_date_ = nullptr;
  QLabel* shown_count_ = nullptr;
  QPushButton* export_excel_button_ = nullptr;

  // detail panel
  ElidingLabel* header_ = nullptr;
  QScrollArea* detail_scroll_ = nullptr;
  QWidget* detail_content_ = nullptr;
  QPushButton* regrade_button_ = nullptr;
  QPushButton* export_button_ = nullptr;
  QPushButton* delete_button_ = nullptr;
  QPlainTextEdit* transcription_ = nullptr;
  std::string shown_transcription_;  // the text the box was filled with
  QPushButton* regrade_text_button_ = nullptr;
  QLineEdit* teacher_score_ = nullptr;

  AgreementCard* agreement_ = nullptr;
};

}  // namespace penrova::ui
