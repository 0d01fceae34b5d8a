#include "penrova/pages/answer_key_page.h"

#include <QVBoxLayout>

#include "penrova/ui/app_window.h"
#include "penrova/ui/page_title.h"
#include "penrova/ui/theme.h"

namespace penrova::ui {

AnswerKeyPage::AnswerKeyPage(QWidget* parent, PenrovaApp* app) : Page(parent, app) {
  setObjectName(QStringLiteral("answer_key_page"));
  ThemeManager& theme = app->theme();
  auto* column = new QVBoxLayout(this);
  column->addWidget(make_page_title(theme, this, QStringLiteral("Answer Keys")));
  column->addStretch(1);
  theme.bind(this, [&theme, column] {
    column->setContentsMargins(theme.px(theme::SPACE_PAGE), theme.px(theme::SPACE_5), theme.px(theme::SPACE_PAGE),
                               theme.px(theme::SPACE_PAGE));
  });
}

}  // namespace penrova::ui
