// Capture & Grade: the viewfinder, the grading form and the queue list.
#pragma once

#include "penrova/ui/page.h"

namespace penrova::ui {

class CameraPage : public Page {
  Q_OBJECT

 public:
  CameraPage(QWidget* parent, PenrovaApp* app);
  ~CameraPage() override;

  void on_show() override;

  /// Stops the preview timer and releases the camera (window close).
  void shutdown();
};

}  // namespace penrova::ui
