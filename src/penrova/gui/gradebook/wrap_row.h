// A row of widgets that stacks them one under another when the row is too
// narrow for all of them side by side (a large interface scale on a small
// window), so no control is clipped or drawn over its neighbour.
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
    // The row may be narrower than its widgets side by side: it stacks them then.
    grid_->setSizeConstraint(QLayout::SetNoConstraint);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  }

  QSize minimumSizeHint() const override {
    int widest = 0;
    for (const Item& item : items_)
      widest = std::max({widest, item.widget->minimumSizeHint().width(), item.widget->minimumWidth()});
    return {widest, grid_->minimumSize().height()};
  }
  QSize sizeHint() const override { return {row_width(), grid_->sizeHint().height()}; }

  /// Appends `w`; `stretch` widgets share the spare width of a single row.
  void add(QWidget* w, int stretch = 0) {
    items_.push_back({w, stretch});
    place(true);
  }
  void set_spacing(int px) {
    grid_->setHorizontalSpacing(px);
    grid_->setVerticalSpacing(px);
    place(wide_);
  }
  /// The width the widgets need side by side.
  int row_width() const {
    int total = 0;
    for (const Item& item : items_) total += item.widget->sizeHint().width();
    return total + grid_->horizontalSpacing() * static_cast<int>(items_.empty() ? 0 : items_.size() - 1);
  }
  bool stacked() const { return !wide_; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    const bool wide = event->size().width() >= row_width();
    if (wide != wide_) place(wide);
  }

 private:
  struct Item {
    QWidget* widget;
    int stretch;
  };

  void place(bool wide) {
    wide_ = wide;
    for (const Item& item : items_) grid_->removeWidget(item.widget);
    for (int c = 0; c <= static_cast<int>(items_.size()); ++c) grid_->setColumnStretch(c, 0);
    bool any_stretch = false;
    for (std::size_t i = 0; i < items_.size(); ++i) {
      const int at = static_cast<int>(i);
      if (wide) {
        grid_->addWidget(items_[i].widget, 0, at);
        grid_->setColumnStretch(at, items_[i].stretch);
        any_stretch = any_stretch || items_[i].stretch > 0;
      } else {
        grid_->addWidget(items_[i].widget, at, 0, items_[i].stretch > 0 ? Qt::Alignment() : Qt::AlignLeft);
      }
    }
    // Without a stretching widget the row keeps its widgets to the left.
    if (wide && !any_stretch) grid_->setColumnStretch(static_cast<int>(items_.size()), 1);
    if (!wide) grid_->setColumnStretch(0, 1);
    updateGeometry();
  }

  QGridLayout* grid_;
  std::vector<Item> items_;
  bool wide_ = true;
};

}  // namespace penrova::ui
