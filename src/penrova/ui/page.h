// Base of every page of the main window: built once, raised by show_page.
#pragma once

#include <QWidget>

namespace penrova::ui {

class PenrovaApp;

class Page : public QWidget {
  Q_OBJECT

 public:
  Page(QWidget* parent, PenrovaApp* app) : QWidget(parent), app_(app) {}

  /// Called every time the page is shown; reloads what it shows from the stores.
  virtual void on_show() {}

  PenrovaApp* app() const { return app_; }

 private:
  PenrovaApp* app_;
};

}  // namespace penrova::ui
