// Gradebook: a drill-down of three stacked views in one frame: the grade
// levels, the classes of one level, and one class's gradebook (the
// assignments grid; the category breakdown and student summary sub-views
// and the class-settings overlay keep their places for their own work).
//
// Scores come from the shared history index: opening a class draws the last
// snapshot at once and brings the index up to date on a background job.
#pragma once

#include <QPointer>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "penrova/gradebook/cards.h"
#include "penrova/gradebook/gradebook.h"
#include "penrova/gui/design/page.h"
#include "penrova/gui/design/prompts.h"
#include "penrova/gui/design/wait_box.h"
#include "penrova/storage/class_record.h"
#include "penrova/storage/history_index.h"

class QDialog;
class QFrame;
class QLabel;
class QPushButton;
class QComboBox;
class QScrollArea;
class QStackedWidget;
class QTableView;
class QTableWidget;
class QVBoxLayout;
class QWidget;

namespace penrova::ui {

class ClassSettingsOverlay;
class GradebookModel;
class GradeHeaderStrip;
class JobPoller;

class ClassesPage : public Page {
  Q_OBJECT

 public:
  static constexpr const char* GRADEBOOK_VIEWS[3] = {"assignments", "categories", "summary"};
  static constexpr const char* GRADEBOOK_VIEW_LABELS[3] = {"Assignments", "Category Breakdown", "Student Summary"};

  /// A line of text asked for: (title, question) to the answer, nullopt on cancel.
  using TextAsker = std::function<std::optional<QString>(const QString& title, const QString& text)>;
  /// Picks a file to read: (title, filter) to a path, empty on cancel.
  using OpenChooser = std::function<QString(const QString& title, const QString& filter)>;
  /// Picks where to save: (title, proposed name, filter) to a path, empty on cancel.
  using SaveChooser = std::function<QString(const QString& title, const QString& proposed, const QString& filter)>;
  /// Hands a folder to the desktop's file manager; false when it refused.
  using FolderOpener = std::function<bool(const std::filesystem::path& folder)>;
  /// Called with each modal form just before it runs (tests answer it from here).
  using DialogHook = std::function<void(QDialog* dialog)>;

  ClassesPage(QWidget* parent, PageContext& context);
  ~ClassesPage() override;

  void on_show() override;
  void shutdown() override;

  // ---- navigation ----
  void show_levels();
  void open_level(const std::string& level_id);
  /// Raises the gradebook view on the class (from a card or another page).
  void open_class(const std::string& class_id);
  /// The same from another page: its "Classes" button then leads to the
  /// class's own grade level.
  void open_class_from_elsewhere(const std::string& class_id);
  void show_class_list();
  void switch_gradebook_view(const std::string& key);
  /// The class-settings overlay's place: a card over the gradebook view.
  void open_class_settings();
  void close_class_settings();

  // ---- the class-settings overlay ----
  void save_class_settings();
  void copy_setup();
  void import_roster();
  void duplicate_current_class();
  void delete_current_class();

  // ---- category breakdown and student summary ----
  void pick_summary_student(const QString& student);
  void export_student_summary();
  void export_class_summaries();
  /// Stops a whole-class export that is being written.
  void cancel_export();

  // ---- grade levels and classes ----
  void new_level();
  void rename_level(const std::string& level_id);
  void delete_level(const std::string& level_id);
  void new_class();
  void rename_class(const std::string& class_id);
  void delete_class(const std::string& class_id);
  void upload_workbook();

  // ---- the assignments grid ----
  /// What the score cell of (row, shown column) committed.
  void commit_score(int row, int shown, const QString& text);
  void remove_student(int row);
  void open_entry(const std::string& entry_id);
  void open_work_folder(int row);
  /// The assignment form: a new column (nullopt) or the shown column's.
  void open_assignment_form(std::optional<int> shown);
  void open_curve(int shown);
  void export_corrections(int shown);

  void set_text_asker(TextAsker asker) { ask_text_ = std::move(asker); }
  void set_open_chooser(OpenChooser chooser) { choose_open_ = std::move(chooser); }
  void set_save_chooser(SaveChooser chooser) { choose_save_ = std::move(chooser); }
  void set_folder_opener(FolderOpener opener) { open_folder_ = std::move(opener); }
  void set_dialog_hook(DialogHook hook) { dialog_hook_ = std::move(hook); }

  // ---- what tests and the screenshot tool look at ----
  /// 0 grade levels, 1 class list, 2 gradebook.
  int current_view() const;
  const std::string& current_level_id() const { return level_id_; }
  const std::string& current_class_id() const { return class_id_; }
  const std::string& current_gradebook_view() const { return gradebook_view_; }
  GradebookModel* model() const { return model_; }
  QTableView* table() const { return table_; }
  QTableWidget* breakdown_table() const { return breakdown_; }
  ClassSettingsOverlay* settings_overlay() const { return settings_overlay_; }
  const std::string& summary_student() const { return summary_student_; }
  /// True while an index refresh, an import, an export, a bulk change or a
  /// typed score waiting to be saved is under way.
  bool busy() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void build();
  QWidget* build_levels_view();
  QWidget* build_classes_view();
  QWidget* build_gradebook_view();
  QWidget* header_row(QWidget* parent, const std::vector<QWidget*>& left, QLabel* title,
                      const std::vector<QWidget*>& right);
  QPushButton* quick_launch(QWidget* parent, const char* name);
  void rebuild_level_cards();
  void rebuild_class_cards();
  void fill_cards(QVBoxLayout* column, const std::vector<gradebook::RecordCard>& cards, const char* kind,
                  const QString& empty_text);
  QFrame* record_card(QWidget* parent, const QString& name, const QString& count, const char* kind,
                      const std::string& id, std::function<void()> open, std::function<void()> edit,
                      std::function<void()> remove);

  void load_detail();
  void draw_gradebook();
  void draw_assignments();
  QWidget* build_categories_view();
  QWidget* build_summary_view();
  void draw_categories();
  void draw_summary();
  void end_export();
  void place_class_settings();
  void style_view_buttons();
  /// Column widths for the table's width now.
  void fit_columns();
  /// Brings the index up to date in the background, then redraws the grid.
  void refresh_and_draw();
  /// Runs a change of many files on the job runner, then reloads the grid.
  void run_change(std::function<std::string()> change, std::function<void(const std::string&)> done);
  std::optional<ClassRecord> load_current_class();
  void delete_column_asking(const AssignmentDef& column);
  void save_score(const ClassRecord& record, const AssignmentDef& column, const std::string& student,
                  const std::optional<std::string>& entry_id, const QString& text);
  GradeScale grade_scale() const;

  QString ask(const QString& title, const QString& text, bool* answered);
  bool confirm(const QString& title, const QString& text);

  PagePrompts prompts_;
  TextAsker ask_text_;
  OpenChooser choose_open_;
  SaveChooser choose_save_;
  FolderOpener open_folder_;
  DialogHook dialog_hook_;
  WaitBox wait_;
  JobPoller* poller_ = nullptr;
  HistoryIndex& index_;
  bool refreshing_ = false;
  bool refresh_again_ = false;

  std::uint64_t level_serial_ = 0;
  std::uint64_t class_serial_ = 0;
  std::map<std::string, std::pair<std::string, std::size_t>> level_counts_;  // id -> (name, classes) as listed
  std::string level_id_;
  std::string class_id_;
  // Typed scores waiting for their editor to close before they are saved.
  int pending_score_saves_ = 0;
  std::string gradebook_view_ = "assignments";
  std::optional<ClassRecord> class_;
  std::shared_ptr<const HistorySnapshot> drawn_snapshot_;

  QStackedWidget* views_ = nullptr;
  QVBoxLayout* level_cards_ = nullptr;
  QVBoxLayout* class_cards_ = nullptr;
  QLabel* class_list_title_ = nullptr;
  QLabel* gradebook_title_ = nullptr;
  std::vector<QPushButton*> view_buttons_;
  QLabel* summary_line_ = nullptr;
  QStackedWidget* sub_views_ = nullptr;
  QStackedWidget* grid_stack_ = nullptr;  // empty-roster line or the table
  QWidget* gradebook_view_widget_ = nullptr;
  ClassSettingsOverlay* settings_overlay_ = nullptr;
  std::uint64_t settings_serial_ = 0;
  std::string summary_student_;
  QStackedWidget* categories_stack_ = nullptr;  // a message or the table
  QLabel* categories_message_ = nullptr;
  QTableWidget* breakdown_ = nullptr;
  QStackedWidget* summary_stack_ = nullptr;  // the no-students line or the summary
  QComboBox* summary_picker_ = nullptr;
  QPushButton* export_student_ = nullptr;
  QPushButton* export_class_ = nullptr;
  QPushButton* export_cancel_ = nullptr;
  std::function<void()> cancel_export_;
  QScrollArea* summary_scroll_ = nullptr;
  QVBoxLayout* summary_column_ = nullptr;
  GradebookModel* model_ = nullptr;
  QTableView* table_ = nullptr;
  GradeHeaderStrip* header_strip_ = nullptr;
};

}  // namespace penrova::ui
