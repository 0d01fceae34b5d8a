// Home: greeting, clock, quick actions and statistics.
// Only its title for now: the page's own work lands with its feature.
#pragma once

#include "penrova/gui/design/page.h"

namespace penrova::ui {

class HomePage : public Page {
  Q_OBJECT

 public:
  HomePage(QWidget* parent, PageContext& context);
};

}  // namespace penrova::ui
