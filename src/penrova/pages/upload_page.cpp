/*
 * Names the upload page for lookup and gives it a single title, themed through the page context it
 * receives.
 */
#include "penrova/pages/upload_page.h"

#include "penrova/ui/page_title.h"
#include "penrova/ui/theme.h"

namespace penrova::ui {

UploadPage::UploadPage(QWidget* parent, PageContext& context) : Page(parent, context) {
  setObjectName(QStringLiteral("upload_page"));
  build_title_only_page(this, context.theme, QStringLiteral("Upload & Grade"));
}

}  // namespace penrova::ui
