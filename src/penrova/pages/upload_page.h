// Upload & Grade: documents split into papers and the file queue.
// Only its title for now: the page's own work lands with its feature.
#pragma once

#include "penrova/ui/page.h"

namespace penrova::ui {

class UploadPage : public Page {
  Q_OBJECT

 public:
  UploadPage(QWidget* parent, PageContext& context);
};

}  // namespace penrova::ui
