// The grid's column headers as real widgets over the table's columns: the
// assignment headers carry their edit, curve and export buttons, which a
// painted header could not offer to the keyboard or a screen reader.
#pragma once

#include <QWidget>
#include <functional>
#include <vector>

#include "penrova/storage/class_record.h"

class QTableView;

namespace penrova::ui {

class ThemeManager;

class GradeHeaderStrip : public QWidget {
  Q_OBJECT

 public:
  struct Actions {
    std::function<void(int shown)> edit;
    std::function<void(int shown)> curve;
    std::function<void(int shown)> print;
  };

  GradeHeaderStrip(ThemeManager& theme, QTableView* table, Actions actions, QWidget* parent);

  /// Rebuilds the headers for these shown columns.
  void set_columns(const std::vector<AssignmentDef>& shown);
  /// Places each header over its column.
  void place();

 private:
  QWidget* assignment_header(const AssignmentDef& column, int shown);
  QWidget* plain_header(const QString& text, bool centred);

  ThemeManager& theme_;
  QTableView* table_;
  Actions actions_;
  std::vector<QWidget*> headers_;
};

}  // namespace penrova::ui
