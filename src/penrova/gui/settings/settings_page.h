// Settings: the AI service with its connection check, papers graded at the
// same time, the grade scale, the school details and the local backup. The
// page holds widgets and wiring; what a save writes lives in settings/.
#pragma once

#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "penrova/gui/design/page.h"
#include "penrova/gui/design/theme.h"
#include "penrova/settings/settings_form.h"
#include "penrova/settings/sync_card.h"
#include "penrova/sync/dropbox_client.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace penrova::ui {

class Card;
class JobPoller;

class SettingsPage : public Page {
  Q_OBJECT

 public:
  SettingsPage(QWidget* parent, PageContext& context);

  void on_show() override;
  /// With fields changed since the page was shown or saved: "Save changes?"
  /// (Save / Discard / Cancel); Cancel, or a save that fails, stays.
  bool may_leave() override;
  void shutdown() override;

  /// The one save every "Save settings" button runs. A form with a problem
  /// is not saved: the teacher is told why and false comes back.
  bool save(bool silent = false);

  /// The column the cards stand in: a later card is added below the last.
  QVBoxLayout* cards_column() const { return cards_column_; }
  /// Adds a card at the foot of the page; returns it to be filled.
  Card* add_card(const QString& object_name);

  bool backup_running() const { return backup_running_; }
  bool connection_check_running() const { return check_running_; }

  /// The automatic-sync check the page's timer runs once a minute (and once
  /// just after the window first shows).
  void check_auto_sync();
  /// A team sync started from this page is under way.
  bool sync_running() const { return sync_running_; }
  /// How the sign-in address reaches the browser (tests keep it).
  void set_open_address(std::function<void(const QString&)> open) { open_address_ = std::move(open); }

 private:
  // Cards, in page order.
  void build_service_card();
  void build_scale_card();
  void build_school_card();
  void build_backup_card();
  void build_sync_card();

  // AI service card.
  void choose_service(int index);
  void show_provider(const std::string& provider_id);
  settings::ProviderEntries typed_entries() const;
  void test_connection();
  void show_connection_result(const QString& text, const ColorPair& colour);

  // Grade-scale card.
  void set_rows(const std::vector<settings::GradeRowText>& rows);
  void add_row(const settings::GradeRowText& row);
  void remove_row(QWidget* row);
  std::vector<settings::GradeRowText> typed_rows() const;
  void load_preset();

  // Backup card.
  void browse_backup_folder();
  void backup_now();
  void backup_ended(const Json& summary);

  // Team-sync card.
  void load_sync_card();
  void start_sign_in();
  void submit_code();
  void sign_out();
  void refresh_sign_in_status();
  void find_folders();
  void pick_folder(int index);
  void run_sync(bool silent);
  void sync_ended(const settings::SyncAttempt& attempt, bool silent);
  void show_menu_value(const QString& only);
  settings::SyncCardForm typed_sync_form() const;

  settings::SettingsForm typed_form() const;
  settings::SettingsForm shown_form_;  // as on_show filled the fields, or as last saved
  QPushButton* make_save_button(QWidget* parent, bool primary);
  /// A card's heading and its caption below it.
  void add_heading(QVBoxLayout* column, QWidget* card, const QString& heading, const char* caption);
  QLabel* make_caption(QWidget* parent, const QString& text, const ColorPair& colour);
  QLabel* make_label(QWidget* parent, const QString& text);
  QLineEdit* make_entry(QWidget* parent, const QString& name, const QString& accessible, int width,
                        const QString& placeholder);

  QVBoxLayout* cards_column_ = nullptr;
  bool foot_stretch_ = false;
  JobPoller* poller_ = nullptr;
  std::string shown_provider_;

  QComboBox* service_menu_ = nullptr;
  QLabel* key_label_ = nullptr;
  QLineEdit* key_entry_ = nullptr;
  QCheckBox* show_key_ = nullptr;
  QLabel* key_hint_ = nullptr;
  QLabel* base_url_label_ = nullptr;
  QLineEdit* base_url_entry_ = nullptr;
  QLabel* model_label_ = nullptr;
  QLineEdit* model_entry_ = nullptr;
  QLabel* model_hint_ = nullptr;
  QComboBox* concurrency_menu_ = nullptr;
  QPushButton* test_button_ = nullptr;
  QLabel* connection_result_ = nullptr;
  bool check_running_ = false;

  QComboBox* preset_menu_ = nullptr;
  QVBoxLayout* rows_column_ = nullptr;
  struct RowWidgets {
    QWidget* row;
    QLineEdit* label;
    QLineEdit* min_pct;
  };
  std::vector<RowWidgets> rows_;

  QLineEdit* teacher_entry_ = nullptr;
  QLineEdit* school_entry_ = nullptr;
  QPlainTextEdit* address_box_ = nullptr;
  QLineEdit* year_entry_ = nullptr;

  QLineEdit* backup_folder_entry_ = nullptr;
  QCheckBox* auto_backup_box_ = nullptr;
  QPushButton* backup_button_ = nullptr;
  QLabel* backup_progress_ = nullptr;
  QLabel* last_backup_ = nullptr;
  bool backup_running_ = false;

  QLineEdit* dropbox_key_entry_ = nullptr;
  QWidget* code_row_ = nullptr;
  QLineEdit* code_entry_ = nullptr;
  QPushButton* submit_code_button_ = nullptr;
  QLabel* sign_in_status_ = nullptr;
  QPushButton* find_folders_button_ = nullptr;
  QComboBox* folder_menu_ = nullptr;
  QLabel* folder_line_ = nullptr;
  QCheckBox* auto_sync_box_ = nullptr;
  QLineEdit* interval_entry_ = nullptr;
  QPushButton* sync_button_ = nullptr;
  QLabel* sync_status_ = nullptr;
  QLabel* sync_errors_ = nullptr;
  QTimer* auto_sync_timer_ = nullptr;
  JobPoller* sync_poller_ = nullptr;    // the code exchange and the sync (200 ms)
  JobPoller* search_poller_ = nullptr;  // the folder search (300 ms)
  std::function<void(const QString&)> open_address_;
  std::optional<std::string> pending_verifier_;
  std::map<std::string, sync::SharedFolder> found_folders_;
  std::optional<sync::SharedFolder> picked_folder_;
  std::string sync_second_line_;  // what the last sync said, kept across visits
  bool sync_running_ = false;
  bool auto_sync_in_flight_ = false;
  bool signing_in_ = false;
  bool searching_ = false;
};

}  // namespace penrova::ui
