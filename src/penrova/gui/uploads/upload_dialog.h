// "Upload & grade": which class the chosen files are from, how each file
// divides into students, and what to do once they are graded. The dialog
// only gathers the choice; the page starts the upload when it is accepted.
#pragma once

#include <QDialog>
#include <QString>
#include <filesystem>
#include <vector>

#include "penrova/capture/menu_labels.h"
#include "penrova/uploads/upload_dialog_choice.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

namespace penrova::ui {

class ThemeManager;

class UploadDialog : public QDialog {
  Q_OBJECT

 public:
  static constexpr int WIDTH = 560;
  static constexpr int HEIGHT = 520;

  /// `classes`: the page's class menu (refreshed); `current_class_label` its
  /// choice, preset here when it is one of them. Splitting by name is preset
  /// when `split_preset`.
  UploadDialog(QWidget* parent, std::vector<std::filesystem::path> paths, const QString& target_name,
               MenuLookup classes, const QString& current_class_label, bool split_preset);

  UploadDialogChoice choice() const;
  /// The upload "Grade these" starts.
  UploadRequest request() const { return dialog_request(paths_, choice()); }

  QComboBox* class_menu() const { return class_menu_; }
  QRadioButton* split_choice() const { return split_; }
  QRadioButton* fixed_choice() const { return fixed_; }
  QRadioButton* one_choice() const { return one_; }
  QLineEdit* pages_entry() const { return pages_entry_; }
  QCheckBox* corrections_box() const { return corrections_; }
  QCheckBox* spreadsheet_box() const { return spreadsheet_; }
  QPushButton* grade_button() const { return grade_; }
  QPushButton* cancel_button() const { return cancel_; }

 private:
  void build(const QString& target_name, const QString& current_class_label, bool split_preset);
  void add_file_list(QVBoxLayout* column);
  void add_class_choice(QVBoxLayout* column, const QString& current_class_label);
  void add_division_choice(QVBoxLayout* column, bool split_preset);
  void add_after_grading(QVBoxLayout* column);
  void add_buttons(QVBoxLayout* column);

  ThemeManager& theme_;
  std::vector<std::filesystem::path> paths_;
  MenuLookup classes_;
  QWidget* panel_ = nullptr;
  QComboBox* class_menu_ = nullptr;
  QRadioButton* split_ = nullptr;
  QRadioButton* fixed_ = nullptr;
  QRadioButton* one_ = nullptr;
  QLineEdit* pages_entry_ = nullptr;
  QCheckBox* corrections_ = nullptr;
  QCheckBox* spreadsheet_ = nullptr;
  QPushButton* grade_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace penrova::ui
