// The class-settings overlay: one form for a class's name, grade level,
// teacher and term, grading metric and threshold, weight categories and
// roster. It only holds what is typed; the page stores it on Save and
// answers the other buttons.
#pragma once

#include <QFrame>
#include <QString>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "penrova/gradebook/class_settings.h"
#include "penrova/storage/class_record.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace penrova::ui {

class ThemeManager;

class ClassSettingsOverlay : public QFrame {
  Q_OBJECT

 public:
  ClassSettingsOverlay(ThemeManager& theme, QWidget* parent);

  /// Refills every field from the stored class.
  void load(const ClassRecord& record, const std::vector<RecordSummary>& levels);

  /// What the form holds, as typed (the grade level as its id).
  ClassSettingsInput input() const;
  std::vector<std::pair<std::string, std::string>> category_rows() const;

  void set_setup(const gradebook::CopiedSetup& setup);
  void set_roster(const std::vector<std::string>& names);
  QString roster_text() const;

  QPushButton* import_button() const { return import_; }

 signals:
  void close_requested();
  void save_requested();
  void copy_requested();
  void import_requested();
  void duplicate_requested();
  void delete_requested();

 private:
  void add_category_row(const QString& name, const QString& percent);
  void clear_category_rows();

  ThemeManager& theme_;
  gradebook::GradeLevelMenu levels_;
  QLineEdit* name_ = nullptr;
  QComboBox* level_ = nullptr;
  QLineEdit* teacher_ = nullptr;
  QLineEdit* term_ = nullptr;
  QComboBox* metric_ = nullptr;
  QLineEdit* threshold_ = nullptr;
  QVBoxLayout* category_column_ = nullptr;
  std::vector<std::pair<QLineEdit*, QLineEdit*>> category_entries_;
  QPlainTextEdit* roster_ = nullptr;
  QPushButton* import_ = nullptr;
};

}  // namespace penrova::ui
