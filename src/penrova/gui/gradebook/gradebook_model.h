// The assignments grid as a model/view table: one row per roster student,
// the columns Student, Overall, the shown assignments and Work. Cells are
// painted when drawn; a score cell's editor is made only while it is edited.
#pragma once

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "penrova/gradebook/gradebook.h"

namespace penrova::ui {

class ThemeManager;

class GradebookModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  /// A score cell's text changed from what it last committed: (row, shown column, text).
  using CommitHandler = std::function<void(int row, int column, const QString& text)>;

  explicit GradebookModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

  /// Replaces what the grid shows; `overall_texts` one per row.
  void set_grid(gradebook::Grid grid, std::vector<std::size_t> shown, std::vector<QString> overall_texts);
  void set_commit_handler(CommitHandler handler) { on_commit_ = std::move(handler); }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // ---- where things are ----
  int score_column_count() const { return static_cast<int>(shown_.size()); }
  int overall_column() const { return 1; }
  int first_score_column() const { return 2; }
  int work_column() const { return 2 + score_column_count(); }
  bool is_score_column(int column) const { return column >= 2 && column < work_column(); }

  const gradebook::Grid& grid() const { return grid_; }
  const AssignmentDef& shown_column(int i) const { return grid_.assignments[shown_[static_cast<std::size_t>(i)]]; }
  /// The cell of (row, shown column), or nullopt when the student has no entry.
  const std::optional<gradebook::Cell>& cell(int row, int shown) const;
  const std::string& student(int row) const { return grid_.rows[static_cast<std::size_t>(row)].student; }
  /// The text the score cell shows: its awarded points, or empty.
  QString score_text(int row, int shown) const;

 private:
  gradebook::Grid grid_;
  std::vector<std::size_t> shown_;
  std::vector<QString> overall_;
  std::vector<QString> committed_;  // per score cell: the text it last committed
  CommitHandler on_commit_;
};

/// Paints the name cell with its remove glyph, the score cells with their
/// History glyph and the Work cell's folder glyph, and turns clicks on them
/// into the page's actions.
class GradebookDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  struct Actions {
    std::function<void(int row)> remove_student;
    std::function<void(const std::string& entry_id)> open_entry;
    std::function<void(int row)> open_folder;
  };

  GradebookDelegate(ThemeManager& theme, GradebookModel* model, Actions actions, QObject* parent);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

  /// Where the glyph of a cell sits (empty when the cell has none).
  QRect glyph_rect(const QRect& cell, const QModelIndex& index) const;

 private:
  ThemeManager& theme_;
  GradebookModel* model_;
  Actions actions_;
  QModelIndex hovered_name_;
};

}  // namespace penrova::ui
