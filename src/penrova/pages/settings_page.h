// Settings: AI service, camera, grading, backup and team sync.
// Only its title for now: the page's own work lands with its feature.
#pragma once

#include "penrova/ui/page.h"

namespace penrova::ui {

class SettingsPage : public Page {
  Q_OBJECT

 public:
  SettingsPage(QWidget* parent, PageContext& context);
};

}  // namespace penrova::ui
