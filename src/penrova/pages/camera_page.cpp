#include "penrova/pages/camera_page.h"

namespace penrova::ui {

CameraPage::CameraPage(QWidget* parent, PenrovaApp* app) : Page(parent, app) {}

CameraPage::~CameraPage() { shutdown(); }

void CameraPage::on_show() {}

void CameraPage::shutdown() {}

}  // namespace penrova::ui
