/*
 * Names the classroom page for lookup and fills it with a single title, using the theme the
 * application holds.
 */
#include "penrova/pages/classroom_page.h"

#include "penrova/ui/app_window.h"
#include "penrova/ui/page_title.h"
#include "penrova/ui/theme.h"

namespace penrova::ui {

ClassroomPage::ClassroomPage(QWidget* parent, PenrovaApp* app) : Page(parent, app) {
  setObjectName(QStringLiteral("classroom_page"));
  build_title_only_page(this, app->theme(), QStringLiteral("Classroom"));
}

}  // namespace penrova::ui
