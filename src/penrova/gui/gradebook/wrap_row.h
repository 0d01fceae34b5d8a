// A row of widgets that flows onto further lines when it is too narrow for
// all of them side by side (a large interface scale on a small window), so
// no control is clipped or drawn over its neighbour.
#pragma once

#include <QGridLayout>
#include <QResizeEvent>
#include <QWidget>
#include <algorithm>
#include <vector>

namespace penrova::ui {

class WrapRow : public QWidget {
 public:
  explicit WrapRow(QWidget* parent) : QWidget(parent), grid_(new QGridLayout(this)) {
    grid_->setContentsMargins(0, 0, 0, 0);
    // The row may be narrower than its widgets side by side: it flows them then.
    grid_->setSizeConstraint(QLayout::SetNoConstraint);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  }

  /// Appends `w`; `stretch` widgets share the spare width of their line.
  void add(QWidget* w, int stretch = 0) {
    items_.push_back({w, stretch});
    place(lines_for(width() > 0 ? width() : row_width()));
  }
  void set_spacing(int px) {
    grid_->setHorizontalSpacing(px);
    grid_->setVerticalSpacing(px);
    place(lines_for(width() > 0 ? width() : row_width()));
  }
  /// The width the widgets need side by side.
  int row_width() const {
    int total = 0;
    for (const Item& item : items_) total += hint(item);
    return total + grid_->horizontalSpacing() * static_cast<int>(items_.empty() ? 0 : items_.size() - 1);
  }
  /// How many lines the widgets take now.
  int line_count() const { return lines_.empty() ? 0 : lines_.back() + 1; }

  QSize minimumSizeHint() const override {
    int widest = 0;
    for (const Item& item : items_) widest = std::max(widest, hint(item));
    return {widest, grid_->minimumSize().height()};
  }
  QSize sizeHint() const override { return {row_width(), grid_->sizeHint().height()}; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    std::vector<int> lines = lines_for(event->size().width());
    if (lines != lines_) place(std::move(lines));
  }

 private:
  struct Item {
    QWidget* widget;
    int stretch;
  };

  static int hint(const Item& item) {
    return std::max({item.widget->sizeHint().width(), item.widget->minimumWidth(), 0});
  }

  /// The line of each widget when `width` is filled greedily.
  std::vector<int> lines_for(int width) const {
    std::vector<int> lines;
    int line = 0, used = 0;
    for (const Item& item : items_) {
      const int w = hint(item);
      if (used > 0 && used + grid_->horizontalSpacing() + w > width) {
        ++line;
        used = 0;
      }
      used += (used > 0 ? grid_->horizontalSpacing() : 0) + w;
      lines.push_back(line);
    }
    return lines;
  }

  void place(std::vector<int> lines) {
    lines_ = std::move(lines);
    for (const Item& item : items_) grid_->removeWidget(item.widget);
    for (int c = 0; c <= static_cast<int>(items_.size()); ++c) grid_->setColumnStretch(c, 0);
    // Every line is a row of the grid; a line's own spare width goes to an
    // end column, or to its stretching widget spanning it.
    const int end = static_cast<int>(items_.size());
    int column = 0, line = -1;
    bool any_stretch = false;
    for (std::size_t i = 0; i < items_.size(); ++i) {
      if (lines_[i] != line) {
        line = lines_[i];
        column = 0;
      }
      const bool last_of_line = i + 1 == items_.size() || lines_[i + 1] != line;
      const int span = items_[i].stretch > 0 && last_of_line ? end - column : 1;
      grid_->addWidget(items_[i].widget, line, column, 1, span,
                       items_[i].stretch > 0 ? Qt::Alignment() : Qt::AlignLeft);
      if (items_[i].stretch > 0 && line == 0) grid_->setColumnStretch(column, items_[i].stretch);
      any_stretch = any_stretch || items_[i].stretch > 0;
      ++column;
    }
    if (!any_stretch) grid_->setColumnStretch(end, 1);
    updateGeometry();
  }

  QGridLayout* grid_;
  std::vector<Item> items_;
  std::vector<int> lines_;
};

}  // namespace penrova::ui
