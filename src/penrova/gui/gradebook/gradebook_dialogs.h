// The gradebook's two modal forms: the assignment form (add, edit or delete a
// column) and the curve (points added to everyone's score on one column).
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "penrova/storage/class_record.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace penrova::ui {

class ThemeManager;

/// Shows a warning box: (title, text).
using WarningBox = std::function<void(const QString&, const QString&)>;

class AssignmentDialog : public QDialog {
  Q_OBJECT

 public:
  enum class Choice { cancel, save, remove };

  /// `column` is the edited column, nullopt for a new one.
  AssignmentDialog(ThemeManager& theme, QWidget* parent, const std::vector<CategoryWeight>& categories,
                   const std::optional<AssignmentDef>& column, WarningBox warn);

  Choice choice() const { return choice_; }
  /// What the form holds, as typed (the id of the edited explicit column).
  AssignmentInput input() const;

 private:
  void save();

  WarningBox warn_;
  std::optional<std::string> id_;
  Choice choice_ = Choice::cancel;
  QLineEdit* name_ = nullptr;
  QComboBox* category_ = nullptr;
  QLineEdit* max_points_ = nullptr;
  QLineEdit* multiplier_ = nullptr;
  QLineEdit* date_ = nullptr;
};

class CurveDialog : public QDialog {
  Q_OBJECT

 public:
  CurveDialog(ThemeManager& theme, QWidget* parent, const QString& assignment, WarningBox warn);

  /// The amount to add, once Apply was pressed with a number.
  std::optional<double> amount() const { return amount_; }
  bool cap() const;

 private:
  void apply();

  WarningBox warn_;
  std::optional<double> amount_;
  QLineEdit* entry_ = nullptr;
  QCheckBox* cap_ = nullptr;
};

}  // namespace penrova::ui
