// An editor's rows (criteria, questions) in screen order, inside the frame's
// rows box. Each row asks to go through its remove_requested signal.
#pragma once

#include <QObject>
#include <QVBoxLayout>
#include <functional>
#include <vector>

namespace penrova::ui {

template <class Row>
class EditorRows {
 public:
  const std::vector<Row*>& all() const { return rows_; }
  bool empty() const { return rows_.empty(); }
  std::size_t size() const { return rows_.size(); }

  /// Appends `row` to `layout`; `removed`, when given, runs once the row has gone.
  void append(Row* row, QVBoxLayout* layout, QObject* context, std::function<void()> removed = {}) {
    QObject::connect(row, &Row::remove_requested, context, [this, row, removed = std::move(removed)] {
      std::erase(rows_, row);
      row->hide();
      row->deleteLater();  // its own button is still inside this signal
      if (removed) removed();
    });
    rows_.push_back(row);
    layout->addWidget(row);
  }

  void clear() {
    for (Row* row : rows_) delete row;
    rows_.clear();
  }

 private:
  std::vector<Row*> rows_;
};

}  // namespace penrova::ui
