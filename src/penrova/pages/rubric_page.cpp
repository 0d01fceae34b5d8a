/*
 * Names the rubric page for lookup and fills it with a single title, themed through the page
 * context.
 */
#include "penrova/pages/rubric_page.h"

#include "penrova/ui/page_title.h"
#include "penrova/ui/theme.h"

namespace penrova::ui {

RubricPage::RubricPage(QWidget* parent, PageContext& context) : Page(parent, context) {
  setObjectName(QStringLiteral("rubric_page"));
  build_title_only_page(this, context.theme, QStringLiteral("Rubrics"));
}

}  // namespace penrova::ui
