#include "penrova/pages/settings_page.h"

#include "penrova/ui/app_window.h"
#include "penrova/ui/page_title.h"
#include "penrova/ui/theme.h"

namespace penrova::ui {

SettingsPage::SettingsPage(QWidget* parent, PenrovaApp* app) : Page(parent, app) {
  setObjectName(QStringLiteral("settings_page"));
  build_title_only_page(this, app->theme(), QStringLiteral("Settings"));
}

}  // namespace penrova::ui
