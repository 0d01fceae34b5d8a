// The file queue's job dialog: class, target, weight category, how the file
// divides into papers, and the options, for new files or for one queued file.
#pragma once

#include <QDialog>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "penrova/uploads/job_form.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace penrova::ui {

class ThemeManager;

class FileJobDialog : public QDialog {
  Q_OBJECT

 public:
  struct Hooks {
    /// The weight categories offered for a class (its own first).
    std::function<std::vector<std::string>(const std::optional<std::string>& class_id)> categories;
    /// Asks for a new category's name and adds it; the entry to choose, or
    /// nothing for a cancel or an empty answer.
    std::function<std::optional<std::string>()> add_category;
    /// "Nothing to grade against" over the dialog.
    std::function<void()> warn_no_target;
  };

  /// `editing`: the job's settings and file name; none: new `file_names`.
  FileJobDialog(QWidget* owner, ThemeManager& theme, JobDialogMenus menus, Hooks hooks,
                const std::vector<std::string>& file_names, const std::optional<FileJobSettings>& editing);

  /// What the dialog holds now, as settings.
  FileJobSettings settings() const;
  /// "Add to queue" / "Save": accepts unless there is nothing to grade against.
  void confirm();

  QComboBox* class_menu() const { return class_menu_; }
  QComboBox* target_menu() const { return target_menu_; }
  QComboBox* weight_menu() const { return weight_menu_; }
  QLineEdit* pages_entry() const { return pages_entry_; }
  QRadioButton* split_button(FileJobSplit split) const;
  QCheckBox* corrections_option() const { return corrections_; }
  QCheckBox* handwriting_option() const { return handwriting_; }
  QCheckBox* spreadsheet_only_option() const { return spreadsheet_only_; }
  QPushButton* confirm_button() const { return confirm_; }

 private:
  void rebuild_weights(const std::string& keep);
  void on_weight_chosen();

  ThemeManager& theme_;
  JobDialogMenus menus_;
  Hooks hooks_;
  QComboBox* class_menu_ = nullptr;
  QComboBox* target_menu_ = nullptr;
  QComboBox* weight_menu_ = nullptr;
  QLineEdit* pages_entry_ = nullptr;
  QButtonGroup* split_group_ = nullptr;
  QCheckBox* corrections_ = nullptr;
  QCheckBox* handwriting_ = nullptr;
  QCheckBox* spreadsheet_only_ = nullptr;
  QPushButton* confirm_ = nullptr;
};

}  // namespace penrova::ui
