// Gradebook: grade levels, classes and their gradebooks.
// Only its title for now: the page's own work lands with its feature.
#pragma once

#include "penrova/gui/design/page.h"

namespace penrova::ui {

class ClassesPage : public Page {
  Q_OBJECT

 public:
  ClassesPage(QWidget* parent, PageContext& context);
};

}  // namespace penrova::ui
