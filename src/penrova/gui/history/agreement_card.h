// The History page's Agreement card: over the papers the teacher scored
// themselves, how far apart the two scores are and how often the grades
// match, for one class and assignment or all, with the papers that differ
// most (each opens its entry). The figures come from history/agreement.h.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "penrova/storage/grade_scale.h"
#include "penrova/storage/history_index.h"

class QComboBox;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace penrova::ui {

class ThemeManager;

class AgreementCard : public QWidget {
  Q_OBJECT

 public:
  AgreementCard(ThemeManager& theme, QWidget* parent, std::function<void(const std::string& entry_id)> open_entry);

  /// Shows the figures over `snapshot`, keeping the chosen class and
  /// assignment while they still exist.
  void show_snapshot(std::shared_ptr<const HistorySnapshot> snapshot, const GradeScale& scale);

  /// Folded, the card shows only how many papers count, so the list above
  /// keeps its room; open, the filters and every figure.
  void set_open(bool open);
  bool is_open() const { return open_; }

  QComboBox* class_menu() const { return class_menu_; }
  QComboBox* assignment_menu() const { return assignment_menu_; }

 private:
  void fill_assignments();
  void redraw();

  ThemeManager& theme_;
  std::function<void(const std::string&)> open_entry_;
  std::shared_ptr<const HistorySnapshot> snapshot_;
  GradeScale scale_;
  bool open_ = false;
  QPushButton* toggle_ = nullptr;
  QWidget* menus_ = nullptr;
  QComboBox* class_menu_ = nullptr;
  QComboBox* assignment_menu_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* figures_ = nullptr;  // rebuilt on every change
  QVBoxLayout* column_ = nullptr;
};

}  // namespace penrova::ui
