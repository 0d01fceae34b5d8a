/*
 * Sets the page's object name and leaves the layout to the shared title-only builder, styled by
 * the context's theme.
 */
#include "penrova/pages/answer_key_page.h"

#include "penrova/ui/page_title.h"
#include "penrova/ui/theme.h"

namespace penrova::ui {

AnswerKeyPage::AnswerKeyPage(QWidget* parent, PageContext& context) : Page(parent, context) {
  setObjectName(QStringLiteral("answer_key_page"));
  build_title_only_page(this, context.theme, QStringLiteral("Answer Keys"));
}

}  // namespace penrova::ui
