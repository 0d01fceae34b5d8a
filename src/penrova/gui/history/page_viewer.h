// The full-size page viewer the History page opens from a thumbnail: its own
// window over the main one, a bar with zoom, fit and page stepping, and the
// page in a scrollable area.
#pragma once

#include <QDialog>
#include <QImage>
#include <cstddef>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;

namespace penrova::ui {

class ThemeManager;

/// The page at its zoom: a widget of the drawn size that paints only the
/// part of the image in view, so a page zoomed six times over never exists
/// as one huge picture. Without an image it shows a message instead.
class PageCanvas : public QWidget {
  Q_OBJECT

 public:
  explicit PageCanvas(QWidget* parent);
  void show_image(const QImage* image, QSize drawn);
  void show_message(const QString& text);
  const QString& message() const { return message_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const QImage* image_ = nullptr;  // the viewer's source image
  QString message_;
};

class PageViewer : public QDialog {
  Q_OBJECT

 public:
  /// Browses `pages` from `index` (clamped into the list); `student` names the caption.
  PageViewer(QWidget* window, ThemeManager& theme, std::vector<std::string> pages, long long index,
             std::string student);

  /// Shows the viewer maximised, loads the current page and fits it once the
  /// window has its real size.
  void open();

  void zoom_by(double factor);
  void fit();
  void step(int by);

  double zoom() const { return zoom_; }
  std::size_t index() const { return index_; }
  std::size_t page_count() const { return pages_.size(); }
  /// Whether the current page could be decoded.
  bool has_image() const { return !source_.isNull(); }
  QLabel* caption() const { return caption_; }
  PageCanvas* canvas() const { return canvas_; }
  QScrollArea* scroll_area() const { return scroll_; }

 signals:
  /// Escape, the close button or the window manager asked to close.
  void close_requested();

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void build();
  void load_current();
  void draw();

  ThemeManager& theme_;
  std::vector<std::string> pages_;
  std::size_t index_ = 0;
  std::string student_;
  double zoom_ = 1.0;
  bool fitted_ = false;  // the zoom is the fit of the current page
  QImage source_;
  QLabel* caption_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  PageCanvas* canvas_ = nullptr;
};

}  // namespace penrova::ui
