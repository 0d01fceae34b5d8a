/*
 * Names the history page for lookup and fills it with a single title, using the page context's
 * theme.
 */
#include "penrova/pages/history_page.h"

#include "penrova/ui/page_title.h"
#include "penrova/ui/theme.h"

namespace penrova::ui {

HistoryPage::HistoryPage(QWidget* parent, PageContext& context) : Page(parent, context) {
  setObjectName(QStringLiteral("history_page"));
  build_title_only_page(this, context.theme, QStringLiteral("History"));
}

}  // namespace penrova::ui
