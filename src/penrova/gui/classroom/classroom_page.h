// Classroom: behaviour points, attendance and family messages.
// Only its title for now: the page's own work lands with its feature.
#pragma once

#include "penrova/gui/design/page.h"

namespace penrova::ui {

class ClassroomPage : public Page {
  Q_OBJECT

 public:
  ClassroomPage(QWidget* parent, PageContext& context);
};

}  // namespace penrova::ui
