// The repeated rows of the rubric editor: one criterion (name, points, page,
// description, remove) and one page's worth.
#pragma once

#include <QFrame>
#include <QWidget>

#include "penrova/rubrics/editor_rules.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace penrova::ui {

class ThemeManager;

class CriterionRow : public QFrame {
  Q_OBJECT

 public:
  CriterionRow(ThemeManager& theme, QWidget* parent, const EditorRow& row);

  /// The row as typed (the page read from the menu's label).
  EditorRow read() const;
  void show_page_menu(bool shown);

  QLineEdit* name_entry() const { return name_; }
  QLineEdit* points_entry() const { return points_; }
  QComboBox* page_menu() const { return page_; }
  QLineEdit* description_entry() const { return description_; }
  QPushButton* remove_button() const { return remove_; }

 signals:
  /// A key released in the points or a page chosen: the page totals change.
  void points_changed();
  void remove_requested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLineEdit* name_;
  QLineEdit* points_;
  QComboBox* page_;
  QLineEdit* description_;
  QPushButton* remove_;
};

/// "Page {n} is worth" [entry] "points".
class PageRow : public QWidget {
  Q_OBJECT

 public:
  PageRow(ThemeManager& theme, QWidget* parent, int number, const QString& value);
  QString value() const;
  QLineEdit* entry() const { return entry_; }

 signals:
  void value_changed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLineEdit* entry_;
};

}  // namespace penrova::ui
