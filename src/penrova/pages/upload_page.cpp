#include "penrova/pages/upload_page.h"

#include "penrova/ui/app_window.h"
#include "penrova/ui/page_title.h"
#include "penrova/ui/theme.h"

namespace penrova::ui {

UploadPage::UploadPage(QWidget* parent, PenrovaApp* app) : Page(parent, app) {
  setObjectName(QStringLiteral("upload_page"));
  build_title_only_page(this, app->theme(), QStringLiteral("Upload & Grade"));
}

}  // namespace penrova::ui
