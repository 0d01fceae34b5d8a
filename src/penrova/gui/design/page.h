// Base of every page of the main window: built once from its context, raised
// by the window's navigation, and shut down by the window's close.
#pragma once

#include <QWidget>

#include "penrova/gui/design/page_context.h"

namespace penrova::ui {

class Page : public QWidget {
  Q_OBJECT

 public:
  Page(QWidget* parent, PageContext& context) : QWidget(parent), context_(context) {}

  /// Called every time the page is shown; reloads what it shows from the stores.
  virtual void on_show() {}

  /// Called by the window's close sequence: stop timers, let go of devices,
  /// cancel background work. Idempotent; the page may be destroyed after it.
  virtual void shutdown() {}

  /// Asked before the window shows another page; false keeps this one shown
  /// (the teacher chose to stay, e.g. to keep unsaved changes).
  virtual bool may_leave() { return true; }

  PageContext& context() const { return context_; }
  ThemeManager& theme() const { return context_.theme; }
  AppServices& services() const { return context_.services; }

 private:
  PageContext& context_;
};

}  // namespace penrova::ui
