// Upload & Grade: the file queue on the left — one document per class, graded
// one after another without anyone watching — and the grading form with the
// live grading queue on the right.
#pragma once

#include <QString>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "penrova/gui/design/page.h"
#include "penrova/queue/queue_manager.h"
#include "penrova/storage/file_job.h"

class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace penrova {
class FileQueueRun;
}  // namespace penrova

namespace penrova::ui {

class FileJobDialog;
class GradePanel;
class GradingForm;
class QueueList;
class PageUploads;

class UploadPage : public Page {
  Q_OBJECT

 public:
  /// The boxes and dialogs the page opens, replaceable so tests can answer them.
  struct Dialogs {
    std::function<QStringList(const QString& title, const QString& filter)> open_files;
    std::function<QString(const QString& title)> choose_folder;
    /// An input box; nothing for a cancel.
    std::function<std::optional<QString>(const QString& title, const QString& text)> ask_text;
    /// Runs a job dialog; QDialog::Accepted or Rejected.
    std::function<int(FileJobDialog& dialog)> run_job_dialog;
    std::function<void(const QString& folder)> open_folder;
  };

  UploadPage(QWidget* parent, PageContext& context);
  ~UploadPage() override;

  void on_show() override;
  void shutdown() override;

  Dialogs& dialogs() { return dialogs_; }

  // ---- actions (also reached by the buttons) ----
  void add_files();
  void edit_job(const std::string& id);
  void remove_job(const std::string& id);
  void clear_list();
  void start_grading();
  void stop();
  void change_folder();
  void set_papers_at_a_time(int n);
  /// "Export to Excel": the finished papers of the grading queue.
  void export_queue();
  /// Redraws the job list, its summary and the run buttons.
  void redraw_jobs();
  /// Reads the list from file_queue.json again (as at start-up); nothing while a file runs.
  void reload_jobs();

  /// The folder spreadsheets go into: the configured one when usable, else
  /// the application's exports folder.
  std::filesystem::path export_folder() const;
  const std::vector<FileJob>& jobs() const;
  bool running() const;

  QLabel* caption() const { return caption_; }
  QLabel* job_summary() const { return job_summary_; }
  QLabel* folder_label() const { return folder_label_; }
  QLabel* speed_hint() const { return speed_hint_; }
  QComboBox* speed_menu() const { return speed_menu_; }
  QPushButton* start_button() const { return start_button_; }
  QPushButton* stop_button() const { return stop_button_; }
  QueueList* queue_list() const { return queue_list_; }
  PageUploads* uploads() const { return uploads_; }
  /// The job rows drawn by the last redraw (object name "job_row").
  QList<QWidget*> job_rows() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void build();
  QWidget* build_left_panel();
  QWidget* build_right_panel();
  void build_action_row(QWidget* card, QVBoxLayout* column);
  void build_folder_rows(QWidget* card, QVBoxLayout* column);
  QWidget* build_job_row(const FileJob& job, bool is_running);
  void show_export_folder();
  void refresh_speed();
  bool check_api_key();
  /// Opens the job dialog; the settings chosen, or nothing on Cancel.
  std::optional<FileJobSettings> ask_job_settings(const std::vector<std::string>& file_names,
                                                  const std::optional<FileJobSettings>& editing);
  std::optional<std::string> ask_new_category();
  void save_config_or_warn();
  void set_caption(const QString& text);
  void redraw_queue();
  /// The file queue, owned by the upload service.
  FileQueueRun& run() const;

  PagePrompts prompts_;
  Dialogs dialogs_;
  PageUploads* uploads_ = nullptr;

  // left panel
  QLabel* job_summary_ = nullptr;
  QPushButton* add_button_ = nullptr;
  QPushButton* start_button_ = nullptr;
  QPushButton* stop_button_ = nullptr;
  QPushButton* clear_button_ = nullptr;
  QWidget* job_body_ = nullptr;
  QVBoxLayout* job_layout_ = nullptr;
  QLabel* folder_label_ = nullptr;
  QComboBox* speed_menu_ = nullptr;
  QLabel* speed_hint_ = nullptr;
  QLabel* caption_ = nullptr;

  // right panel
  QGridLayout* grid_ = nullptr;
  GradePanel* grade_panel_ = nullptr;
  GradingForm* form_ = nullptr;
  QueueList* queue_list_ = nullptr;
};

}  // namespace penrova::ui
