/*
 * Names the settings page for lookup and fills it with a single title, themed through the page
 * context.
 */
#include "penrova/pages/settings_page.h"

#include "penrova/ui/page_title.h"
#include "penrova/ui/theme.h"

namespace penrova::ui {

SettingsPage::SettingsPage(QWidget* parent, PageContext& context) : Page(parent, context) {
  setObjectName(QStringLiteral("settings_page"));
  build_title_only_page(this, context.theme, QStringLiteral("Settings"));
}

}  // namespace penrova::ui
