#include "penrova/pages/history_page.h"

#include "penrova/ui/app_window.h"
#include "penrova/ui/page_title.h"
#include "penrova/ui/theme.h"

namespace penrova::ui {

HistoryPage::HistoryPage(QWidget* parent, PenrovaApp* app) : Page(parent, app) {
  setObjectName(QStringLiteral("history_page"));
  build_title_only_page(this, app->theme(), QStringLiteral("History"));
}

}  // namespace penrova::ui
