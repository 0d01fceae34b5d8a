// History: the graded papers with their details.
// Only its title for now: the page's own work lands with its feature.
#pragma once

#include "penrova/ui/page.h"

namespace penrova::ui {

class HistoryPage : public Page {
  Q_OBJECT

 public:
  HistoryPage(QWidget* parent, PageContext& context);
};

}  // namespace penrova::ui
