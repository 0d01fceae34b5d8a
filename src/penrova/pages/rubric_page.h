// Rubrics: the rubric editor, opened from Capture & Grade.
// Only its title for now: the page's own work lands with its feature.
#pragma once

#include "penrova/ui/page.h"

namespace penrova::ui {

class RubricPage : public Page {
  Q_OBJECT

 public:
  RubricPage(QWidget* parent, PageContext& context);
};

}  // namespace penrova::ui
