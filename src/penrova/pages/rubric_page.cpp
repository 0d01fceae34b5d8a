#include "penrova/pages/rubric_page.h"

#include "penrova/ui/app_window.h"
#include "penrova/ui/page_title.h"
#include "penrova/ui/theme.h"

namespace penrova::ui {

RubricPage::RubricPage(QWidget* parent, PenrovaApp* app) : Page(parent, app) {
  setObjectName(QStringLiteral("rubric_page"));
  build_title_only_page(this, app->theme(), QStringLiteral("Rubrics"));
}

}  // namespace penrova::ui
